// SPDX-License-Identifier: MIT
// Reading memory that a plug-in points at without trusting the pointer: a
// descriptor from an arbitrary library may hold a wild address, and touching
// it directly would take the host down with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace km::host {

// Copies size bytes from address into out when every one of them is readable,
// and returns false (leaving out unspecified) when any is not.
bool TryReadMemory(const void* address, void* out, std::size_t size);

// True when address lies in memory that this process may execute.
bool IsExecutableAddress(const void* address);

// The same for a process whose memory map is the file mapsPath
// (/proc/PID/maps).
bool IsExecutableInMaps(const std::string& mapsPath, std::uintptr_t address);

// The size of a memory page; readable ranges start and end on page bounds.
std::size_t MemoryPageSize();

// The same two questions about some process's memory: this one's, or that
// of the child a sandboxed plug-in runs in, whose addresses are only numbers
// here.
struct MemoryAccess {
  std::function<bool(std::uintptr_t address, void* out, std::size_t size)> read;
  std::function<bool(std::uintptr_t address)> executable;
};

// TryReadMemory and IsExecutableAddress on this process.
const MemoryAccess& OwnMemory();

// The same for the child process a sandboxed plug-in runs in, read from
// outside it (process_vm_readv and its /proc maps): a wild address costs the
// child nothing either.
MemoryAccess ChildMemory(int pid);

}  // namespace km::host
