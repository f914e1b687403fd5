// SPDX-License-Identifier: MIT
#include "host/plugin_host/visual.h"

#include <ctime>

#include "host/common/host_error.h"
#include "host/common/interrupt.h"
#include "host/plugin_host/untrusted_memory.h"

namespace km::host {

namespace {

// Reads the source's descriptor, naming the library in any error.
DescriptorView QueryDescriptor(const ModuleSource& source) {
  if (source.sandbox) {
    std::uintptr_t address = 0;
    {
      const PluginCallScope running(PluginCall::Query, 0);
      address = source.sandbox->Query();
    }
    try {
      DescriptorView view = ReadDescriptor(reinterpret_cast<const km::ModuleDescriptor*>(address),
                                           ChildMemory(source.sandbox->child()));
      RequireKnownDescriptor(view.fields);
      return view;
    } catch (const sandbox::PluginStopped&) {
      throw;
    } catch (const HostError& e) {
      throw HostError(source.sandbox->library() + ": " + e.what());
    }
  }
  try {
    km::ModuleDescriptor* address = nullptr;
    {
      const PluginCallScope running(PluginCall::Query, 0);
      address = source.query();
    }
    DescriptorView view = ReadDescriptor(address);
    RequireKnownDescriptor(view.fields);
    return view;
  } catch (const HostError& e) {
    if (!source.library) throw;
    throw HostError(source.library->path() + ": " + e.what());
  }
}

}  // namespace

Visual::Visual(const ModuleSource& source)
    : sandbox_(source.sandbox),
      descriptor_(QueryDescriptor(source)),
      fixedSeed_(source.seed),
      description_(source.description) {
  SetPluginPathForMessages(source.library ? source.library->path().c_str() : "");
}

std::int32_t Visual::CallInit() {
  if (sandbox_) return sandbox_->Init();
  return descriptor_.fields.init();
}

SeedReport Visual::Init() {
  SeedReport report;
  framesSinceInit_ = 0;
  const PluginCallScope running(PluginCall::Init, 0);
  if (fixedSeed_) {
    CallInit();
    report.seed = *fixedSeed_;
    return report;
  }
  // The plug-in seeds its generator from the clock in whole seconds, taken
  // as 32 bits; the same clock read just before the call is that seed unless
  // the second changed while init ran.
  const auto before = static_cast<std::uint32_t>(std::time(nullptr));
  CallInit();
  const auto after = static_cast<std::uint32_t>(std::time(nullptr));
  report.seed = before;
  if (after != before) report.tickedTo = after;
  return report;
}

std::int32_t Visual::Render(FrameBuffer& frame) {
  // A sandboxed call is marked too: the interrupt handlers stop a hung one
  // as they stop one in this process.
  const PluginCallScope running(PluginCall::Render, ++framesSinceInit_);
  if (sandbox_) return sandbox_->Render(frame);
  return descriptor_.fields.render(frame.pixels(), frame.width(), frame.height(), frame.pitch());
}

std::string Visual::StrayWriteWarning(FrameBuffer& frame, long long frameNumber) {
  if (frame.GuardsIntact()) return {};
  frame.RestoreGuards();
  if (strayWarned_) return {};
  strayWarned_ = true;
  return "the plug-in wrote outside its surface (into the row padding or past the buffer) in "
         "frame " +
         std::to_string(frameNumber);
}

std::string SeedLine(const SeedReport& report) {
  const std::string seed = std::to_string(report.seed);
  if (!report.tickedTo) return "seed " + seed + " (repeat this run with --seed " + seed + ")";
  const std::string other = std::to_string(*report.tickedTo);
  return "seed " + seed + " (the clock ticked to " + other +
         " during init: repeat this run with --seed " + seed + ", or --seed " + other +
         " if that differs)";
}

}  // namespace km::host
