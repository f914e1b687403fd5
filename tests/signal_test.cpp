// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "signal/signal.h"
#include "tests/support/opaque.h"

namespace km {
namespace {

using test::Opaque;

using Block = std::array<std::int8_t, SampleBlockSize>;

Block Filled(std::int8_t v) {
  Block b;
  b.fill(v);
  return b;
}

TEST(ResonatorLevel, SilenceGivesZero) {
  const Block zeros = Filled(0);
  for (double k : {0.01, 0.5, 1.0, 2.0, 3.99}) {
    EXPECT_EQ(ResonatorLevel(zeros.data(), Opaque(k)), 0.0) << k;
  }
}

TEST(ResonatorLevel, ImpulseRunsThroughASixSampleCycle) {
  // With k = 1 the resonator turns by pi / 3 per sample: after 511 samples
  // (85 whole cycles and one step) x = 0 and v = 1, so x becomes 0.5 and the
  // amplitude is sqrt(1.25); pow(1, 0.7) is exactly 1.
  Block b = Filled(0);
  b[0] = 1;
  EXPECT_EQ(ResonatorLevel(b.data(), Opaque(1.0)), std::sqrt(Opaque(1.25)));
  // Scaling the impulse scales the level.
  b[0] = -100;
  EXPECT_EQ(ResonatorLevel(b.data(), Opaque(1.0)), std::sqrt(Opaque(12500.0)));
}

TEST(ResonatorLevel, LastSampleNeverEntersIt) {
  Block b = Filled(0);
  b[SampleBlockSize - 1] = -128;
  EXPECT_EQ(ResonatorLevel(b.data(), Opaque(1.0)), 0.0);
  EXPECT_EQ(ResonatorLevel(b.data(), Opaque(0.3)), 0.0);
  // One sample earlier does count: x stays 0, v = -128 then x = -64.
  b[SampleBlockSize - 2] = -128;
  b[SampleBlockSize - 1] = 0;
  const double k = Opaque(0.25);
  const double expected = std::pow(k, 0.7) * std::sqrt(128.0 * 128.0 / k + 64.0 * 64.0);
  EXPECT_EQ(ResonatorLevel(b.data(), k), expected);
}

TEST(ResonatorLevel, ResonatesAtItsOwnFrequency) {
  // A period-6 square wave drives the k = 1 resonator (period 6) far harder
  // than a period-2 wave of the same strength.
  Block near = Filled(0);
  Block far = Filled(0);
  for (std::size_t i = 0; i < near.size(); ++i) {
    near[i] = (i % 6) < 3 ? 50 : -50;
    far[i] = (i % 2) == 0 ? 50 : -50;
  }
  const double atResonance = ResonatorLevel(near.data(), Opaque(1.0));
  const double offResonance = ResonatorLevel(far.data(), Opaque(1.0));
  EXPECT_GT(atResonance, 50 * offResonance);
}

TEST(ResonatorLevel, StiffnessOfZeroOrLessIsNotANumber) {
  Block b = Filled(0);
  b[0] = 1;
  for (double k : {0.0, -0.5, -4.0}) {
    EXPECT_TRUE(std::isnan(ResonatorLevel(b.data(), Opaque(k)))) << k;
  }
}

TEST(MeanAbsoluteLevel, WorkedValues) {
  EXPECT_EQ(MeanAbsoluteLevel(Filled(0).data()), 0.0);
  EXPECT_EQ(MeanAbsoluteLevel(Filled(-128).data()), 128.0);
  EXPECT_EQ(MeanAbsoluteLevel(Filled(127).data()), 127.0);
  Block alternating;
  for (std::size_t i = 0; i < alternating.size(); ++i) alternating[i] = (i % 2) == 0 ? 1 : -1;
  EXPECT_EQ(MeanAbsoluteLevel(alternating.data()), 1.0);
  // All 512 samples count, the last one included.
  Block last = Filled(0);
  last[SampleBlockSize - 1] = -128;
  EXPECT_EQ(MeanAbsoluteLevel(last.data()), 0.25);
  Block first = Filled(0);
  first[0] = 3;
  EXPECT_EQ(MeanAbsoluteLevel(first.data()), 3.0 / 512.0);
}

}  // namespace
}  // namespace km
