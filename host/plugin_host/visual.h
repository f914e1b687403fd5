// SPDX-License-Identifier: MIT
// Drives a visual through its descriptor exactly as a player does:
// QueryModule, then init once, then render once per frame into the host's
// buffer, with the hooks callable at any time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/common/frame_buffer.h"
#include "host/plugin_host/descriptor_check.h"
#include "host/plugin_host/module_source.h"

namespace km::host {

// What the host knows about the seed of an init call.
struct SeedReport {
  std::uint32_t seed = 0;               // the clock just before init, or the fixed seed
  std::optional<std::uint32_t> tickedTo;  // set when the clock second changed during init
};

class Visual {
 public:
  // Asks the source's QueryModule for the descriptor and reads it without
  // trusting it (ReadDescriptor), from outside the child for a sandboxed
  // plug-in. Throws HostError.
  explicit Visual(const ModuleSource& source);

  // Calls init and says which clock reading it started from.
  SeedReport Init();
  // One frame: render with the buffer's pixels, width, height and pitch.
  std::int32_t Render(FrameBuffer& frame);
  // After a Render into frame: the warning (for PrintWarning) the first time the
  // plug-in wrote outside its surface (the guard words around and between
  // its rows), empty otherwise. The guards are restored for the next frame.
  std::string StrayWriteWarning(FrameBuffer& frame, long long frameNumber);

  const DescriptorView& descriptor() const { return descriptor_; }
  const std::string& description() const { return description_; }

 private:
  std::int32_t CallInit();

  std::shared_ptr<sandbox::SandboxedPlugin> sandbox_;  // set when the plug-in is sandboxed
  DescriptorView descriptor_;
  std::optional<std::uint32_t> fixedSeed_;
  std::string description_;
  long long framesSinceInit_ = 0;
  bool strayWarned_ = false;
};

// "seed N (repeat this run with --seed N)", or the same with a note that the
// clock ticked during init and which other seed to try.
std::string SeedLine(const SeedReport& report);

}  // namespace km::host
