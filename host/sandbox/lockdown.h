// SPDX-License-Identifier: MIT
// Locks a freshly forked child down before it opens a plug-in library, in
// the one order that works: no-new-privileges, the namespaces, the resource
// limits, Landlock, then the system call filter (which forbids the calls
// the others need).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/sandbox/protections.h"
#include "host/sandbox/resource_limits.h"
#include "host/sandbox/syscall_filter.h"

namespace km::host::sandbox {

struct LockdownPlan {
  std::string library;          // readable besides the system libraries
  ResourcePlan resources;
  ProtectionSet protections = AllProtections;  // which to try
  int socket = -1;              // the sandbox socket, for the filter's rules
};

struct LockdownResult {
  std::vector<ProtectionStatus> statuses;  // each protection tried, in force or not
  int notifyFd = -1;  // the filter's listener, for the host; -1 without one
  FrameFilter frameFilter;  // to stack once the library is loaded
};

// Applies every protection of plan.protections it can and says, for each
// of them, whether it is in force.
LockdownResult LockDown(const LockdownPlan& plan);

}  // namespace km::host::sandbox
