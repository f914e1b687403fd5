// SPDX-License-Identifier: MIT
// The floating-point environment of the two host callbacks. Private to the
// scene.
//
// A player may leave the processor's floating-point unit in any state: a host
// written in a Pascal-family language runs with the invalid-operation and
// divide-by-zero exceptions unmasked (x87 control word 0x1332, MXCSR 0x1900),
// others set round-up or flush-to-zero, or the x87 unit to 24-bit precision.
// The frames must not depend on that, and no setting may make the plug-in
// trap. VisualInit and VisualRender therefore switch to the environment the
// frames are defined in on entry and put the host's exact state back before
// they return:
//   - SSE (MXCSR): round to nearest, no flush-to-zero, no denormals-are-zero,
//     every exception masked; the host's sticky flags restored on return;
//   - x87 on 32-bit x86, where the runtime's cos, sin and pow run: every
//     exception masked, 64-bit precision, round to nearest; the control word
//     and the exception flags of the status word restored on return;
//   - AArch64 (FPCR, FPSR): round to nearest, no flush-to-zero, no default
//     NaN, no trap enabled; both registers restored on return.
// A register is written only when it differs from what is wanted, so a host
// that already runs in this environment pays a few reads per call.
#pragma once

#include <cstdint>

namespace km::internal {

// The host's environment, as EnterFrameFloatEnvironment found it.
struct FloatEnvironment {
  std::uint32_t mxcsr;         // x86
  std::uint16_t x87Control;    // 32-bit x86
  std::uint16_t x87Status;     // 32-bit x86
  std::uint64_t fpcr;          // AArch64
  std::uint64_t fpsr;          // AArch64
};

// Saves the host's environment and switches to the frames' environment.
FloatEnvironment EnterFrameFloatEnvironment();

// Puts back exactly what EnterFrameFloatEnvironment saved.
void LeaveFrameFloatEnvironment(const FloatEnvironment& host);

}  // namespace km::internal
