#include "tests/win32/cdecl_call.h"

// KmCallCdecl4(function, a0, a1, a2, a3, record): i386 only. The frame
// pointer and the record's address are also kept in static words, so the
// thunk finds its way back even if the callee broke ebp.
extern "C" std::uint32_t KmCallCdecl4(const void* function, std::uint32_t a0, std::uint32_t a1,
                                      std::uint32_t a2, std::uint32_t a3,
                                      km::test::CdeclCall* record);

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
        pushl %ebp
        movl %esp, %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl %ebp, kmCallFrame
        movl 28(%ebp), %eax
        movl %eax, kmCallRecord
        movl %ebp, 28(%eax)
        movl $0x1BADB002, %ebx
        movl $0x5EED5EED, %esi
        movl $0xC0FFEE11, %edi
        pushl 24(%ebp)
        pushl 20(%ebp)
        pushl 16(%ebp)
        pushl 12(%ebp)
        movl %esp, 4(%eax)
        movl 8(%ebp), %eax
        call *%eax
        movl kmCallRecord, %ecx
        movl %eax, 0(%ecx)
        movl %esp, 8(%ecx)
        movl %ebx, 12(%ecx)
        movl %esi, 16(%ecx)
        movl %edi, 20(%ecx)
        movl %ebp, 24(%ecx)
        movl kmCallFrame, %ebp
        leal -12(%ebp), %esp
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        ret
)");

namespace km::test {

CdeclCall CallCdecl4(const void* function, const std::uint32_t (&args)[4]) {
  CdeclCall call{};
  KmCallCdecl4(function, args[0], args[1], args[2], args[3], &call);
  return call;
}

}  // namespace km::test
