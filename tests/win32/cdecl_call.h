// SPDX-License-Identifier: MIT
// Calls a plug-in callback exactly as a 32-bit Windows player does: four
// 32-bit arguments pushed from the last to the first, a plain call, and the
// caller removing the arguments afterwards. Records what a cdecl callee must
// leave alone, so a test can prove the convention rather than assume it.
#pragma once

#include <cstdint>

namespace km::test {

struct CdeclCall {
  std::uint32_t result;     // eax after the call
  std::uint32_t espAtCall;  // esp with the four arguments pushed
  std::uint32_t espAfter;   // esp right after the callee returned
  std::uint32_t ebx;        // the callee-saved registers after the call,
  std::uint32_t esi;        // loaded with known values before it
  std::uint32_t edi;
  std::uint32_t ebp;
  std::uint32_t ebpBefore;

  // A cdecl callee returns with a plain ret: the arguments are still there.
  bool CalleeKeptTheStack() const { return espAfter == espAtCall; }
  bool CalleeKeptItsRegisters() const {
    return ebx == 0x1BADB002u && esi == 0x5EED5EEDu && edi == 0xC0FFEE11u && ebp == ebpBefore;
  }
};

CdeclCall CallCdecl4(const void* function, const std::uint32_t (&args)[4]);

}  // namespace km::test
