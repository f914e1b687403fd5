// SPDX-License-Identifier: MIT
#include "host/pipeline/memory_plan.h"

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/common/host_error.h"

namespace km::host {
namespace {

constexpr const char* MemoryForms = "expected a size such as 512M, 2G or 1.5GiB (units K, M, G, T)";

}  // namespace

std::uint64_t ParseMemorySize(const std::string& text) {
  std::size_t end = 0;
  double value = 0;
  bool parsed = false;
  // stod would also accept leading spaces, a sign, "inf" and "nan"; asking for a digit first keeps
  // those out.
  if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0)) {
    try {
      // end receives the place where the number stops, so the rest is the unit: "1.5GiB" splits
      // into 1.5 and "GiB". A number out of double's range throws and counts as not parsed.
      value = std::stod(text, &end);
      parsed = true;
    } catch (const std::exception&) {
      parsed = false;
    }
  }
  std::string unit = parsed ? text.substr(end) : std::string();
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The size tests keep a lone "B" as the unit for bytes. "GIB" loses its B and then its I, "GB"
  // only its B, so both end as "G".
  if (unit.size() > 1 && unit.back() == 'B') unit.pop_back();
  if (unit.size() > 1 && unit.back() == 'I') unit.pop_back();
  double scale = 0;
  if (unit.empty() || unit == "B") scale = 1;
  else if (unit == "K") scale = 1024.0;
  else if (unit == "M") scale = 1024.0 * 1024;
  else if (unit == "G") scale = 1024.0 * 1024 * 1024;
  else if (unit == "T") scale = 1024.0 * 1024 * 1024 * 1024;
  const double bytes = value * scale;
  // The upper bound lies below 2^63, so the cast to an integer is well defined. The lower bound
  // matters to PlanMemory, which takes a budget of 0 to mean that none was given. A scale still at
  // 0 marks an unknown unit.
  if (!parsed || scale == 0 || !std::isfinite(bytes) || bytes < 1.0 || bytes > 9.0e18) {
    throw UsageError("--memory " + text + ": " + MemoryForms);
  }
  return static_cast<std::uint64_t>(bytes);
}

std::string FormatBytes(std::uint64_t bytes) {
  char text[32];
  const double b = static_cast<double>(bytes);
  // The value picks the unit: 1536 MiB prints as "1.5 GiB" and 512 MiB as "512 MiB". Below one MiB
  // the count is in whole KiB, so 100 bytes print as "0 KiB".
  if (b >= 1024.0 * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f GiB", b / (1024.0 * 1024 * 1024));
  } else if (b >= 1024.0 * 1024) {
    std::snprintf(text, sizeof text, "%.0f MiB", b / (1024.0 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.0f KiB", b / 1024.0);
  }
  return text;
}

// With twoJobs at 100 and perMoreJob at 30, four jobs need 100 + 30 * 2 = 160. Taking 0 jobs as
// one also keeps jobs - 2 from wrapping around.
std::uint64_t MemoryNeeded(const MemoryCost& cost, unsigned jobs) {
  if (jobs <= 1) return cost.oneJob;
  return cost.twoJobs + cost.perMoreJob * (jobs - 2);
}

namespace {

// A "VmRSS:   31040 kB" line of /proc/self/status, in bytes; 0 when absent.
std::uint64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon is part of the match, so a longer field name that merely begins with key is passed
    // over.
    if (line.rfind(key + ":", 0) != 0) continue;
    try {
      // stoull skips the blanks before the number and stops at " kB": 31040 kB gives 31784960
      // bytes.
      return std::stoull(line.substr(key.size() + 1)) * 1024;
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

void CountTheProgram(MemoryCost* cost) {
  rlimit space{};
  const bool addressLimited = getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
  if (!addressLimited) {
    cost->AddFixed(StatusBytes("VmRSS"));
    return;
  }
#if defined(__GLIBC__)
  // The cap governs arenas created later, so this has to run before the encoder threads start
  // allocating.
  mallopt(M_ARENA_MAX, 1);
#endif
  cost->AddFixed(StatusBytes("VmSize"));
  rlimit stack{};
  constexpr std::uint64_t DefaultStack = 8ull << 20;
  const bool stackSet = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY;
  // glibc sizes a new thread's stack by the soft stack limit and maps that range when the thread
  // starts, however little of it is used. An unlimited setting gives no number to count, so
  // DefaultStack stands in.
  const std::uint64_t perThread = stackSet ? static_cast<std::uint64_t>(stack.rlim_cur) : DefaultStack;
  // oneJob gets no stack of its own: a single job runs on the render thread, whose stack is
  // already part of VmSize.
  cost->twoJobs += perThread;
  cost->perMoreJob += perThread;
}

MemoryPlan PlanMemory(const MemoryCost& cost, std::uint64_t frameBytes, unsigned wanted,
                      std::uint64_t budget, std::uint64_t systemLimit, const std::string& what) {
  MemoryPlan plan;
  plan.frameBytes = frameBytes;
  const std::uint64_t one = MemoryNeeded(cost, 1);
  std::string source = "--memory";
  if (budget == 0) {
    // The default first grows to hold one job, and only then is cut to the system's share. A job
    // of 700 MiB raises it to 700 MiB; under a limit of 800 MiB it drops to 600 MiB, and the run
    // is refused below.
    plan.budget = one > DefaultBudgetBytes ? one : DefaultBudgetBytes;
    const auto share = static_cast<std::uint64_t>(static_cast<double>(systemLimit) * SystemLimitShare);
    if (systemLimit > 0 && plan.budget > share) {
      plan.budget = share;
      source = "3/4 of this process's memory limit of " + FormatBytes(systemLimit);
    }
  } else {
    plan.budget = budget;
  }
  // Past this test one job is known to fit, so the countdown that follows always ends within the
  // budget. With costs of 100 for two jobs and 30 for each further one, a budget of 150 and 4
  // wanted, 160 is too much and 130 fits, giving 3 jobs.
  if (one > plan.budget) {
    throw UsageError(what + " needs about " + FormatBytes(one) +
                     " for one frame in flight, more than the memory budget of " +
                     FormatBytes(plan.budget) + " (" + source + ")");
  }
  unsigned jobs = wanted < 1 ? 1 : wanted;
  while (jobs > 1 && MemoryNeeded(cost, jobs) > plan.budget) --jobs;
  plan.jobs = jobs;
  plan.budgetLimited = jobs < wanted;
  plan.needed = MemoryNeeded(cost, jobs);
  return plan;
}

namespace {

std::uint64_t ReadLimit(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  // Version 2 control groups write "max" for no limit. That, an unopened file and an unreadable
  // number all give 0, which the callers take as no limit.
  if (!(in >> text) || text == "max") return 0;
  try {
    return std::stoull(text);
  } catch (const std::exception&) {
    return 0;
  }
}

// The smallest limit in dir and its parents up to root.
std::uint64_t SmallestUpwards(const std::filesystem::path& root, const std::string& group,
                              const std::string& file) {
  std::uint64_t smallest = 0;
  // relative_path drops the leading slash of group; joining an absolute path would replace root
  // instead of extending it.
  std::filesystem::path dir = root / std::filesystem::path(group).relative_path();
  for (;;) {
    // A parent's limit binds its children too, so a group allowed 2 GiB under a parent allowed 1
    // GiB yields 1 GiB.
    const std::uint64_t limit = ReadLimit((dir / file).string());
    // v1 says "no limit" with a number near 2^63.
    if (limit > 0 && limit < (1ull << 62) && (smallest == 0 || limit < smallest)) smallest = limit;
    // The length test keeps the walk from climbing above root even when the two paths do not
    // compare equal.
    if (dir == root || !dir.has_parent_path() || dir.string().size() <= root.string().size()) break;
    dir = dir.parent_path();
  }
  return smallest;
}

// Zero means no limit, so it must lose to a real number; a plain minimum would let it win.
std::uint64_t Smaller(std::uint64_t a, std::uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

}  // namespace

std::uint64_t SystemMemoryLimit() {
  std::uint64_t limit = 0;
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    limit = static_cast<std::uint64_t>(space.rlim_cur);
  }
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    const std::size_t first = line.find(':');
    // Only the first two colons separate fields, as the group's path may contain more. If first is
    // npos, first + 1 wraps to 0, and the next test skips the line.
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    // A version 2 line looks like "0::/path", with no controllers named, while version 1 names
    // them. Where both kinds appear, the smaller limit is kept.
    if (controllers.empty()) {
      limit = Smaller(limit, SmallestUpwards("/sys/fs/cgroup", group, "memory.max"));
    } else if (controllers == "memory") {
      limit = Smaller(limit, SmallestUpwards("/sys/fs/cgroup/memory", group, "memory.limit_in_bytes"));
    }
  }
  return limit;
}

std::string DescribePlan(const MemoryPlan& plan, unsigned wanted) {
  std::string line = "memory: budget " + FormatBytes(plan.budget) + ", " +
                     std::to_string(plan.jobs) + (plan.jobs == 1 ? " job" : " jobs") +
                     " expected to hold about " + FormatBytes(plan.needed) + " (frames of " +
                     FormatBytes(plan.frameBytes) + ")";
  if (plan.budgetLimited) {
    line += "; " + std::to_string(wanted) + " wanted, fewer to stay within the budget (--memory)";
  }
  return line;
}

}  // namespace km::host
