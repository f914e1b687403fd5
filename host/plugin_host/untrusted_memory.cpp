// SPDX-License-Identifier: MIT
#include "host/plugin_host/untrusted_memory.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace km::host {

// The kernel copies the bytes of a write() from the caller's memory and
// answers EFAULT instead of faulting when any of them is not readable, so a
// write into a fresh pipe and a read back is a safe memcpy. The raw system
// call is used so that no library wrapper inspects the buffer first.
bool TryReadMemory(const void* address, void* out, std::size_t size) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  bool ok = true;
  auto* dst = static_cast<unsigned char*>(out);
  const auto* src = static_cast<const unsigned char*>(address);
  std::size_t done = 0;
  // Pieces no larger than the pipe's atomic size, each written and drained
  // before the next, so the pipe never fills.
  constexpr std::size_t Piece = 4096;
  while (ok && done < size) {
    const std::size_t n = size - done < Piece ? size - done : Piece;
    const long written = syscall(SYS_write, fds[1], src + done, n);
    if (written != static_cast<long>(n)) {
      ok = false;
      break;
    }
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = read(fds[0], dst + done + got, n - got);
      if (r <= 0) {
        if (r < 0 && errno == EINTR) continue;
        ok = false;
        break;
      }
      got += static_cast<std::size_t>(r);
    }
    done += n;
  }
  close(fds[0]);
  close(fds[1]);
  return ok;
}

// Executable mappings are listed in a maps file with an x in the third
// permission column.
bool IsExecutableInMaps(const std::string& mapsPath, std::uintptr_t at) {
  std::ifstream maps(mapsPath);
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range;
    std::string permissions;
    fields >> range >> permissions;
    const std::size_t dash = range.find('-');
    if (dash == std::string::npos || permissions.size() < 3) continue;
    const std::uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
    const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (at >= start && at < end) return permissions[2] == 'x';
  }
  return false;
}

bool IsExecutableAddress(const void* address) {
  return IsExecutableInMaps("/proc/self/maps", reinterpret_cast<std::uintptr_t>(address));
}

std::size_t MemoryPageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

const MemoryAccess& OwnMemory() {
  static const MemoryAccess own{
      [](std::uintptr_t address, void* out, std::size_t size) {
        return TryReadMemory(reinterpret_cast<const void*>(address), out, size);
      },
      [](std::uintptr_t address) {
        return IsExecutableAddress(reinterpret_cast<const void*>(address));
      }};
  return own;
}

MemoryAccess ChildMemory(int pid) {
  MemoryAccess access;
  access.read = [pid](std::uintptr_t address, void* out, std::size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
  };
  const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
  access.executable = [maps](std::uintptr_t address) { return IsExecutableInMaps(maps, address); };
  return access;
}

}  // namespace km::host
