// SPDX-License-Identifier: MIT
#include "host/cli/render_options.h"

#include "host/output/gif_writer.h"
#include "host/output/output_formats.h"
#include "host/pipeline/memory_plan.h"

namespace km::host {

// Declares each option of render and binds it to a field of the given options, which must
// therefore outlive the parse. Checks that need one value alone, such as a number's range, are
// attached here and fail while parsing. Whatever depends on the output format, the picture or
// another option is stored as given and checked when the plan is made. Help texts quote the
// fields' present values, so the options must still hold their defaults when this runs.
void AddRenderOptions(CLI::App* app, RenderOptions& options) {
  app->add_option("-o,--output", options.output, "Where the frames go (see above)")->required();
  // The returned option is kept because the value alone cannot tell a typed 640x480 from the
  // default; only a typed size overrides that of a background picture.
  options.sizeOption = app->add_option("--size", options.size,
                                  "Surface size WIDTHxHEIGHT (default " + options.size +
                                      ", or the size of a --background picture)");
  // The range here is only a coarse limit. The comparison with the width waits for PlanRender,
  // since the width may come from a picture.
  options.pitchOption = app->add_option("--pitch", options.pitch,
                                   "Words from one row to the next (default: the width; at least "
                                   "the width)")
                       ->check(WholeRange(1, 2 * MaxFrameSide));
  CLI::Option* framesOption =
      app->add_option("--frames", options.frames, "Render calls" + DefaultIs(options.frames))
          ->check(WholeRange(1, MaxRenderFrames));
  // Typing both options is a parse error, but the default frame count does not count as typed, so
  // --duration works alone. It stays text because turning it into frames needs --fps, which may
  // come later on the line.
  app->add_option("--duration", options.duration,
                  "Instead of --frames: how long the output lasts at --fps, such as 10s, 1.5s, "
                  "500ms or 2m")
      ->excludes(framesOption);
  app->add_flag("--sheet", options.sheet,
                "With FILE.png: a contact sheet of up to 16 evenly spaced frames, 4 a row, "
                "each at most 320 pixels wide and labelled with its frame number");
  app->add_option("--fps", options.fps,
                  "Frame rate of the animation or video: " + options.fps +
                      " (the default), 29.97 or 30000/1001. "
                  "GIF counts time in hundredths of a second and plays at most 50 frames a "
                  "second; below that its delays keep the average rate exact");
  app->add_option("--codec", options.codec,
                  "The video codec, where the format offers more than one:" + CodecHelp());
  // No range is attached, because it differs from codec to codec; CheckAgainstFormat applies it.
  // Keeping the option tells a typed 0 from the field's initial 0.
  options.qualityOption = app->add_option(
      "--quality", options.quality,
      "Constant quality for lossy codecs (lower is better except for WebP):" + QualityHelp());
  app->add_flag("--pad", options.pad,
                "For 4:2:0 video (H.264, VP9, AV1), which needs an even width and height: pad "
                "an odd size with a copy of the last column or row instead of refusing it");
  // The limit is the largest 32-bit signed int and applies to the first number only. Later frames
  // count past it, which the long long field leaves room for.
  options.startNumberOption =
      app->add_option("--start-number", options.startNumber,
                      "The number in the first file name of a %d pattern" +
                          DefaultIs(options.startNumber))
          ->check(WholeRange(0, 2147483647));
  // Text rather than a number, as it may be the word auto; ParseJobs reads it and limits it to 1
  // to 256.
  app->add_option("--jobs", options.jobs,
                  "Threads in all, the render thread included: " + options.jobs +
                      " (every CPU this process "
                  "may use, after its affinity mask and CPU quota; the default) or N; 1 encodes "
                  "on the render thread. Fewer run when the memory budget needs it. GIF colours "
                  "are chosen by libimagequant at speed " +
                      std::to_string(QuantiserSpeed) + " of 10");
  // The shift turns bytes into mebibytes for the help text: 536870912 would print as 512M. The
  // field itself stays empty unless the option is given.
  app->add_option("--memory", options.memory,
                  "Memory budget for the frames in flight and the encoders, such as 512M or 2G "
                  "(default " + std::to_string(DefaultBudgetBytes >> 20) + "M" +
                      ", or what one frame in flight needs when that is more); it "
                  "decides the jobs, and a size that cannot fit at all is refused before any "
                  "work");
  // Other words are refused while parsing. What auto means is settled in PlanRender, once it is
  // known whether the frames go to standard output.
  app->add_option("--progress", options.progress,
                  "Progress bar on standard error: " + options.progress +
                      " (when it is a terminal and the frames do "
                  "not go to standard output, whose reader shows its own), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app->add_flag("-n,--no-overwrite", options.noOverwrite,
                "Refuse, before any work, to replace an existing output (for a pattern, any of "
                "the frames' files); without it, outputs are replaced, each in one step");
  app->add_flag("-q,--quiet", options.quiet, "Print only warnings and errors: no seed line, no "
                                        "progress bar, no summary");
  app->add_flag("-v,--verbose", options.verbose,
                "Also print the plan before the run: the output's format and codec, the size "
                "and padding, the frames and their rate, the background, the visual, the jobs "
                "and the memory budget");
  AddFillOptions(app, options.fill);
  AddSourceOptions(app, options.source);
}

}  // namespace km::host
