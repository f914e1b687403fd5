// SPDX-License-Identifier: MIT
// A block of 32-bit words in a memory file rather than on the heap, so that
// another process can map the same pages: the frame buffers live in one,
// and a sandboxed plug-in draws into them from its own process. The file is
// sealed against growing and shrinking, so a mapping of it never faults.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km::host {

class SharedMemory {
 public:
  // words zero words. Throws HostError when the system refuses the memory.
  explicit SharedMemory(std::size_t words);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  std::uint32_t* data() { return words_; }
  const std::uint32_t* data() const { return words_; }
  std::size_t size() const { return count_; }

  // The memory file, to pass to another process, and its size in bytes.
  int fd() const { return fd_; }
  std::size_t bytes() const { return count_ * sizeof(std::uint32_t); }
  // A number no other block of this process has had, so that a process
  // that was handed this block knows it again.
  std::uint64_t id() const { return id_; }

 private:
  std::size_t count_;
  int fd_ = -1;
  std::uint32_t* words_ = nullptr;
  std::uint64_t id_;
};

}  // namespace km::host
