// SPDX-License-Identifier: MIT
#include "host/pipeline/cpu_count.h"

#include <sched.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace km::host {
namespace {

// A file that cannot be opened yields an empty string, which the parsers below take as no limit.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<unsigned> QuotaCpus(long long quota, long long period) {
  // cgroup v1 writes a quota of -1 for no limit, which ends here.
  if (quota <= 0 || period <= 0) return std::nullopt;
  // Rounds up: 150000 over 100000 gives 249999 / 100000 = 2. The cap below keeps the cast to
  // unsigned in range.
  const long long cpus = (quota + period - 1) / period;
  return static_cast<unsigned>(cpus < 1 ? 1 : (cpus > 65536 ? 65536 : cpus));
}

// The process's cgroup directories, from /proc/self/cgroup: "0::/path" for
// v2, "N:cpu,cpuacct:/path" for v1's CPU controller.
std::optional<unsigned> CgroupQuota() {
  std::istringstream lines(ReadSmallFile("/proc/self/cgroup"));
  std::string line;
  std::optional<unsigned> limit;
  // Keeps the smallest limit found; an empty one changes nothing.
  auto tighten = [&](std::optional<unsigned> cpus) {
    if (cpus && (!limit || *cpus < *limit)) limit = cpus;
  };
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    // If first is npos, first + 1 wraps to 0, which is harmless because the next line rejects the
    // entry.
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      // v2: the limit of every ancestor applies too.
      for (;;) {
        tighten(CpusFromCpuMax(ReadSmallFile("/sys/fs/cgroup" + path + "/cpu.max")));
        if (path.empty() || path == "/") break;
        // "/a/b" is read as "/a/b", "/a" and then "", the mount's root, where the loop ends.
        path = path.substr(0, path.rfind('/'));
      }
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      // The controller may be mounted under either name; a path that does not exist reads as empty
      // and adds no limit.
      for (const std::string mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
        tighten(CpusFromCfs(ReadSmallFile(mount + path + "/cpu.cfs_quota_us"),
                            ReadSmallFile(mount + path + "/cpu.cfs_period_us")));
      }
    }
  }
  return limit;
}

}  // namespace

std::optional<unsigned> CpusFromCpuMax(const std::string& cpuMax) {
  std::istringstream in(cpuMax);
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max") return std::nullopt;
  try {
    std::size_t used = 0;
    const long long value = std::stoll(quota, &used);
    // stoll stops at the first character that is no digit, so "150000x" uses 6 of 7 characters and
    // is refused.
    if (used != quota.size()) return std::nullopt;
    return QuotaCpus(value, period);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<unsigned> CpusFromCfs(const std::string& quotaUs, const std::string& periodUs) {
  std::istringstream quotaIn(quotaUs);
  std::istringstream periodIn(periodUs);
  long long quota = 0;
  long long period = 0;
  if (!(quotaIn >> quota) || !(periodIn >> period)) return std::nullopt;
  return QuotaCpus(quota, period);
}

unsigned UsableCpuCount() {
  unsigned cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
  // Reached when the affinity call failed. hardware_concurrency may itself return 0 when the count
  // is unknown, hence the final fallback to 1.
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  if (cpus == 0) cpus = 1;
  const std::optional<unsigned> quota = CgroupQuota();
  // The quota can only lower the count, and QuotaCpus never returns less than 1, so the result is
  // at least 1.
  return quota && *quota < cpus ? *quota : cpus;
}

}  // namespace km::host
