// SPDX-License-Identifier: MIT
// Reading memory that a plug-in points at without trusting the pointer: a
// descriptor from an arbitrary library may hold a wild address, and touching
// it directly would take the host down with it.
#pragma once

#include <cstddef>

namespace km::host {

// Copies size bytes from address into out when every one of them is readable,
// and returns false (leaving out unspecified) when any is not.
bool TryReadMemory(const void* address, void* out, std::size_t size);

// True when address lies in memory that this process may execute.
bool IsExecutableAddress(const void* address);

// The size of a memory page; readable ranges start and end on page bounds.
std::size_t MemoryPageSize();

}  // namespace km::host
