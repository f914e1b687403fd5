// SPDX-License-Identifier: MIT
// File (and, where the kernel has it, TCP and signal) access for a sandboxed
// plug-in through Landlock: reading the listed files and directories only,
// writing and executing nothing, no TCP, no signals to processes outside
// the sandbox. The raw system calls, since the C library has no wrappers.
#pragma once

#include <string>
#include <vector>

namespace km::host::sandbox {

// The Landlock ABI version the running kernel offers, 0 when none.
int LandlockAbi();

// The system library directories and the loader's cache, readable by every
// sandboxed plug-in.
const std::vector<std::string>& SystemLibraryPaths();

struct LandlockResult {
  bool inForce = false;
  std::string detail;  // what is restricted, or why nothing is
};

// Restricts this process, for good, to reading beneath readable (those that
// exist). Needs no-new-privileges set first.
LandlockResult RestrictFileAccess(const std::vector<std::string>& readable);

}  // namespace km::host::sandbox
