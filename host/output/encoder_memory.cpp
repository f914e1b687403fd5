// SPDX-License-Identifier: MIT
#include "host/output/encoder_memory.h"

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
  double keptPerFrameKiB = 0;  // for an encoder that keeps every frame's data to the end
};

struct EncoderPeaks {
  const char* name;
  std::array<Peak, 4> at;  // by pixels, smallest first
};

constexpr double Tiny = 64.0 * 64;
constexpr double Vga = 640.0 * 480;
constexpr double FullHd = 1920.0 * 1080;
constexpr double Uhd = 3840.0 * 2160;

// Peak resident memory (the kernel's maximum resident size of the process) less
// the program's own before it renders (29 MiB), for 48 frames of the fountain
// with --jobs 1, 2, 4 and 8 (at 64x64, 1 and 2; for SVT-AV1 also 6): with one
// job, with two, and the steeper rise per job from two to four or to eight; the
// higher of two runs (they differ by up to a tenth from run to run), and 10 %
// more. Several encoders level off after two (x264 keeps to fewer threads for
// large pictures; FFV1, WebP and APNG thread little). SVT-AV1 sizes its buffers
// in steps of its threads, at 3, 6 and 12, each step nearly doubling them, so
// its rise is the one from two jobs to six, the steepest of its steps. A PNG
// sequence's and a YUV4MPEG2 file's queues fill as fast as the disk lets them
// drain, so their rise per job is what the queue can hold, up to three frames a
// job. Animated WebP keeps each frame's encoding until the file is assembled
// (measured from 48 to 300 and 600 frames). bench/memory_plan.sh prints the
// plan beside the measured peak; remeasure with it when an encoder's settings
// change.
constexpr std::array<EncoderPeaks, 10> Measured{{
    {"png", {{{Tiny, 4, 4, 0}, {Vga, 5, 5, 0}, {FullHd, 13, 13, 0}, {Uhd, 39, 39, 0}}}},
    {"png sequence", {{{Tiny, 4, 4, 1}, {Vga, 5, 12, 8}, {FullHd, 13, 48, 31}, {Uhd, 39, 179, 105}}}},
    {"gif", {{{Tiny, 4, 5, 1}, {Vga, 11, 25, 12}, {FullHd, 58, 145, 78}, {Uhd, 85, 302, 162}}}},
    {"y4m", {{{Tiny, 4, 4, 1}, {Vga, 6, 9, 4}, {FullHd, 16, 60, 24}, {Uhd, 52, 243, 95}}}},
    {"libx264", {{{Tiny, 13, 14, 2}, {Vga, 48, 64, 3}, {FullHd, 225, 319, 18}, {Uhd, 796, 1165, 0}}}},
    {"libsvtav1", {{{Tiny, 29, 36, 17}, {Vga, 93, 126, 66}, {FullHd, 400, 603, 149}, {Uhd, 976, 2292, 424}}}},
    {"libvpx-vp9", {{{Tiny, 27, 33, 7}, {Vga, 80, 93, 7}, {FullHd, 321, 371, 7}, {Uhd, 1100, 1281, 7}}}},
    {"ffv1", {{{Tiny, 8, 9, 1}, {Vga, 65, 72, 0}, {FullHd, 391, 452, 0}, {Uhd, 1547, 1756, 1}}}},
    {"libwebp_anim", {{{Tiny, 9, 9, 1, 5}, {Vga, 44, 51, 1, 40}, {FullHd, 94, 145, 0, 60}, {Uhd, 257, 433, 0, 320}}}},
    {"apng", {{{Tiny, 7, 7, 0}, {Vga, 16, 20, 0}, {FullHd, 68, 98, 0}, {Uhd, 224, 369, 0}}}},
}};

// Linear in the pixels between two measured sizes; past the largest, the
// last segment's slope goes on; below the smallest, its figures hold.
double Between(double pixels, const std::array<Peak, 4>& at, double Peak::*field) {
  if (pixels <= at[0].pixels) return at[0].*field;
  std::size_t i = 0;
  while (i + 2 < at.size() && pixels > at[i + 1].pixels) ++i;
  const double t = (pixels - at[i].pixels) / (at[i + 1].pixels - at[i].pixels);
  const double value = at[i].*field + t * (at[i + 1].*field - at[i].*field);
  return std::max(value, at[0].*field);
}

std::uint64_t Bytes(double mib) { return static_cast<std::uint64_t>(std::ceil(mib * 1048576.0)); }

MemoryCost CostAt(const EncoderPeaks& encoder, double pixels, int frames) {
  MemoryCost cost;
  cost.oneJob = Bytes(Between(pixels, encoder.at, &Peak::oneJobMiB));
  cost.twoJobs = std::max(cost.oneJob, Bytes(Between(pixels, encoder.at, &Peak::twoJobsMiB)));
  cost.perMoreJob = Bytes(Between(pixels, encoder.at, &Peak::perMoreJobMiB));
  cost.AddFixed(Bytes(Between(pixels, encoder.at, &Peak::keptPerFrameKiB) / 1024.0 * frames));
  return cost;
}

}  // namespace

MemoryCost EncoderMemoryCost(const char* name, int width, int height, int frames) {
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  for (const EncoderPeaks& encoder : Measured) {
    if (std::strcmp(encoder.name, name) == 0) return CostAt(encoder, pixels, frames);
  }
  // Not measured: as the costliest measured encoder, so the plan errs on
  // the side of memory.
  MemoryCost most;
  for (const EncoderPeaks& encoder : Measured) {
    const MemoryCost cost = CostAt(encoder, pixels, frames);
    most.oneJob = std::max(most.oneJob, cost.oneJob);
    most.twoJobs = std::max(most.twoJobs, cost.twoJobs);
    most.perMoreJob = std::max(most.perMoreJob, cost.perMoreJob);
  }
  return most;
}

}  // namespace km::host
