// SPDX-License-Identifier: MIT
// Pictures of the recorded frames, so that a failing checksum shows what
// changed. For the runs small enough to keep (FrameScenario::keepsPictures),
// every checked frame is kept as a PNG in tests/support/golden/; on a
// mismatch the frame got, the frame expected and an image of where they
// differ are written to golden-failures/ under the working directory.
//
// KM_GOLDEN_PICTURE_DIR is the folder of reference PNGs, set by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/frame_goldens.h"
#include "tests/support/png_dump.h"

#ifndef KM_GOLDEN_PICTURE_DIR
#error "KM_GOLDEN_PICTURE_DIR must name the folder of reference PNGs"
#endif

namespace km::test {

// "<run>_<frame>.png", the name of a checked frame's picture.
inline std::string GoldenPictureName(const golden::FrameScenario& sc, std::size_t check) {
  return std::string(sc.name) + "_" + std::to_string(sc.checks[check].frame) + ".png";
}

inline std::string GoldenPicturePath(const golden::FrameScenario& sc, std::size_t check) {
  return std::string(KM_GOLDEN_PICTURE_DIR) + "/" + GoldenPictureName(sc, check);
}

// The frame's drawable pixels as the PNG holds them (top byte dropped), row
// by row without padding.
inline std::vector<std::uint32_t> PictureWords(const golden::FrameScenario& sc,
                                               const std::uint32_t* pixels) {
  std::vector<std::uint32_t> words;
  words.reserve(static_cast<std::size_t>(sc.width) * static_cast<std::size_t>(sc.height));
  for (std::int32_t y = 0; y < sc.height; ++y)
    for (std::int32_t x = 0; x < sc.width; ++x)
      words.push_back(pixels[static_cast<std::ptrdiff_t>(y) * sc.pitch + x] & 0x00FFFFFFu);
  return words;
}

// The reference picture of a checked frame, or an empty vector when the run
// keeps none or the file is missing or not of this size.
inline std::vector<std::uint32_t> GoldenPicture(const golden::FrameScenario& sc,
                                                std::size_t check) {
  std::vector<std::uint32_t> words;
  std::int32_t width = 0, height = 0;
  if (!sc.keepsPictures || !ReadPng(GoldenPicturePath(sc, check), &width, &height, &words) ||
      width != sc.width || height != sc.height)
    return {};
  return words;
}

// Where got and expected differ, white; elsewhere the expected picture at a
// quarter of its brightness, so the changed pixels stand out in their place.
inline std::vector<std::uint32_t> DifferenceImage(const std::vector<std::uint32_t>& got,
                                                  const std::vector<std::uint32_t>& expected) {
  std::vector<std::uint32_t> out(got.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    out[i] = got[i] == expected[i] ? (expected[i] >> 2) & 0x003F3F3Fu : 0x00FFFFFFu;
  return out;
}

// Writes the pictures of a checked frame whose checksum did not match and
// says where they are. `tag` tells apart runs of the same frame (the Win32
// host's floating-point states); it may be empty.
inline std::string WriteMismatchPictures(const golden::FrameScenario& sc, std::size_t check,
                                         const std::uint32_t* pixels, const std::string& tag) {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute("golden-failures", error);
  std::filesystem::create_directories(dir, error);
  std::string stem = std::string(sc.name) + "_" + std::to_string(sc.checks[check].frame);
  if (!tag.empty()) stem += "_" + tag;
  for (char& c : stem) c = (c == ' ' || c == ',' || c == '/') ? '_' : c;
  const std::string base = (dir / stem).string();

  const std::vector<std::uint32_t> got = PictureWords(sc, pixels);
  std::string message = WritePng(base + "_got.png", got.data(), sc.width, sc.height, sc.width)
                            ? "frame written to " + base + "_got.png"
                            : "could not write " + base + "_got.png";
  const std::vector<std::uint32_t> expected = GoldenPicture(sc, check);
  if (expected.empty()) {
    message += sc.keepsPictures ? "; no reference picture " + GoldenPicturePath(sc, check)
                                : "; this run keeps no reference pictures";
    return message;
  }
  const std::vector<std::uint32_t> diff = DifferenceImage(got, expected);
  WritePng(base + "_expected.png", expected.data(), sc.width, sc.height, sc.width);
  WritePng(base + "_difference.png", diff.data(), sc.width, sc.height, sc.width);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < got.size(); ++i) changed += got[i] != expected[i] ? 1 : 0;
  return message + ", with _expected.png and _difference.png (" + std::to_string(changed) +
         " pixels differ in colour)";
}

}  // namespace km::test
