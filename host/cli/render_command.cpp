// SPDX-License-Identifier: MIT
// kaleidomist render [options] -o OUT: the plan (render_plan.h), then the
// run: init once, render once per frame into a host-owned buffer, and write
// the frames out.
#include <atomic>
#include <iostream>
#include <memory>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/render_options.h"
#include "host/cli/render_plan.h"
#include "host/common/host_error.h"
#include "host/common/interrupt.h"
#include "host/common/messages.h"
#include "host/output/frame_sinks.h"
#include "host/pipeline/progress.h"
#include "host/pipeline/worker_pool.h"
#include "host/plugin_host/visual.h"

namespace km::host {
namespace {

// Executes a plan: nothing here refuses an option.
int RunRender(const RenderPlan& plan, bool verbose) {
  const SinkSettings& settings = plan.sink;
  CatchInterrupts();
  // Sinks that encode on other threads keep the buffers of the frames they
  // have not finished with, so each frame is drawn into a buffer nobody else
  // holds: a free one from the ring, or a new one while all are in use (the
  // sinks' bounded queues bound how many that can be).
  std::vector<std::shared_ptr<FrameBuffer>> ring;
  auto acquire = [&]() -> std::shared_ptr<FrameBuffer> {
    for (const std::shared_ptr<FrameBuffer>& buffer : ring) {
      if (buffer.use_count() == 1) {
        // Pairs with the release in the encoder's last reference drop, so its
        // reads of the buffer happen before the next frame is drawn there.
        std::atomic_thread_fence(std::memory_order_acquire);
        return buffer;
      }
    }
    ring.push_back(std::make_shared<FrameBuffer>(settings.width, settings.height, plan.pitch));
    return ring.back();
  };
  const Background& background = plan.background;
  std::shared_ptr<FrameBuffer> current;
  // The first frame's memory is mapped and filled while a sandboxed
  // plug-in's child sets itself up.
  const ModuleSource source =
      OpenSource(plan.source, verbose, plan.memory.frameBytes, [&] {
        current = acquire();
        background.Fill(*current);
      });
  Visual visual(source);
  std::unique_ptr<FrameSink> sink = MakeSink(settings);
  const int frames = settings.frames;

  const SeedReport seed = visual.Init();
  sink->SetSeed(std::to_string(seed.seed));
  if (!plan.quiet) std::cerr << SeedLine(seed) << std::endl;
  Progress progress(frames, plan.showProgress);
  for (int i = 1; i <= frames; ++i) {
    CheckInterrupted();
    if (i > 1) {
      // Without trails, the last frame's buffer is drawn over again when no
      // sink kept it (the ring and `current` are its only holders).
      const bool reuse = !plan.keep && current.use_count() == 2;
      if (reuse) std::atomic_thread_fence(std::memory_order_acquire);
      std::shared_ptr<FrameBuffer> next = reuse ? current : acquire();
      if (plan.keep) {
        // Trails: the next frame starts from the last one.
        if (next != current) next->CopyPictureFrom(*current);
      } else {
        background.Fill(*next);
      }
      current = std::move(next);
    }
    FrameBuffer& frame = *current;
    visual.Render(frame);
    if (const std::string warning = visual.StrayWriteWarning(frame, i); !warning.empty()) {
      progress.Finish();
      PrintWarning(warning);
    }
    sink->Add(i, current);
    progress.Update(i);
  }
  // The plug-in is done with: a sandboxed one's process ends while the
  // output is completed.
  if (source.sandbox) source.sandbox->Release();
  CheckInterrupted();
  sink->Finish(*current);
  progress.Finish();
  // An interrupt during the final encode: files are not committed, and a
  // stream that was cut short says so.
  CheckInterrupted();
  if (!plan.toStdout() && !plan.quiet) {
    // The size in the file: with --pad, the padded one.
    const EncodedSize written = VideoSize(settings);
    std::cerr << "wrote " << settings.target.path << " (" << frames
              << (frames == 1 ? " frame, " : " frames, ") << written.width << "x"
              << written.height << (settings.sheet ? ", contact sheet" : "")
              << (settings.codec != nullptr ? std::string(", ") + settings.codec->name : "")
              << ")\n";
  }
  return ExitSuccess;
}

}  // namespace

Command AddRenderCommand(CLI::App& program) {
  auto o = std::make_shared<RenderOptions>();
  CLI::App* app = program.add_subcommand(
      "render",
      "Drive the plug-in for a number of frames and write them out; OUT decides the format:" +
          OutputFormatsHelp());
  AddRenderOptions(app, *o);
  return {app, [o] {
            const RenderPlan plan = PlanRender(*o);
            for (const std::string& warning : plan.warnings) PrintWarning(warning);
            if (o->verbose) {
              for (const std::string& line : plan.Describe()) std::cerr << line << '\n';
            }
            WorkerPool::ReportThreadShortfall(o->verbose);
            return RunRender(plan, o->verbose);
          }};
}

}  // namespace km::host
