// SPDX-License-Identifier: MIT
#include "tests/win32/cdecl_call.h"

#include <cstddef>

// KmCallCdecl4(function, a0, a1, a2, a3, record), i386 only. The frame
// pointer and the record's address are also kept in static words, so the
// thunk finds its way back even if the callee broke ebp.
extern "C" std::uint32_t KmCallCdecl4(const void* function, std::uint32_t a0, std::uint32_t a1,
                                      std::uint32_t a2, std::uint32_t a3,
                                      km::test::CdeclCall* record);

// The record's field offsets the thunk writes to.
static_assert(offsetof(km::test::CdeclCall, result) == 0);
// The assembly spells these offsets as bare numbers, so moving a field fails the build here
// instead of silently filling the wrong one.
static_assert(offsetof(km::test::CdeclCall, espAtCall) == 4);
// A callee ending in ret 16 would leave espAfter 16 above espAtCall.
static_assert(offsetof(km::test::CdeclCall, espAfter) == 8);
static_assert(offsetof(km::test::CdeclCall, ebx) == 12);
static_assert(offsetof(km::test::CdeclCall, esi) == 16);
static_assert(offsetof(km::test::CdeclCall, edi) == 20);
static_assert(offsetof(km::test::CdeclCall, ebp) == 24);
// Stored before the call, since ebp holds the thunk's own frame address rather than a fixed
// constant like the other three registers.
static_assert(offsetof(km::test::CdeclCall, ebpBefore) == 28);

// The two static words hold one call at a time, so a nested or concurrent call would overwrite
// them. After the call eax carries the result, so the record's address is reloaded into ecx, which
// cdecl lets a callee change. The saved ebx, esi and edi lie at ebp-4, -8 and -12; setting esp to
// ebp-12 therefore drops the 16 argument bytes, however many the callee popped.
__asm__(R"(
        .data
        .balign 4
kmCallFrame:
        .long 0
kmCallRecord:
        .long 0
        .text
        .globl _KmCallCdecl4
        .def _KmCallCdecl4; .scl 2; .type 32; .endef
_KmCallCdecl4:
        pushl %ebp                 # frame: 8 function, 12..24 a0..a3, 28 record
        movl %esp, %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl %ebp, kmCallFrame
        movl 28(%ebp), %eax
        movl %eax, kmCallRecord
        movl %ebp, 28(%eax)        # record->ebpBefore
        movl $0x1BADB002, %ebx     # known values the callee must preserve
        movl $0x5EED5EED, %esi
        movl $0xC0FFEE11, %edi
        pushl 24(%ebp)             # a3 first, a0 last: a0 ends up on top
        pushl 20(%ebp)
        pushl 16(%ebp)
        pushl 12(%ebp)
        movl %esp, 4(%eax)         # record->espAtCall
        movl 8(%ebp), %eax
        call *%eax
        movl kmCallRecord, %ecx
        movl %eax, 0(%ecx)         # record->result
        movl %esp, 8(%ecx)         # record->espAfter: the callee must not pop
        movl %ebx, 12(%ecx)
        movl %esi, 16(%ecx)
        movl %edi, 20(%ecx)
        movl %ebp, 24(%ecx)
        movl kmCallFrame, %ebp     # the caller removes the arguments
        leal -12(%ebp), %esp
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        ret
)");

namespace km::test {

// The reference to an array of exactly four makes any other argument count a compile error.
CdeclCall CallCdecl4(const void* function, const std::uint32_t (&args)[4]) {
  CdeclCall call{};
  // The static record word still points at this local after the return; the next call replaces it
  // before using it.
  KmCallCdecl4(function, args[0], args[1], args[2], args[3], &call);
  return call;
}

}  // namespace km::test
