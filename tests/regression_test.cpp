// SPDX-License-Identifier: MIT
// Inputs that the fuzz targets (fuzz/) found to misbehave, kept as tests once
// fixed. Each case names the target that found it and what went wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "raster/raster.h"
#include "tests/support/guarded_surface.h"
#include "tests/support/limits.h"

namespace km {
namespace {

using test::IntMin;
using test::IntMax;
// A surface whose buffer holds no word at all (rows of pitch 0), placed in the
// middle of guard words, with a width of 0 or less and a huge height: a legal
// surface with nothing drawable. Found by fuzz_clear, fuzz_gradient_line and
// fuzz_digits: ClearSurface walked every one of its rows and DrawGradientLine
// every step of a line along its height, about 2^31 iterations each, so the
// calls hung for seconds instead of returning at once.
class EmptyTallSurface : public ::testing::TestWithParam<std::int32_t> {
 protected:
  EmptyTallSurface() : guarded_(GetParam(), IntMax, 0), surface_(*guarded_.Get()) {}

  bool GuardsIntact() const { return guarded_.GuardDamage().empty(); }

  test::GuardedSurface guarded_;
  Surface surface_;
};

TEST_P(EmptyTallSurface, ClearReturnsAtOnceAndWritesNothing) {
  ClearSurface(&surface_, 0x00123456u);
  EXPECT_TRUE(GuardsIntact());
}

TEST_P(EmptyTallSurface, LinesAndTextAlongTheHeightReturnAtOnce) {
  DrawGradientLine(0, IntMax - 1, 0, -64, 0x00FF0000u, 0x000000FFu, &surface_);
  DrawGradientLine(IntMax - 1, IntMax - 1, -64, -64, 0x00FF0000u, 0x00FF0000u, &surface_);
  DrawGradientLine(5, 5, 5, 5, 0x00FF0000u, 0x00FF0000u, &surface_);
  DrawDigits("0123456789", 0, 0, 14411518, 0x00FFFFFFu, &surface_);
  EXPECT_TRUE(GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Widths, EmptyTallSurface, ::testing::Values(0, -2, IntMin + 63));

}  // namespace
}  // namespace km
