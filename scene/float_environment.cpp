// SPDX-License-Identifier: MIT
#include "scene/internal/float_environment.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace km::internal {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// MXCSR: the six exception masks (bits 7-12) set, round to nearest (bits
// 13-14 clear), flush-to-zero (bit 15) and denormals-are-zero (bit 6) clear.
// The sticky exception flags (bits 0-5) are left as they are on entry.
constexpr std::uint32_t MxcsrFlags = 0x003Fu;
constexpr std::uint32_t MxcsrFrame = 0x1F80u;
#endif

#if defined(__i386__)
// x87 control word: the six exception masks set (bits 0-5), 64-bit precision
// (bits 8-9 = 3), round to nearest (bits 10-11 = 0); bit 6 reads as 1.
constexpr std::uint16_t X87Frame = 0x037Fu;
// The status word's exception flags, stack fault and error summary.
constexpr std::uint16_t X87Flags = 0x00FFu;

std::uint16_t X87ControlWord() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void SetX87ControlWord(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

std::uint16_t X87StatusWord() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstsw %0" : "=m"(word));
  return word;
}

// Gives the status word back the host's exception flags. fnclex clears them
// all; setting flags needs the whole environment stored, patched and loaded.
void RestoreX87Flags(std::uint16_t flags) {
  if (flags == 0) {
    __asm__ volatile("fnclex");
    return;
  }
  // The 28-byte protected-mode environment: control word at byte 0, status
  // word at byte 4.
  std::uint16_t environment[14];
  __asm__ volatile("fnstenv %0" : "=m"(environment));
  environment[2] = static_cast<std::uint16_t>((environment[2] & ~X87Flags) | flags);
  __asm__ volatile("fldenv %0" : : "m"(environment));
}
#endif

#if defined(__aarch64__)
// FPCR: trap enables IOE, DZE, OFE, UFE, IXE (bits 8-12) and IDE (15),
// FZ16 (19), RMode (22-23), FZ (24) and DN (25) all clear in the frames'
// environment; other bits are left as the host has them.
constexpr std::uint64_t FpcrFrameBits = (0x1Full << 8) | (1ull << 15) | (1ull << 19) |
                                        (3ull << 22) | (1ull << 24) | (1ull << 25);

std::uint64_t ReadFpcr() {
  std::uint64_t value = 0;
  __asm__ volatile("mrs %0, fpcr" : "=r"(value));
  return value;
}
void WriteFpcr(std::uint64_t value) { __asm__ volatile("msr fpcr, %0" : : "r"(value)); }
std::uint64_t ReadFpsr() {
  std::uint64_t value = 0;
  __asm__ volatile("mrs %0, fpsr" : "=r"(value));
  return value;
}
void WriteFpsr(std::uint64_t value) { __asm__ volatile("msr fpsr, %0" : : "r"(value)); }
#endif

}  // namespace

FloatEnvironment EnterFrameFloatEnvironment() {
  FloatEnvironment host = {0, 0, 0, 0, 0};
#if defined(__x86_64__) || defined(__i386__)
  host.mxcsr = _mm_getcsr();
  const std::uint32_t frame = MxcsrFrame | (host.mxcsr & MxcsrFlags);
  if (host.mxcsr != frame) _mm_setcsr(frame);
#endif
#if defined(__i386__)
  host.x87Control = X87ControlWord();
  host.x87Status = X87StatusWord();
  if (host.x87Control != X87Frame) SetX87ControlWord(X87Frame);
#endif
#if defined(__aarch64__)
  host.fpcr = ReadFpcr();
  host.fpsr = ReadFpsr();
  if ((host.fpcr & FpcrFrameBits) != 0) WriteFpcr(host.fpcr & ~FpcrFrameBits);
#endif
  return host;
}

void LeaveFrameFloatEnvironment(const FloatEnvironment& host) {
#if defined(__x86_64__) || defined(__i386__)
  if (_mm_getcsr() != host.mxcsr) _mm_setcsr(host.mxcsr);
#endif
#if defined(__i386__)
  // Flags first, while every exception is still masked here.
  if ((X87StatusWord() & X87Flags) != (host.x87Status & X87Flags)) {
    RestoreX87Flags(static_cast<std::uint16_t>(host.x87Status & X87Flags));
  }
  if (host.x87Control != X87Frame) SetX87ControlWord(host.x87Control);
#endif
#if defined(__aarch64__)
  if (ReadFpsr() != host.fpsr) WriteFpsr(host.fpsr);
  if ((host.fpcr & FpcrFrameBits) != 0) WriteFpcr(host.fpcr);
#endif
  static_cast<void>(host);
}

}  // namespace km::internal
