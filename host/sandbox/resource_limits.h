// SPDX-License-Identifier: MIT
// The resource limits of a sandboxed plug-in's process: memory, CPU time,
// no core file, no file growth, few descriptors.
#pragma once

#include <cstdint>
#include <string>

namespace km::host::sandbox {

struct ResourcePlan {
  // Address space the process may add to what it has mapped when the limits
  // are set: the frames and the plug-in's own needs.
  std::uint64_t extraAddressSpace = 0;
  int cpuSeconds = 0;  // 0: no limit
};

// Sets soft and hard limits for good. Empty on success, else what failed.
// detail receives a description of what is in force.
std::string ApplyResourceLimits(const ResourcePlan& plan, std::string* detail);

}  // namespace km::host::sandbox
