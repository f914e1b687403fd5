// SPDX-License-Identifier: MIT
// The two sample-block measures on arbitrary blocks and stiffnesses. Each gets
// a buffer of exactly the samples it may read (511 for ResonatorLevel, 512 for
// MeanAbsoluteLevel), so a read beyond them faults. MeanAbsoluteLevel is
// exact: the sum of the absolute samples divided by 512.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_surface.h"
#include "signal/signal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  km::fuzz::FuzzInput in(data, size);
  const double stiffness = in.Double();
  std::int8_t block[km::SampleBlockSize] = {};
  in.Bytes(block, sizeof block);

  std::unique_ptr<std::int8_t[]> resonator(new std::int8_t[km::SampleBlockSize - 1]);
  std::memcpy(resonator.get(), block, km::SampleBlockSize - 1);
  const double level = km::ResonatorLevel(resonator.get(), stiffness);
  (void)level;

  std::unique_ptr<std::int8_t[]> mean(new std::int8_t[km::SampleBlockSize]);
  std::memcpy(mean.get(), block, km::SampleBlockSize);
  std::int64_t sum = 0;
  for (std::int8_t s : block) sum += s < 0 ? -s : s;
  const double expected = static_cast<double>(sum) / 512.0;
  const double got = km::MeanAbsoluteLevel(mean.get());
  if (got != expected) {
    km::fuzz::Fail("MeanAbsoluteLevel gave %.17g, the block's mean absolute value is %.17g", got,
                   expected);
  }
  return 0;
}
