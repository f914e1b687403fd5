// SPDX-License-Identifier: MIT
#include "host/sandbox/shared_frame.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/host_error.h"

namespace km::host::sandbox {
namespace {

// Creates the memory file behind a frame, maps it, and watches the words around the picture. The
// constructor creates, sizes, seals and maps in that order; a failure after the first step closes
// the descriptor itself, because no destructor runs for an object whose constructor threw.
// RestoreGuards and GuardsIntact must walk the same three regions: the leading words, each row's
// tail and the trailing words.
std::atomic<std::uint64_t> nextId{1};

[[noreturn]] void Refused(const char* what) {
  throw HostError(std::string("cannot set up a shared frame (") + what + "): " +
                  std::strerror(errno));
}

}  // namespace

SharedFrame::SharedFrame(int width, int height, int pitch)
    : width_(width),
      height_(height),
      pitch_(pitch),
      words_count_(2 * GuardWords + static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height)),
      bytes_(words_count_ * sizeof(std::uint32_t)),
      id_(nextId++) {
  fd_ = memfd_create("kaleidomist-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd_ < 0) Refused("memfd_create");
  // Sizing has to come before the seals, which would refuse it. The new bytes read as zero, and
  // that is what makes the picture start black.
  if (ftruncate(fd_, static_cast<off_t>(bytes_)) != 0) {
    close(fd_);
    Refused("size");
  }
  // The child maps exactly this size; a file that could shrink under it
  // would fault the host's own reads.
  if (fcntl(fd_, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    close(fd_);
    Refused("seals");
  }
  void* map = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    close(fd_);
    Refused("mmap");
  }
  words_ = static_cast<std::uint32_t*>(map);
  RestoreGuards();
}

SharedFrame::~SharedFrame() {
  munmap(words_, bytes_);
  close(fd_);
}

bool SharedFrame::GuardsIntact() const {
  const auto guard = [](std::uint32_t w) { return w == GuardWord; };
  if (!std::all_of(words_, words_ + GuardWords, guard)) return false;
  // Row tails run from width to pitch: with width 100 and pitch 104, words 100 to 103 of each row
  // are checked. When pitch equals width the range is empty and passes.
  for (int y = 0; y < height_; ++y) {
    if (!std::all_of(row(y) + width_, row(y) + pitch_, guard)) return false;
  }
  return std::all_of(words_ + words_count_ - GuardWords, words_ + words_count_, guard);
}

void SharedFrame::RestoreGuards() {
  std::fill(words_, words_ + GuardWords, GuardWord);
  for (int y = 0; y < height_; ++y) std::fill(row(y) + width_, row(y) + pitch_, GuardWord);
  std::fill(words_ + words_count_ - GuardWords, words_ + words_count_, GuardWord);
}

}  // namespace km::host::sandbox
