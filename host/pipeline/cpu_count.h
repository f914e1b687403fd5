// SPDX-License-Identifier: MIT
// How many processors this process may really use: the CPUs its affinity
// mask allows, further limited by a cgroup CPU quota. A container given two
// CPUs' worth of time on a 64-core machine counts 2, not 64.
#pragma once

#include <optional>
#include <string>

namespace km::host {

// The usable CPU count, at least 1.
unsigned UsableCpuCount();

// A cgroup quota as CPUs, rounded up: the contents of a cgroup v2 cpu.max
// file ("max 100000" or "150000 100000"), or v1's cfs_quota_us and
// cfs_period_us. Empty when there is no limit or the text is not a quota.
std::optional<unsigned> CpusFromCpuMax(const std::string& cpuMax);
std::optional<unsigned> CpusFromCfs(const std::string& quotaUs, const std::string& periodUs);

}  // namespace km::host
