// SPDX-License-Identifier: MIT
#include "host/sandbox/child_memory.h"

#include <sys/uio.h>

#include <string>

namespace km::host::sandbox {

MemoryAccess ChildMemory(pid_t child) {
  MemoryAccess access;
  // Succeeds only when all size bytes arrive: a partial copy or an error returns false, so out
  // must not be used then.
  access.read = [child](std::uintptr_t address, void* out, std::size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return process_vm_readv(child, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
  };
  const std::string maps = "/proc/" + std::to_string(child) + "/maps";
  // Captures the path by value, because access outlives this function's local string.
  access.executable = [maps](std::uintptr_t address) { return IsExecutableInMaps(maps, address); };
  return access;
}

}  // namespace km::host::sandbox
