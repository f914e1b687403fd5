// SPDX-License-Identifier: MIT
// kaleidomist render in two steps. The plan step turns the options into a
// plan that every later step can trust: the output's format and codec, the
// size and padding, the frame count and rate, the background (read), the
// visual to drive, the jobs and the memory they hold. Every bad combination
// is refused there, before the plug-in is loaded or a file is made. The run
// step (render_command.cpp) executes a plan.
#pragma once

#include <string>
#include <vector>

#include "host/cli/common_options.h"
#include "host/cli/render_options.h"
#include "host/output/background.h"
#include "host/output/frame_sinks.h"
#include "host/pipeline/memory_plan.h"

namespace km::host {

struct RenderPlan {
  SinkSettings sink;  // format, codec, quality, size, frames, rate, jobs, sheet, padding
  int pitch = 0;      // words from one row to the next
  Background background;
  bool keep = false;  // trails: each frame starts from the last
  SourcePlan source;
  MemoryPlan memory;
  unsigned wantedJobs = 1;  // before the memory budget had its say
  bool showProgress = false;
  bool quiet = false;
  // Standard output takes video of an odd size, but most encoders refuse it.
  std::string oddSizeWarning;

  bool toStdout() const { return sink.target.format->toStdout; }
  // What --verbose prints: one line each, the memory's line as it always was.
  std::vector<std::string> Describe() const;
};

// Validates the options and makes the plan; reads a background picture's
// header and the part of it the frames show. Throws UsageError for what the
// command line got wrong, HostError for a file that cannot be read.
RenderPlan PlanRender(const RenderOptions& options);

}  // namespace km::host
