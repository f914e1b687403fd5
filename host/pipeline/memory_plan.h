// SPDX-License-Identifier: MIT
// One budget for the memory a render holds at once: the frames in flight and
// the encoders' working state. It decides how many jobs run, and refuses a
// run before any work when even one job would not fit.
#pragma once

#include <cstdint>
#include <string>

namespace km::host {

// What a sink holds, in frame-sized blocks (a frame is its buffer's bytes,
// 4 x pitch x height): fixed ones whatever the jobs, and more for each job.
struct MemoryCost {
  double fixedFrames = 1.0;
  double framesPerJob = 0.0;
};

// The default budget when --memory is not given.
inline constexpr std::uint64_t DefaultBudgetBytes = 512ull << 20;

struct MemoryPlan {
  unsigned jobs = 1;
  std::uint64_t budget = 0;       // bytes
  std::uint64_t needed = 0;       // bytes the chosen jobs are expected to hold
  std::uint64_t frameBytes = 0;
  bool budgetLimited = false;     // fewer jobs than wanted, for the budget
};

// "512M", "2G", "1.5GiB", "800MB", "65536" (bytes): binary units K, M, G, T,
// with an optional B or iB. Throws UsageError naming --memory.
std::uint64_t ParseMemorySize(const std::string& text);

// "512 MiB", "1.5 GiB": bytes for a person.
std::string FormatBytes(std::uint64_t bytes);

// The memory this process may use at most, as far as the system says: the
// address-space limit (ulimit -v) and the memory limit of its control group
// (v2 memory.max or v1 memory.limit_in_bytes, with their parents); 0 when
// there is none.
std::uint64_t SystemMemoryLimit();

// The share of a system limit the default budget takes: the rest is for the
// program, its libraries and its threads' stacks.
inline constexpr double SystemLimitShare = 0.75;

// The bytes cost asks for with jobs jobs.
std::uint64_t MemoryNeeded(const MemoryCost& cost, std::uint64_t frameBytes, unsigned jobs);

// The most jobs, at most wanted (the CPU count, or --jobs), whose memory fits
// the budget; budget 0 means the default: DefaultBudgetBytes, or one job's
// need when that is larger (so any accepted size runs by default), but at
// most SystemLimitShare of systemLimit when that is not 0. Throws UsageError
// naming what (such as "1920x1080 -o a.gif") and the budget when one job
// does not fit.
MemoryPlan PlanMemory(const MemoryCost& cost, std::uint64_t frameBytes, unsigned wanted,
                      std::uint64_t budget, std::uint64_t systemLimit, const std::string& what);

// One line for --verbose: the budget, the jobs chosen and why.
std::string DescribePlan(const MemoryPlan& plan, unsigned wanted);

}  // namespace km::host
