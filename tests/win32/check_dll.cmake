# SPDX-License-Identifier: MIT
# Reads the built kaleidomist.dll the way a player's loader sees it and fails
# unless its binary interface is exactly the plug-in's:
#   - one export, QueryModule, by name, undecorated, at ordinal 1;
#   - imports from KERNEL32.dll and msvcrt.dll only (runtime linked in), and
#     exactly the functions listed below;
#   - no thread library (winpthreads) linked in, and no TLS callbacks but the
#     runtime's own two;
#   - a version resource with file and product version VERSION (the project's
#     four numbers), and the licence's copyright line;
#   - the runtime's own entry point, and no code of the library's that runs at
#     load: no static constructors, no TLS callbacks, and a DllMain only in
#     the DLL's own dll_main.cpp (it frees the generator's TLS slot at unload);
#   - no x87 arithmetic in any of the library's functions: doubles are SSE2
#     doubles, rounded per operation, whatever precision the player set; and
#     square roots are the SSE2 instruction, with no call into the runtime's
#     sqrt.
#
# cmake -DDLL=kaleidomist.dll -DCORE=libkaleidomist.a -DVERSION=1.2.3.4
#       -DLICENSE=.../LICENSE -DOBJDUMP=... -DNM=... -DWINDRES=... -P check_dll.cmake
# CORE is the archive of the library's own objects (the same objects the DLL
# is linked from): it tells the library's functions from the runtime's.

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

function(run_tool out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_tool(headers ${OBJDUMP} -p ${DLL})

# --- Exports -----------------------------------------------------------------
# objdump prints the export address table and the name table separately:
#   Export Address Table -- Ordinal Base 1
#   	[   0] +base[   1] 14d0 Export RVA
#   [Ordinal/Name Pointer] Table
#   	[   0] QueryModule
if(NOT headers MATCHES "Export Address Table -- Ordinal Base ([0-9]+)\n(([^\n]+\n)*)\n")
  fail("no export address table")
else()
  set(base ${CMAKE_MATCH_1})
  string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\][^\n]*" addresses "${CMAKE_MATCH_2}")
  list(LENGTH addresses count)
  if(NOT base EQUAL 1 OR NOT count EQUAL 1)
    fail("export address table: ordinal base ${base}, ${count} entries [${addresses}]; expected base 1 and one entry")
  elseif(NOT addresses MATCHES "^\\[ *0\\] \\+base\\[ *1\\] [0-9a-f]+ Export RVA$")
    fail("export is not ordinal 1 at a code address: ${addresses}")
  endif()
endif()
if(NOT headers MATCHES "\\[Ordinal/Name Pointer\\] Table\n(([^\n]+\n)*)")
  fail("no export name table")
else()
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" names "${CMAKE_MATCH_1}")
  if(NOT names MATCHES "^\\[ *0\\] QueryModule$")
    fail("exported names are [${names}]; expected only QueryModule, undecorated, at index 0")
  endif()
endif()

# --- Imports -----------------------------------------------------------------
# Exactly these functions, each present since Windows XP (most since NT 3.1):
# the runtime's start-up, locks and pseudo-relocation (KERNEL32), the C
# runtime's heap, stdio for its error reports and the clock (msvcrt), and the
# generator's TLS slot. Anything else (a newer system call, a thread
# library's) changes which Windows versions load the DLL and must be looked
# at before it ships.
set(expected_imports
  "KERNEL32.dll:DeleteCriticalSection,EnterCriticalSection,FreeLibrary,GetLastError,GetModuleHandleA,GetProcAddress,InitializeCriticalSection,LeaveCriticalSection,LoadLibraryA,Sleep,TlsAlloc,TlsFree,TlsGetValue,TlsSetValue,VirtualProtect,VirtualQuery"
  "msvcrt.dll:__setusermatherr,_amsg_exit,_errno,_initterm,_iob,_lock,_unlock,abort,calloc,free,fwrite,realloc,strlen,strncmp,time,vfprintf")
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
string(REPLACE "DLL Name: " "" imports "${imports}")
list(SORT imports CASE INSENSITIVE)
if(NOT imports STREQUAL "KERNEL32.dll;msvcrt.dll")
  fail("imported DLLs are [${imports}]; expected only KERNEL32.dll and msvcrt.dll")
endif()
# objdump lists each DLL's functions as "<hint-table address> <hint> <name>"
# lines after "DLL Name: <dll>" up to the next blank line.
foreach(entry IN LISTS expected_imports)
  string(REPLACE ":" ";" entry "${entry}")
  list(POP_FRONT entry dll)
  string(REPLACE "," ";" expected "${entry}")
  set(found "")
  if(headers MATCHES "DLL Name: ${dll}\n[^\n]*\n(([^\n]+\n)*)")
    string(REGEX MATCHALL "\t[0-9a-f]+[\t ]+[0-9]+ +[^\n]+" lines "${CMAKE_MATCH_1}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^\t[0-9a-f]+[\t ]+[0-9]+ +" "" name "${line}")
      list(APPEND found "${name}")
    endforeach()
  endif()
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    set(extra ${found})
    list(REMOVE_ITEM extra ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${found})
    fail("${dll} imports differ from the stated list: new [${extra}], gone [${missing}]")
  endif()
endforeach()

# --- Thread library and TLS callbacks ---------------------------------------
# The generator's per-thread word lives in a TLS slot of the library's own; no
# emulated thread_local, so no winpthreads and none of its TLS callbacks. What
# remains are the mingw runtime's two (__dyn_tls_init and __dyn_tls_dtor, at
# ___xl_c and ___xl_d between the ___xl_a and ___xl_z sentinels).
run_tool(all_dll_symbols ${NM} ${DLL})
string(REGEX MATCHALL "[^\n]*pthread[^\n]*" pthread_symbols "${all_dll_symbols}")
if(pthread_symbols)
  list(GET pthread_symbols 0 first)
  fail("winpthreads is linked in (e.g. ${first})")
endif()
string(REGEX MATCHALL " D ___xl_[b-y]\n" tls_callbacks "${all_dll_symbols}")
string(REGEX REPLACE " D ___xl_([b-y])\n" "\\1" tls_callbacks "${tls_callbacks}")
if(NOT tls_callbacks STREQUAL "c;d")
  fail("TLS callback slots are [${tls_callbacks}]; expected only the runtime's c and d")
endif()

# --- Version resource ---------------------------------------------------------
execute_process(COMMAND ${WINDRES} -i ${DLL} -O rc OUTPUT_VARIABLE resources
                ERROR_VARIABLE windres_error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  string(STRIP "${windres_error}" windres_error)
  fail("no readable version resource: ${windres_error}")
endif()
string(REPLACE "." "\\." version_pattern "${VERSION}")
string(REPLACE "." ", *" version_commas_pattern "${VERSION}")
foreach(field FILEVERSION PRODUCTVERSION)
  if(NOT resources MATCHES "\n *${field} ${version_commas_pattern}\n")
    fail("version resource: ${field} is not ${VERSION} (as four comma-separated numbers)")
  endif()
endforeach()
foreach(field "FileVersion" "ProductVersion")
  if(NOT resources MATCHES "VALUE \"${field}\", \"${version_pattern}\"")
    fail("version resource: string ${field} is not \"${VERSION}\"")
  endif()
endforeach()
file(STRINGS ${LICENSE} copyright REGEX "^Copyright " LIMIT_COUNT 1)
string(FIND "${resources}" "VALUE \"LegalCopyright\", \"${copyright}, MIT licence\"" at)
if(at EQUAL -1)
  fail("version resource: LegalCopyright is not \"${copyright}, MIT licence\"")
endif()
if(NOT resources MATCHES "VALUE \"ProductName\", \"Kaleidomist\"")
  fail("version resource: ProductName is not \"Kaleidomist\"")
endif()

# --- Entry point --------------------------------------------------------------
# The entry point is the runtime's DllMainCRTStartup, and none of the
# library's objects brings code that the loader or the runtime would run at
# load or thread attach: DllMain, static constructors (.ctors), TLS callbacks.
string(REGEX MATCH "AddressOfEntryPoint[ \t]+([0-9a-fA-F]+)" _ "${headers}")
set(entry_rva ${CMAKE_MATCH_1})
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
set(image_base ${CMAKE_MATCH_1})
run_tool(dll_symbols ${NM} ${DLL})
if(NOT dll_symbols MATCHES "([0-9a-f]+) T _DllMainCRTStartup@12\n")
  fail("no _DllMainCRTStartup@12 in the DLL's symbol table (stripped?)")
else()
  math(EXPR startup_rva "0x${CMAKE_MATCH_1} - 0x${image_base}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR entry "0x${entry_rva}" OUTPUT_FORMAT HEXADECIMAL)
  if(NOT startup_rva EQUAL entry)
    fail("entry point RVA ${entry} is not the runtime's DllMainCRTStartup (${startup_rva})")
  endif()
endif()

run_tool(core_symbols ${NM} --defined-only ${CORE})
# DllMain comes from dll_main.cpp, which is linked into the DLL only.
foreach(name DllMain DllEntryPoint DllMainCRTStartup)
  if(core_symbols MATCHES " [A-Za-z] _${name}(@12)?\n")
    fail("the library's objects define ${name}: plug-in code would run at load")
  endif()
endforeach()
run_tool(core_sections ${OBJDUMP} -h ${CORE})
string(REGEX MATCHALL "\n +[0-9]+ (\\.ctors|\\.dtors|\\.init_array|\\.fini_array|\\.CRT\\$X[A-Z]+)[^ \n]*"
       load_sections "${core_sections}")
if(load_sections)
  string(STRIP "${load_sections}" load_sections)
  fail("the library's objects hold code run at load or exit: ${load_sections}")
endif()

# --- No x87 arithmetic in the library's functions ----------------------------
# What is allowed on the x87 unit is what cannot round differently under the
# precision or rounding control a player leaves behind:
#   - fld/fstp: on i386 a double is returned in st(0), so doubles move between
#     the x87 stack and SSE registers at calls and returns; exact.
#   - fabs, fchs: clear or flip the sign bit; exact.
#   - fild, fistp/fisttp with fnstcw/fldcw around them: SSE2 has no 64-bit
#     integer conversion in 32-bit mode, so GCC converts int64 <-> double
#     there. fild loads any 64-bit integer exactly (the precision control
#     applies to arithmetic, not to loads) and the store to double rounds it
#     once, as cvtsi2sd would; fistp runs under a control word that GCC sets to
#     truncation for that one instruction and then restores.
# Everything that rounds a result to the precision control (add, subtract,
# multiply, divide, square root, remainder, rounding, scaling, the
# transcendental instructions), every comparison and every reset of the x87
# state is not allowed in the library's own code. The runtime's functions
# (cos, sin, pow from libmingwex) are not checked.
#
# The one exception: the functions that save, set and restore the host's
# floating-point environment around VisualInit and VisualRender read and write
# the x87 control and status words (fnstcw, fldcw, fnstsw, fnclex, fnstenv,
# fldenv); they round nothing.
#
# sqrt must be the SSE2 instruction alone: a call to the runtime's sqrt (the
# path GCC adds for negative arguments to set errno) means -fno-math-errno is
# not in effect.
run_tool(core_functions ${NM} -C --defined-only ${CORE})
string(REGEX MATCHALL "\n[0-9a-f]+ [Tt] [^\n]+" core_functions "\n${core_functions}")
set(library_functions "")
foreach(line IN LISTS core_functions)
  string(REGEX REPLACE "^\n[0-9a-f]+ [Tt] " "" name "${line}")
  if(NOT name MATCHES "^\\.")  # section symbols such as .text
    list(APPEND library_functions "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES library_functions)
list(LENGTH library_functions function_count)

run_tool(disassembly ${OBJDUMP} -d -C --no-show-raw-insn ${DLL})
# One block per function: "<address> <name>:" then its instruction lines.
string(REPLACE ";" "\\;" disassembly "${disassembly}")
string(REGEX REPLACE "\n([0-9a-f]+ <)" ";\\1" blocks "${disassembly}")
set(x87_pattern "^(fi?(add|sub|subr|mul|div|divr)p?|fsqrt|fprem1?|frndint|fscale|fxtract|fsin|fcos|fsincos|fptan|fpatan|f2xm1|fyl2x|fyl2xp1|fbld|fbstp|fi?comp?p?|fcomip?|fucomi?p?p?|ftst|fxam|fnstsw|fstsw|fninit|finit|frstor|fnsave|fldenv|fnstenv)(s|l|ll|t)?$")
set(checked 0)
foreach(block IN LISTS blocks)
  if(NOT block MATCHES "^[0-9a-f]+ <([^\n]+)>:\n")
    continue()
  endif()
  set(function "${CMAKE_MATCH_1}")
  list(FIND library_functions "${function}" index)
  if(index EQUAL -1)
    continue()
  endif()
  set(environment_function OFF)
  if(function MATCHES "^km::internal::(Enter|Leave)FrameFloatEnvironment\\(")
    set(environment_function ON)
  endif()
  math(EXPR checked "${checked} + 1")
  string(REGEX MATCHALL "\n *[0-9a-f]+:\t(call|jmp) +[0-9a-f]+ <_?sqrtf?>" sqrt_calls "${block}")
  foreach(call IN LISTS sqrt_calls)
    string(STRIP "${call}" call)
    fail("${function} calls the runtime's sqrt: ${call}")
  endforeach()
  string(REGEX MATCHALL "\n *[0-9a-f]+:\t[a-z0-9]+" instructions "${block}")
  foreach(instruction IN LISTS instructions)
    string(REGEX REPLACE "^\n *[0-9a-f]+:\t" "" mnemonic "${instruction}")
    if(mnemonic MATCHES "${x87_pattern}" AND NOT environment_function)
      string(STRIP "${instruction}" instruction)
      fail("x87 arithmetic in ${function}: ${instruction}")
    endif()
  endforeach()
endforeach()
# Every function of the library must have been found in the DLL: a stripped
# DLL or a change in naming would otherwise make this check pass vacuously.
if(checked LESS function_count OR function_count EQUAL 0)
  fail("found ${checked} of the library's ${function_count} functions in the DLL's disassembly")
endif()

if(failures)
  message(FATAL_ERROR "${DLL}:\n${failures}")
endif()
message(STATUS "${DLL}: exports QueryModule @1 only; imports ${imports}; version ${VERSION}; "
               "runtime entry point; no x87 arithmetic in ${checked} library functions")
