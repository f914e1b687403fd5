// SPDX-License-Identifier: MIT
#include "host/common/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/common/host_error.h"

namespace km::host {
namespace {

// Backs each block with a sealed memory file mapped as shared, and numbers it from an atomic
// counter so that blocks made on different threads still get different ids.
std::atomic<std::uint64_t> nextId{1};

}  // namespace

SharedMemory::SharedMemory(std::size_t words) : count_(words), id_(nextId++) {
  const auto refused = [this](const char* what) {
    // Saved first, because close may change errno. The destructor does not run when the
    // constructor throws, so the descriptor is closed here.
    const int error = errno;
    if (fd_ >= 0) close(fd_);
    throw HostError(std::string("cannot allocate a frame's memory (") + what +
                    "): " + std::strerror(error));
  };
  fd_ = memfd_create("kaleidomist-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd_ < 0) refused("memfd_create");
  if (ftruncate(fd_, static_cast<off_t>(bytes())) != 0) refused("size");
  // Sealing comes after ftruncate, since the grow seal would refuse to size the still empty file.
  if (fcntl(fd_, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) refused("seals");
  void* map = mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) refused("mmap");
  words_ = static_cast<std::uint32_t*>(map);
}

SharedMemory::~SharedMemory() {
  munmap(words_, bytes());
  close(fd_);
}

}  // namespace km::host
