// SPDX-License-Identifier: MIT
// Writes a frame as an uncompressed PNG (8-bit RGB, stored deflate blocks), so
// that a failing frame check leaves a picture a person can look at, and reads
// such a file back (the reference pictures of the recorded frames). No image
// library, so the Win32 test host and the WebAssembly build use it too: the
// format's checksums are computed here, and the reader takes only what the
// writer makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace km::test {
namespace png_detail {

inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

inline void PutBigEndian(std::vector<std::uint8_t>* out, std::uint32_t v) {
  out->push_back(static_cast<std::uint8_t>(v >> 24));
  out->push_back(static_cast<std::uint8_t>(v >> 16));
  out->push_back(static_cast<std::uint8_t>(v >> 8));
  out->push_back(static_cast<std::uint8_t>(v));
}

// Length, type, data and the CRC of type and data.
inline void PutChunk(std::vector<std::uint8_t>* out, const char type[4],
                     const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out->insert(out->end(), typed.begin(), typed.end());
  PutBigEndian(out, Crc32(typed.data(), typed.size()));
}

}  // namespace png_detail

// Writes the drawable pixels (row by row through pitch; the top byte of each
// 0xAARRGGBB word is dropped) to path. Returns false when the file cannot be
// written.
inline bool WritePng(const std::string& path, const std::uint32_t* pixels, std::int32_t width,
                     std::int32_t height, std::int32_t pitch) {
  using namespace png_detail;
  if (width <= 0 || height <= 0) return false;

  // Scanlines: filter type 0, then red, green, blue per pixel.
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (std::int32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (std::int32_t x = 0; x < width; ++x) {
      raw.push_back(static_cast<std::uint8_t>(row[x] >> 16));
      raw.push_back(static_cast<std::uint8_t>(row[x] >> 8));
      raw.push_back(static_cast<std::uint8_t>(row[x]));
    }
  }

  // A zlib stream of stored deflate blocks of at most 65535 bytes each.
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    const bool last = at + n == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(n));
    zlib.push_back(static_cast<std::uint8_t>(n >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~n));
    zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  PutBigEndian(&zlib, Adler32(raw));

  std::vector<std::uint8_t> header;
  PutBigEndian(&header, static_cast<std::uint32_t>(width));
  PutBigEndian(&header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(&file, "IHDR", header);
  PutChunk(&file, "IDAT", zlib);
  PutChunk(&file, "IEND", {});

  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// Reads a file written by WritePng into 0x00RRGGBB words, row by row. Returns
// false for any other file, including a PNG that another program compressed.
inline bool ReadPng(const std::string& path, std::int32_t* width, std::int32_t* height,
                    std::vector<std::uint32_t>* pixels) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  const auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(file[at]) << 24 |
           static_cast<std::uint32_t>(file[at + 1]) << 16 |
           static_cast<std::uint32_t>(file[at + 2]) << 8 | static_cast<std::uint32_t>(file[at + 3]);
  };
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) return false;
  std::vector<std::uint8_t> zlib;
  std::uint32_t w = 0, h = 0;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = be32(at);
    if (length > file.size() - at - 12) return false;
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::size_t data = at + 8;
    if (type == "IHDR") {
      if (length != 13 || file[data + 8] != 8 || file[data + 9] != 2 || file[data + 12] != 0)
        return false;
      w = be32(data);
      h = be32(data + 4);
    } else if (type == "IDAT") {
      zlib.insert(zlib.end(), file.begin() + static_cast<std::ptrdiff_t>(data),
                  file.begin() + static_cast<std::ptrdiff_t>(data + length));
    }
    at = data + length + 4;
  }
  if (w == 0 || h == 0 || w > 1u << 14 || h > 1u << 14 || zlib.size() < 2) return false;

  // Stored deflate blocks only: a header byte, the length and its complement.
  std::vector<std::uint8_t> raw;
  for (std::size_t at = 2;;) {
    if (at + 5 > zlib.size() || (zlib[at] & 0x06) != 0) return false;
    const bool last = (zlib[at] & 1) != 0;
    const std::size_t n = zlib[at + 1] | static_cast<std::size_t>(zlib[at + 2]) << 8;
    at += 5;
    if (n > zlib.size() - at) return false;
    raw.insert(raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(at),
               zlib.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    if (last) break;
  }
  const std::size_t stride = 1 + 3 * static_cast<std::size_t>(w);
  if (raw.size() != stride * h) return false;
  pixels->clear();
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = raw.data() + y * stride;
    if (row[0] != 0) return false;  // filter type 0 only, as written
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = row + 1 + 3 * x;
      pixels->push_back(static_cast<std::uint32_t>(p[0]) << 16 |
                        static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
    }
  }
  *width = static_cast<std::int32_t>(w);
  *height = static_cast<std::int32_t>(h);
  return true;
}

}  // namespace km::test
