// SPDX-License-Identifier: MIT
// What a host must read in the plug-in's descriptor, whichever way it reaches
// it: in-process (module_test), through the loaded shared library
// (plugin_load_test), through the Windows DLL (tests/win32/win32_host) and in
// the host program's inspect output (host/tests/inspect_test). Written out
// here once, as literal values, rather than taken from plugin/module.h, so a
// change to the library's constants shows as a failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km::test {

struct DescriptorExpectation {
  std::uint32_t version;
  const char* name;       // zero-terminated
  std::size_t nameBytes;  // with the zero
  std::uint32_t kind;
  std::int32_t initAnswer;  // what VisualInit returns, every time
  std::int32_t hookAnswer;  // what both hooks return
};

inline constexpr DescriptorExpectation ExpectedDescriptor = {0, "Kaleidomist v0.2", 17, 6, 500,
                                                             1};

}  // namespace km::test
