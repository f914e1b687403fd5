// SPDX-License-Identifier: MIT
#include "host/sandbox/resource_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace km::host::sandbox {
namespace {

// The process's mapped address space now, from /proc/self/statm (pages).
std::uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

bool Limit(int resource, rlim_t value) {
  // Soft and hard limit are the same, so an unprivileged process cannot raise it again later.
  const rlimit limit{value, value};
  return setrlimit(resource, &limit) == 0;
}

}  // namespace

// Stops at the first limit that fails: those set before it stay in force, and detail is left
// untouched.
std::string ApplyResourceLimits(const ResourcePlan& plan, std::string* detail) {
  // Descriptors: the standard streams, the socket, the frame's memory file
  // and what the loader opens for a moment.
  constexpr rlim_t Descriptors = 32;
  if (!Limit(RLIMIT_CORE, 0)) return std::string("core files: ") + std::strerror(errno);
  if (!Limit(RLIMIT_FSIZE, 0)) return std::string("file size: ") + std::strerror(errno);
  if (!Limit(RLIMIT_NOFILE, Descriptors)) return std::string("descriptors: ") + std::strerror(errno);
  std::string text = "no core files, no file growth, " + std::to_string(Descriptors) +
                     " descriptors";
  if (plan.extraAddressSpace != 0) {
    // RLIMIT_AS caps the total mapped, not the growth, so what is mapped already is added in: 300
    // MiB mapped and 512 MiB extra give a limit of 812 MiB.
    const std::uint64_t limit = MappedBytes() + plan.extraAddressSpace;
    if (!Limit(RLIMIT_AS, static_cast<rlim_t>(limit))) {
      return std::string("address space: ") + std::strerror(errno);
    }
    // The shift turns bytes into whole MiB, rounding down.
    text += ", " + std::to_string(plan.extraAddressSpace >> 20) + " MiB more address space";
  }
  if (plan.cpuSeconds > 0) {
    // Counts processor time, not elapsed time, so sleeping until the next request uses up none of
    // it.
    if (!Limit(RLIMIT_CPU, static_cast<rlim_t>(plan.cpuSeconds))) {
      return std::string("CPU time: ") + std::strerror(errno);
    }
    text += ", " + std::to_string(plan.cpuSeconds) + " s of CPU time";
  }
  *detail = text;
  return {};
}

}  // namespace km::host::sandbox
