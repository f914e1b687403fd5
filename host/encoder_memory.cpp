// SPDX-License-Identifier: MIT
#include "host/encoder_memory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace km::host {
namespace {

struct Peak {
  double pixels;
  double oneJobMiB;
  double twoJobsMiB;
  double perMoreJobMiB;
};

struct EncoderPeaks {
  const char* name;
  std::array<Peak, 3> at;  // by pixels, smallest first
};

constexpr double Vga = 640.0 * 480;
constexpr double FullHd = 1920.0 * 1080;
constexpr double Uhd = 3840.0 * 2160;

// Peak resident memory (the kernel's maximum resident size of the process)
// less the program's own before it renders (29 MiB), for 48 frames of the
// fountain with --jobs 1, 2, 4 and 8, and 5 % more: one job, two, and the
// steeper rise per job from two to four or to eight. Several encoders level
// off after two (x264 keeps to fewer threads for large pictures, FFV1, WebP
// and APNG thread little). bench/memory_plan.sh prints these peaks beside
// the plan; remeasure with it when an encoder's settings change.
constexpr std::array<EncoderPeaks, 10> Measured{{
    {"png", {{{Vga, 5, 5, 0}, {FullHd, 12, 12, 0}, {Uhd, 37, 37, 0}}}},
    {"png sequence", {{{Vga, 5, 9, 6}, {FullHd, 12, 37, 34}, {Uhd, 37, 171, 100}}}},
    {"gif", {{{Vga, 11, 24, 11}, {FullHd, 55, 126, 76}, {Uhd, 81, 239, 180}}}},
    {"y4m", {{{Vga, 5, 9, 2}, {FullHd, 15, 49, 12}, {Uhd, 50, 231, 8}}}},
    {"libx264", {{{Vga, 46, 61, 3}, {FullHd, 215, 305, 16}, {Uhd, 760, 1112, 0}}}},
    {"libsvtav1", {{{Vga, 89, 119, 43}, {FullHd, 381, 576, 92}, {Uhd, 932, 2188, 282}}}},
    {"libvpx-vp9", {{{Vga, 76, 89, 7}, {FullHd, 306, 353, 7}, {Uhd, 1050, 1223, 7}}}},
    {"ffv1", {{{Vga, 62, 69, 0}, {FullHd, 373, 431, 0}, {Uhd, 1477, 1676, 1}}}},
    {"libwebp_anim", {{{Vga, 42, 49, 0}, {FullHd, 90, 137, 1}, {Uhd, 245, 413, 0}}}},
    {"apng", {{{Vga, 15, 19, 0}, {FullHd, 65, 94, 0}, {Uhd, 189, 352, 0}}}},
}};

// Linear in the pixels between two measured sizes; past the largest, the
// last segment's slope goes on; below the smallest, its figures hold (the
// encoders' fixed state does not shrink with the picture).
double Between(double pixels, const std::array<Peak, 3>& at, double Peak::*field) {
  if (pixels <= at[0].pixels) return at[0].*field;
  const std::size_t i = pixels <= at[1].pixels ? 0 : 1;
  const double t = (pixels - at[i].pixels) / (at[i + 1].pixels - at[i].pixels);
  const double value = at[i].*field + t * (at[i + 1].*field - at[i].*field);
  return std::max(value, at[0].*field);
}

std::uint64_t Bytes(double mib) { return static_cast<std::uint64_t>(std::ceil(mib * 1048576.0)); }

MemoryCost CostAt(const EncoderPeaks& encoder, double pixels) {
  MemoryCost cost;
  cost.oneJob = Bytes(Between(pixels, encoder.at, &Peak::oneJobMiB));
  cost.twoJobs = std::max(cost.oneJob, Bytes(Between(pixels, encoder.at, &Peak::twoJobsMiB)));
  cost.perMoreJob = Bytes(Between(pixels, encoder.at, &Peak::perMoreJobMiB));
  return cost;
}

}  // namespace

MemoryCost EncoderMemoryCost(const char* name, int width, int height) {
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  for (const EncoderPeaks& encoder : Measured) {
    if (std::strcmp(encoder.name, name) == 0) return CostAt(encoder, pixels);
  }
  // Not measured: as the costliest measured encoder, so the plan errs on
  // the side of memory.
  MemoryCost most;
  for (const EncoderPeaks& encoder : Measured) {
    const MemoryCost cost = CostAt(encoder, pixels);
    most.oneJob = std::max(most.oneJob, cost.oneJob);
    most.twoJobs = std::max(most.twoJobs, cost.twoJobs);
    most.perMoreJob = std::max(most.perMoreJob, cost.perMoreJob);
  }
  return most;
}

}  // namespace km::host
