// SPDX-License-Identifier: MIT
// The benchmark program: Google Benchmark's table, then the ratios between
// the glow disc paths read off the same run, with the targets they are held to.
//
//   km_bench                                   everything
//   km_bench --benchmark_filter=FillGlowDisc   the discs alone
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace km::bench {

std::vector<km::internal::GlowDiscPath> GlowDiscPaths() {
  const km::internal::GlowDiscPaths available = km::internal::AvailableGlowDiscPaths();
  return {available.paths, available.paths + available.count};
}

namespace {

struct Result {
  double ns = 0.0;  // real time per iteration
  std::map<std::string, double> counters;
};

double Nanoseconds(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1.0;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kSecond:
      return 1e9;
  }
  return 1.0;
}

// The console table as usual, and each benchmark's median (or its only run)
// kept by name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      Result& r = results_[run.run_name.function_name];
      r.ns = run.GetAdjustedRealTime() * Nanoseconds(run.time_unit);
      for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
    }
  }

  const Result* Find(const std::string& name) const {
    const auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Result> results_;
};

struct Target {
  std::string text;
  double value;
  double limit;
  bool atLeast;  // value >= limit holds, else value <= limit
};

void PrintRatios(const RatioReporter& results) {
  using km::internal::GlowDiscPath;
  using km::internal::GlowDiscPathName;
  const std::vector<GlowDiscPath> paths = GlowDiscPaths();
  // The path FillGlowDisc chooses on its own is the one held to the targets.
  const GlowDiscPath widest = km::internal::WidestGlowDiscPath();
  const std::string widestName = GlowDiscPathName(widest);
  std::vector<Target> targets;

  const auto ratio = [&results](const std::string& base, const std::string& fast) {
    const Result* a = results.Find(base);
    const Result* b = results.Find(fast);
    return a && b && b->ns > 0.0 ? a->ns / b->ns : 0.0;
  };

  std::printf("\nFillGlowDisc, BlendGlow, 1920x1080, medians: ns per disc, and literal / path\n");
  std::printf("%-8s %-8s %9s", "radius", "discs", "box px");
  for (GlowDiscPath p : paths) std::printf(" %10s", GlowDiscPathName(p));
  for (GlowDiscPath p : paths)
    if (p != GlowDiscPath::Literal)
      std::printf(" %8s", (std::string(GlowDiscPathName(p)) + " x").c_str());
  std::printf(" %14s %12s\n", (widestName + " ns/box px").c_str(), "undecided %");
  for (std::int32_t radius : GlowDiscRadii) {
    for (const char* clip : {"whole", "clipped"}) {
      const std::string stem = "FillGlowDisc/r" + std::to_string(radius) + "/" + clip + "/";
      const Result* literal = results.Find(stem + "literal");
      if (!literal) continue;
      std::printf("%-8d %-8s %9.0f", radius, clip, literal->counters.at("box_px"));
      for (GlowDiscPath p : paths) {
        const Result* r = results.Find(stem + GlowDiscPathName(p));
        std::printf(" %10.1f", r ? r->ns : 0.0);
      }
      for (GlowDiscPath p : paths)
        if (p != GlowDiscPath::Literal)
          std::printf(" %7.2fx", ratio(stem + "literal", stem + GlowDiscPathName(p)));
      const Result* w = results.Find(stem + widestName);
      std::printf(" %14.3f", w ? w->counters.at("per_box_px") * 1e9 : 0.0);
      // The share of drawn pixels the estimate leaves to the literal form's
      // operations (their group of four takes them).
      const double drawn = literal->counters.at("drawn_px");
      std::printf(" %12.4f\n",
                  drawn > 0.0 ? 100.0 * literal->counters.at("undecided_px") / drawn : 0.0);
      if (std::string(clip) != "whole") continue;
      const double widestLimit = radius == 2 ? 1.0 : radius == 5 ? 3.0 : radius == 20 ? 6.0 : 7.0;
      targets.push_back(
          {"FillGlowDisc r" + std::to_string(radius) + ", " + widestName + " vs literal",
           ratio(stem + "literal", stem + widestName), widestLimit, true});
      // The other vector paths (SSE2 and AVX2 beside AVX-512, or SSE2 beside
      // AVX2) have targets of their own.
      for (std::size_t k = 1; radius >= 5 && k < paths.size(); ++k) {
        if (paths[k] == widest) continue;
        const std::string name = GlowDiscPathName(paths[k]);
        targets.push_back({"FillGlowDisc r" + std::to_string(radius) + ", " + name + " vs literal",
                           ratio(stem + "literal", stem + name), radius == 5 ? 1.5 : 3.0, true});
      }
      // Per drawn pixel against the floor: the AVX2 row wherever it runs, and
      // the automatic choice beside it when that is another. A path with no
      // floor of its own here is held to the AVX2 doubles'.
      std::vector<std::string> floorPaths = {widestName};
      if (widestName != "avx2" && results.Find(stem + "avx2")) floorPaths.insert(floorPaths.begin(), "avx2");
      for (const std::string& name : floorPaths) {
        const Result* path = results.Find(stem + name);
        const Result* sqrtDiv = results.Find("SqrtDiv/" + name);
        if (!sqrtDiv) sqrtDiv = results.Find("SqrtDiv/avx2");
        if (radius < 20 || !path || !sqrtDiv) continue;
        targets.push_back({"FillGlowDisc r" + std::to_string(radius) + ", " + name +
                               " per drawn px / SqrtDiv per value",
                           path->counters.at("per_drawn_px") / sqrtDiv->counters.at("per_value"),
                           0.5, false});
      }
    }
  }

  std::printf("\nVisualRender, steady state, medians: ms per frame, and literal / path\n");
  for (FrameSize frame : FrameSizes) {
    const std::string size = std::to_string(frame.width) + "x" + std::to_string(frame.height);
    const std::string stem = "VisualRender/" + size + "/";
    const Result* literal = results.Find(stem + "literal");
    if (!literal) continue;
    std::printf("%-10s", size.c_str());
    for (GlowDiscPath p : paths) {
      const Result* r = results.Find(stem + GlowDiscPathName(p));
      std::printf("  %s %.4f", GlowDiscPathName(p), r ? r->ns * 1e-6 : 0.0);
    }
    for (GlowDiscPath p : paths)
      if (p != GlowDiscPath::Literal)
        std::printf("  %s %.2fx", GlowDiscPathName(p),
                    ratio(stem + "literal", stem + GlowDiscPathName(p)));
    std::printf("  (%.0f live", literal->counters.at("live"));
    const auto drawn = literal->counters.find("drawn_px");
    const auto undecided = literal->counters.find("undecided_px");
    if (drawn != literal->counters.end() && undecided != literal->counters.end() &&
        drawn->second > 0.0) {
      std::printf(", %.0f px drawn, %.1f undecided by the estimate: %.4f %%", drawn->second,
                  undecided->second, 100.0 * undecided->second / drawn->second);
    }
    std::printf(")\n");
    if (size == "1920x1080") {
      // Every vector path the automatic choice may take: four times the
      // literal form with 256-bit vectors and wider, three times with
      // 128-bit ones (SSE2, NEON, simd128).
      for (std::size_t k = 1; k < paths.size(); ++k) {
        if (!km::internal::FindGlowDiscPath(paths[k])->automatic) continue;
        const std::string name = GlowDiscPathName(paths[k]);
        const bool wide = paths[k] == GlowDiscPath::Avx2 || paths[k] == GlowDiscPath::Avx512;
        targets.push_back({"VisualRender 1920x1080, " + name + " vs literal",
                           ratio(stem + "literal", stem + name), wide ? 4.0 : 3.0, true});
      }
    }
  }
  for (const char* rest : {"VisualRender/0x0", "VisualRender/1x1"}) {
    if (const Result* r = results.Find(rest))
      std::printf("%-17s %.4f ms per frame (everything but the discs)\n", rest, r->ns * 1e-6);
  }

  if (targets.empty()) return;
  std::printf("\nTargets\n");
  for (const Target& t : targets) {
    const bool held = t.atLeast ? t.value >= t.limit : t.value <= t.limit;
    std::printf("  %-62s %6.2f %s %4.1f  %s\n", t.text.c_str(), t.value,
                t.atLeast ? ">=" : "<=", t.limit, held ? "held" : "MISSED");
  }
}

}  // namespace
}  // namespace km::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  km::bench::RegisterSqrtDivBenchmarks();
  km::bench::RegisterGlowDiscBenchmarks();
  km::bench::RegisterPrimitiveBenchmarks();
  km::bench::RegisterSceneBenchmarks();
  km::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  km::bench::PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
