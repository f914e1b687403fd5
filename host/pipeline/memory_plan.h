// SPDX-License-Identifier: MIT
// One budget for the memory a render holds at once: the frames in flight and
// the encoders' working state. It decides how many jobs run, and refuses a
// run before any work when even one job would not fit.
#pragma once

#include <cstdint>
#include <string>

namespace km::host {

// What a run holds at its peak, in bytes, by the jobs: with one job
// everything runs on the render thread; a second adds the encoder's own
// thread with the frames queued for it, and each job after that its share.
struct MemoryCost {
  std::uint64_t oneJob = 0;
  std::uint64_t twoJobs = 0;
  std::uint64_t perMoreJob = 0;

  bool dependsOnJobs() const { return twoJobs > oneJob || perMoreJob > 0; }
  // Bytes held whatever the jobs.
  void AddFixed(std::uint64_t bytes) {
    oneJob += bytes;
    twoJobs += bytes;
  }
};

// Adds what the program holds before the run begins: its resident memory
// (code and data of the program and its libraries, as the kernel counts
// it). Under an address-space limit (ulimit -v) it is address space that
// runs out, so the mapped size is counted instead, with a stack for each
// job's thread, and malloc keeps to one arena: glibc would reserve 64 MiB of
// address space for each thread's own, more than a frame in flight takes.
void CountTheProgram(MemoryCost* cost);

// The default budget when --memory is not given.
inline constexpr std::uint64_t DefaultBudgetBytes = 512ull << 20;

struct MemoryPlan {
  unsigned jobs = 1;
  std::uint64_t budget = 0;       // bytes
  std::uint64_t needed = 0;       // bytes the chosen jobs are expected to hold
  std::uint64_t frameBytes = 0;  // for the description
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

// The bytes cost asks for with jobs jobs. frameBytes (one frame buffer) is
// for the plan's description.
std::uint64_t MemoryNeeded(const MemoryCost& cost, unsigned jobs);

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
