// SPDX-License-Identifier: MIT
// A frame buffer in shared memory: the host allocates it as a memory file
// sealed against growing and shrinking, maps it, and passes the file to the
// sandboxed plug-in's child, which maps the same pages and draws into them.
// Laid out as the host's own frames are, height rows of pitch words with
// guard words before and after, so that a plug-in that writes outside its
// frame is noticed here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km::host::sandbox {

class SharedFrame {
 public:
  static constexpr std::uint32_t GuardWord = 0xDEADBEEFu;
  static constexpr std::size_t GuardWords = 64;

  // pitch must be at least width; both at least 1. The picture starts black.
  // Throws HostError when the system refuses the memory.
  SharedFrame(int width, int height, int pitch);
  ~SharedFrame();
  SharedFrame(const SharedFrame&) = delete;
  SharedFrame& operator=(const SharedFrame&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  std::uint32_t* pixels() { return words_ + GuardWords; }
  const std::uint32_t* pixels() const { return words_ + GuardWords; }
  std::uint32_t* row(int y) { return pixels() + static_cast<std::ptrdiff_t>(y) * pitch_; }
  const std::uint32_t* row(int y) const {
    return pixels() + static_cast<std::ptrdiff_t>(y) * pitch_;
  }

  // True while every word outside the picture holds GuardWord.
  bool GuardsIntact() const;
  void RestoreGuards();

  // The memory file and its size, for the child to map; where the picture
  // starts in it.
  int fd() const { return fd_; }
  std::size_t bytes() const { return bytes_; }
  static constexpr std::size_t PixelOffset() { return GuardWords * sizeof(std::uint32_t); }
  // A number no other frame of this process has, so that the child maps
  // each frame once.
  std::uint64_t id() const { return id_; }

 private:
  int width_;
  int height_;
  int pitch_;
  std::size_t words_count_;
  std::size_t bytes_;
  int fd_ = -1;
  std::uint32_t* words_ = nullptr;
  std::uint64_t id_;
};

}  // namespace km::host::sandbox
