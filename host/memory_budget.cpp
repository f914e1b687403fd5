/*
 * Reads a memory size typed by the user and picks the highest job count, up to the number wanted,
 * whose estimated use fits the budget. The estimate is a fixed number of frames plus a number per
 * job, times the bytes in a frame. PlanMemory works it out for a single job first, then counts
 * down from the wanted jobs, and DescribePlan reports the outcome in one line.
 */
#include "host/memory_budget.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "host/host_error.h"

namespace kmhost {
namespace {

constexpr const char* MemoryForms = "expected a size such as 512M, 2G or 1.5GiB (units K, M, G, T)";

}  // namespace

std::uint64_t ParseMemorySize(const std::string& text) {
  std::size_t end = 0;
  double value = 0;
  bool parsed = false;
  // std::stod would also take leading spaces, a sign, "inf" or "nan"; asking for a digit first
  // rules these out.
  if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0)) {
    try {
      value = std::stod(text, &end);
      parsed = true;
    } catch (const std::exception&) {
      parsed = false;
    }
  }
  std::string unit = parsed ? text.substr(end) : std::string();
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "GiB" becomes "GIB", then "GI", then "G"; the size checks keep a lone "B", which means bytes.
  if (unit.size() > 1 && unit.back() == 'B') unit.pop_back();
  if (unit.size() > 1 && unit.back() == 'I') unit.pop_back();
  double scale = 0;
  if (unit.empty() || unit == "B") scale = 1;
  else if (unit == "K") scale = 1024.0;
  else if (unit == "M") scale = 1024.0 * 1024;
  else if (unit == "G") scale = 1024.0 * 1024 * 1024;
  else if (unit == "T") scale = 1024.0 * 1024 * 1024 * 1024;
  const double bytes = value * scale;
  // An unknown unit has left scale at 0. The upper bound lies below 2^63, so the cast to 64 bits
  // cannot overflow.
  if (!parsed || scale == 0 || !std::isfinite(bytes) || bytes < 1.0 || bytes > 9.0e18) {
    throw UsageError("--memory " + text + ": " + MemoryForms);
  }
  return static_cast<std::uint64_t>(bytes);
}

std::string FormatBytes(std::uint64_t bytes) {
  char text[32];
  const double b = static_cast<double>(bytes);
  if (b >= 1024.0 * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f GiB", b / (1024.0 * 1024 * 1024));
  } else if (b >= 1024.0 * 1024) {
    std::snprintf(text, sizeof text, "%.0f MiB", b / (1024.0 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.0f KiB", b / 1024.0);
  }
  return text;
}

std::uint64_t MemoryNeeded(const MemoryCost& cost, std::uint64_t frameBytes, unsigned jobs) {
  // With a cost of 2 fixed frames and 9 per job, 3 jobs need 2 + 9 * 3 = 29 frames.
  return static_cast<std::uint64_t>(
      std::ceil((cost.fixedFrames + cost.framesPerJob * jobs) * static_cast<double>(frameBytes)));
}

MemoryPlan PlanMemory(const MemoryCost& cost, std::uint64_t frameBytes, unsigned wanted,
                      std::uint64_t budget, const std::string& what) {
  MemoryPlan plan;
  plan.frameBytes = frameBytes;
  const std::uint64_t one = MemoryNeeded(cost, frameBytes, 1);
  // A budget of 0 means none was given: the default applies, raised if one job needs more, so only
  // an explicit budget can be refused.
  if (budget == 0) {
    plan.budget = one > DefaultBudgetBytes ? one : DefaultBudgetBytes;
  } else {
    plan.budget = budget;
    if (one > budget) {
      throw UsageError(what + " needs about " + FormatBytes(one) +
                       " for one frame in flight, more than the memory budget of " +
                       FormatBytes(budget) + " (--memory)");
    }
  }
  // One job is known to fit by now, so the countdown can stop at 1 without another check.
  unsigned jobs = wanted < 1 ? 1 : wanted;
  while (jobs > 1 && MemoryNeeded(cost, frameBytes, jobs) > plan.budget) --jobs;
  plan.jobs = jobs;
  plan.budgetLimited = jobs < wanted;
  plan.needed = MemoryNeeded(cost, frameBytes, jobs);
  return plan;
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

}  // namespace kmhost
