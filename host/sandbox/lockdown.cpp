// SPDX-License-Identifier: MIT
#include "host/sandbox/lockdown.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/sandbox/landlock.h"
#include "host/sandbox/network_namespace.h"
#include "host/sandbox/syscall_filter.h"
#include "host/sandbox/violation.h"

namespace km::host::sandbox {
namespace {

// An empty failure means the protection is in force and detail describes it; otherwise the failure
// text takes the place of detail.
ProtectionStatus Status(Protection which, const std::string& failure, const std::string& detail) {
  return ProtectionStatus{which, failure.empty(), failure.empty() ? detail : failure};
}

}  // namespace

// A step that fails is recorded and the next ones still run, so the caller must read the statuses
// to learn what holds.
LockdownResult LockDown(const LockdownPlan& plan) {
  LockdownResult result;
  std::vector<ProtectionStatus>& statuses = result.statuses;
  const auto wanted = [&plan](Protection p) { return (plan.protections & Bit(p)) != 0; };

  // Without it Landlock and the filter are refused to an unprivileged
  // process, so it is set whatever else is wanted.
  const bool noNewPrivileges = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  // Only the reporting depends on the plan here; the flag itself has been set either way.
  if (wanted(Protection::NoNewPrivileges)) {
    statuses.push_back(Status(Protection::NoNewPrivileges,
                              noNewPrivileges ? "" : std::strerror(errno),
                              "no set-user-ID or file capability gains"));
  }
  if (wanted(Protection::NetworkNamespace)) {
    statuses.push_back(Status(Protection::NetworkNamespace, EnterEmptyNetwork(),
                              "an empty network of its own"));
  }
  if (wanted(Protection::ResourceLimits)) {
    std::string detail;
    const std::string failure = ApplyResourceLimits(plan.resources, &detail);
    statuses.push_back(Status(Protection::ResourceLimits, failure, detail));
  }
  if (wanted(Protection::FileAccess)) {
    std::vector<std::string> readable = SystemLibraryPaths();
    // The list is a copy, so adding the library leaves the shared one alone. realpath allocates
    // its result, hence the free; when it can't resolve the path, nothing is added and the other
    // rules still apply.
    if (char* full = realpath(plan.library.c_str(), nullptr)) {
      readable.emplace_back(full);
      std::free(full);
    }
    const LandlockResult files = RestrictFileAccess(readable);
    // Skips Status because files.detail already holds either the description or the reason for
    // failure.
    statuses.push_back(ProtectionStatus{Protection::FileAccess, files.inForce, files.detail});
  }
  if (wanted(Protection::SyscallFilter)) {
    const std::string detail = std::to_string(LoadingRuleCount()) + " rules while loading, " +
                               std::to_string(FrameRuleCount()) +
                               " more refusals once loaded; any other call stops the plug-in";
    // The second filter is prepared and the violation handler installed before the loading filter
    // takes effect. The prepared filter is only handed back here, not applied.
    result.frameFilter = PrepareFrameFilter();
    InstallViolationHandler(plan.socket);
    const std::string failure =
        noNewPrivileges ? InstallLoadingFilter(getpid(), plan.socket, &result.notifyFd)
                        : "no-new-privileges is not set";
    statuses.push_back(Status(Protection::SyscallFilter, failure, detail));
  }
  return result;
}

}  // namespace km::host::sandbox
