// SPDX-License-Identifier: MIT
// The host callbacks run in the floating-point environment the frames are
// defined in, whatever the calling thread set, and give the caller's back.
// Natively the caller's environment is set with C99 <fenv.h> and glibc's
// feenableexcept (an unmasked exception is SIGFPE); the 32-bit Windows DLL is
// checked the same way by the Win32 test host.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "scene/internal/state.h"
#include "tests/support/frame_goldens.h"

#if defined(__GLIBC__)

namespace km {
namespace {

constexpr int TrappedExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// What a caller sees of its own environment.
struct CallerState {
  int rounding;
  int enabledTraps;
  int raisedFlags;
  std::uint32_t mxcsr;  // x86: also flush-to-zero and denormals-are-zero
  bool operator==(const CallerState&) const = default;
};

CallerState ReadCallerState() {
  CallerState s = {std::fegetround(), fegetexcept(), std::fetestexcept(FE_ALL_EXCEPT), 0};
#if defined(__x86_64__) || defined(__i386__)
  s.mxcsr = _mm_getcsr();
#endif
  return s;
}

// A hostile caller: rounding upwards, invalid operation, division by zero and
// overflow trapping, and on x86 flush-to-zero and denormals-are-zero too.
// Restores the test's own environment when it ends.
class HostileCaller {
 public:
  HostileCaller() {
    std::fegetenv(&saved_);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() | 0x8040u);  // FTZ, DAZ
#endif
    feenableexcept(TrappedExceptions);
    state_ = ReadCallerState();
  }
  ~HostileCaller() { std::fesetenv(&saved_); }
  HostileCaller(const HostileCaller&) = delete;
  HostileCaller& operator=(const HostileCaller&) = delete;

  const CallerState& State() const { return state_; }

 private:
  std::fenv_t saved_;
  CallerState state_;
};

// The recorded frames come out bit for bit when every call is made by the
// hostile caller, no call traps, and each call gives its environment back
// (rounding, traps, flags, MXCSR) exactly.
TEST(FloatEnvironment, RecordedFramesUnderAHostileCaller) {
  for (const golden::FrameScenario& sc : golden::FrameScenarios) {
    paletteCursor = sc.paletteCursor;
    std::vector<std::uint64_t> hashes;
    bool stateKept = true;
    {
      HostileCaller caller;
      ASSERT_EQ(VisualInitWithSeed(sc.seed), MaxParticles);
      stateKept = ReadCallerState() == caller.State();
      const golden::FrameRunResult result = golden::RunFrameScenario(
          sc,
          [&](std::uint32_t* p, std::int32_t w, std::int32_t h, std::int32_t pitch) {
            const std::int32_t r = VisualRender(p, w, h, pitch);
            stateKept = stateKept && ReadCallerState() == caller.State();
            return r;
          },
          [&](std::size_t, std::uint64_t hash, const std::uint32_t*) { hashes.push_back(hash); });
      EXPECT_TRUE(result.everyCallReturnedOne) << sc.name;
      EXPECT_TRUE(result.paddingIntact) << sc.name;
    }
    EXPECT_TRUE(stateKept) << sc.name << ": a call left the caller's environment changed";
    ASSERT_EQ(hashes.size(), sc.checkCount) << sc.name;
    for (std::size_t k = 0; k < sc.checkCount; ++k) {
      EXPECT_EQ(hashes[k], sc.checks[k].hash) << sc.name << " frame " << sc.checks[k].frame;
    }
  }
}

// Before VisualInit the tables are as a fresh load leaves them: the camera is
// all zero and the projection divides zero by zero. With the caller's traps
// enabled that must still not trap; every call answers 1.
TEST(FloatEnvironment, RenderBeforeInitDoesNotTrap) {
  std::memset(&camera, 0, sizeof camera);
  std::memset(&lightRig, 0, sizeof lightRig);
  std::memset(sceneAngles, 0, sizeof sceneAngles);
  std::memset(angleSteps, 0, sizeof angleSteps);
  std::memset(particleAlive, 0, sizeof particleAlive);
  std::vector<std::uint32_t> pixels(64 * 40, 0u);
  {
    HostileCaller caller;
    for (int frame = 0; frame < 150; ++frame) {
      ASSERT_EQ(VisualRender(pixels.data(), 64, 40, 64), 1) << "frame " << frame;
      ASSERT_TRUE(ReadCallerState() == caller.State()) << "frame " << frame;
    }
  }
  VisualInitWithSeed(1);
}

}  // namespace
}  // namespace km

#endif  // __GLIBC__
