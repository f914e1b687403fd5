// SPDX-License-Identifier: MIT
#include "host/output/output_formats.h"

#include <array>

#include "host/common/host_error.h"
#include "host/output/frame_sinks.h"

namespace km::host {
namespace {

// Defaults chosen on the fountain's frames: soft glows on black band and
// block first, so each default sits where a 1080p render shows neither at
// full size.
constexpr Codec H264{"h264", "libx264", PictureLayout::Yuv420,     "x264's crf", 0,
                     51,     18,        "H.264 (libx264, yuv420p)"};
constexpr Codec Vp9{
    "vp9", "libvpx-vp9", PictureLayout::Yuv420,      "libvpx-vp9's crf, bitrate unbounded", 0,
    63,    28,           "VP9 (libvpx-vp9, yuv420p)"};
// The scale starts at 1, where the two other crf scales start at 0, so 0 is outside this codec's
// range.
constexpr Codec Av1{"av1", "libsvtav1", PictureLayout::Yuv420,   "SVT-AV1's crf", 1,
                    63,    30,          "AV1 (SVT-AV1, yuv420p)"};
// The empty quality setting is what marks the codec as lossless: takesQuality() tests its first
// character, and QualityHelp then leaves the loop step before it reads the three zeros, which are
// only placeholders.
constexpr Codec Ffv1{"ffv1", "ffv1", PictureLayout::Bgr0, "", 0, 0, 0, "lossless FFV1 (RGB)"};
// This scale runs the other way from the crf ones: the high end is the best picture, so a larger
// --quality means a better one. The last field makes QualityHelp print "without --quality:
// lossless" in place of the default of 90.
constexpr Codec WebpAnimation{"webp",
                              "libwebp_anim",
                              PictureLayout::Bgra,
                              "libwebp's lossy quality, where 100 is best",
                              0,
                              100,
                              90,
                              "WebP (libwebp), lossless unless --quality is given",
                              true};
constexpr Codec Apng{"apng", "apng", PictureLayout::Rgb24, "", 0, 0, 0, "lossless PNG frames"};

// The order within each list carries meaning: ChooseCodec and the help texts take the first entry
// as the format's default. The table below holds only spans over these arrays, so the arrays and
// the codecs they point to must have static storage.
constexpr std::array<const Codec*, 2> Mp4Codecs{&H264, &Av1};
constexpr std::array<const Codec*, 2> WebmCodecs{&Vp9, &Av1};
constexpr std::array<const Codec*, 4> MkvCodecs{&H264, &Ffv1, &Vp9, &Av1};
constexpr std::array<const Codec*, 1> WebpCodecs{&WebpAnimation};
constexpr std::array<const Codec*, 1> ApngCodecs{&Apng};

// The order matters twice: --help lists the formats in it, and a name is
// matched against the suffixes in it (the pattern is recognised first, by its
// %, before any suffix).
const std::array<OutputFormat, 10> Formats{{
    {"png",
     OutputKind::Png,
     ".png",
     "FILE.png",
     "the last frame as a PNG, or with --sheet a contact sheet",
     false,
     true,
     "",
     {},
     MakeStillPngSink},
    {"png sequence",
     OutputKind::PngSequence,
     ".png",
     "PATTERN.png",
     "one PNG a frame, named by a pattern with one %d such as frames/f%05d.png (numbered from "
     "--start-number, default 1)",
     false,
     false,
     "",
     {},
     MakePngSequenceSink},
    {"gif",
     OutputKind::Gif,
     ".gif",
     "FILE.gif",
     "an animated GIF of up to 256 colours a frame; plays at most 50 frames a second",
     false,
     false,
     "",
     {},
     MakeGifSink},
    {"mp4", OutputKind::Video, ".mp4", "FILE.mp4", "MP4 video", false, false, "mp4", Mp4Codecs,
     MakeVideoSink},
    {"webm", OutputKind::Video, ".webm", "FILE.webm", "WebM video", false, false, "webm",
     WebmCodecs, MakeVideoSink},
    {"mkv", OutputKind::Video, ".mkv", "FILE.mkv", "Matroska video", false, false, "matroska",
     MkvCodecs, MakeVideoSink},
    {"webp", OutputKind::Video, ".webp", "FILE.webp", "an animated WebP in full colour", false,
     false, "webp", WebpCodecs, MakeVideoSink},
    {"apng", OutputKind::Video, ".apng", "FILE.apng", "an animated PNG in full colour", false,
     false, "apng", ApngCodecs, MakeVideoSink},
    {"y4m",
     OutputKind::Y4m,
     ".y4m",
     "FILE.y4m",
     "YUV4MPEG2: uncompressed 4:2:0 video (BT.601, limited range)",
     false,
     false,
     "",
     {},
     MakeY4mSink},
    {"y4m stream",
     OutputKind::Y4m,
     "-",
     "-",
     "YUV4MPEG2 on standard output, for piping into an encoder of your own",
     true,
     false,
     "",
     {},
     MakeY4mSink},
}};

// Joins the names for a sentence: Matroska's list gives "h264, ffv1, vp9 or av1". The last codec
// is recognised by comparing pointers, so a list must not hold the same codec twice. An empty list
// gives an empty string, as back() is reached only from inside the loop.
std::string CodecNames(const OutputFormat& format) {
  std::string names;
  for (const Codec* codec : format.codecs) {
    if (!names.empty()) names += codec == format.codecs.back() ? " or " : ", ";
    names += codec->name;
  }
  return names;
}

}  // namespace

// The returned reference points into the static codec constants, so it stays valid for the whole
// run.
const Codec& OutputFormat::ChooseCodec(const std::string& codecName) const {
  // This comes first because front() on an empty span is undefined. Without a codec name the user
  // has done nothing wrong and the caller asked a format that has no codecs, hence HostError; a
  // name given with --codec is the user's to correct, hence UsageError.
  if (codecs.empty()) {
    if (codecName.empty()) throw HostError(std::string(form) + " is not encoded by a codec");
    throw UsageError(std::string("--codec ") + codecName + ": " + form +
                    " is written by the host itself and takes no --codec");
  }
  if (codecName.empty()) return *codecs.front();
  for (const Codec* codec : codecs) {
    // The left side is a std::string, so this compares characters and not addresses. Case counts:
    // "H264" is not accepted.
    if (codecName == codec->name) return *codec;
  }
  // For vp9 with MP4 this reads "--codec vp9: FILE.mp4 takes h264 or av1 (default h264)".
  throw UsageError("--codec " + codecName + ": " + form + " takes " + CodecNames(*this) +
                  " (default " + codecs.front()->name + ")");
}

std::span<const OutputFormat> OutputFormats() { return Formats; }

// Looked up by kind because the suffix cannot tell: ".png" belongs to the single picture as well.
const OutputFormat& PngSequenceFormat() {
  for (const OutputFormat& format : Formats) {
    if (format.kind == OutputKind::PngSequence) return format;
  }
  // Reached only if the table loses its PNG sequence entry.
  throw HostError("no PNG sequence format");
}

// The pieces form one sentence only while the standard output entry stays last in the table: it
// alone starts with "or" and ends without a comma.
std::string AcceptedOutputForms() {
  std::string text = "expected ";
  for (const OutputFormat& format : Formats) {
    if (format.kind == OutputKind::PngSequence) {
      text += "a PNG pattern with one %d (frames/f%05d.png), ";
    } else if (format.toStdout) {
      text += std::string("or ") + format.form + " for " + format.writes;
    } else {
      text += std::string("a ") + format.suffix + " file, ";
    }
  }
  return text;
}

std::string OutputFormatsHelp() {
  std::string text;
  for (const OutputFormat& format : Formats) {
    // Each entry starts with its line break, so the text can follow a heading directly and ends
    // without a newline.
    text += std::string("\n  ") + format.form + ": " + format.writes;
    if (!format.codecs.empty()) {
      text += std::string(", ") + format.codecs.front()->writes;
      // The names are listed only where there is a choice; a single codec is already described by
      // its own text.
      if (format.codecs.size() > 1) text += " (--codec " + CodecNames(format) + ")";
    }
  }
  return text;
}

std::string QualityHelp() {
  std::string text;
  std::string seen;
  for (const OutputFormat& format : Formats) {
    for (const Codec* codec : format.codecs) {
      // A codec shared by several formats is described once, at its first appearance: AV1 comes up
      // under MP4 and is skipped for WebM and Matroska. The spaces around the name make the search
      // match whole names, so a name that is part of a longer one is not taken as seen.
      if (seen.find(std::string(" ") + codec->name + " ") != std::string::npos) continue;
      seen += std::string(" ") + codec->name + " ";
      text += std::string("\n  ") + codec->name + ": ";
      if (!codec->takesQuality()) {
        text += "lossless, no --quality";
        continue;
      }
      // For H.264 the line becomes "h264: x264's crf, 0 to 51 (default 18)".
      text += std::string(codec->qualitySetting) + ", " + std::to_string(codec->qualityLow) +
              " to " + std::to_string(codec->qualityHigh);
      if (codec->losslessUnlessQuality) {
        text += " (without --quality: lossless)";
      } else {
        text += " (default " + std::to_string(codec->qualityDefault) + ")";
      }
    }
  }
  return text;
}

std::string CodecHelp() {
  std::string text;
  for (const OutputFormat& format : Formats) {
    // Formats with one codec or none offer nothing to choose, which leaves MP4, WebM and Matroska.
    if (format.codecs.size() < 2) continue;
    text += std::string("\n  ") + format.form + ": " + CodecNames(format) + " (default " +
            format.codecs.front()->name + ")";
  }
  return text;
}

}  // namespace km::host
