// SPDX-License-Identifier: MIT
#include "host/tests/read_back.h"

#include <gif_lib.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace km::host::test {

// Reads PNG, GIF and YUV4MPEG2 data back for tests to inspect, and writes PNG. The two image
// formats go through libpng and giflib and end as one 0x00RRGGBB word a pixel, while the video
// parser works on bytes already in memory and keeps the planes raw. Failures the code detects are
// thrown as std::runtime_error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Picture ReadPng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  // libpng checks the version, and needs the rest of the struct zeroed, before the first read
  // call.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    throw std::runtime_error(path + ": " + png.message);
  }
  // Chosen between the two read calls because PNG_IMAGE_SIZE depends on it: at three bytes a
  // pixel, 96x64 needs 18432 bytes.
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  // Stride 0 means packed rows. With no background given, libpng blends transparent pixels onto
  // what the buffer holds, here zeros, so onto black.
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(path + ": " + png.message);
  }
  Picture picture;
  picture.width = static_cast<int>(png.width);
  picture.height = static_cast<int>(png.height);
  picture.pixels.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) |
                        rgb[3 * i + 2];
  }
  return picture;
}

void WritePng(const std::string& path, const Picture& picture) {
  std::vector<png_byte> rgb;
  for (const std::uint32_t w : picture.pixels) {
    rgb.push_back(static_cast<png_byte>(w >> 16));
    rgb.push_back(static_cast<png_byte>(w >> 8));
    rgb.push_back(static_cast<png_byte>(w));
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(picture.width);
  png.height = static_cast<png_uint_32>(picture.height);
  png.format = PNG_FORMAT_RGB;
  // libpng works out how much to read from width and height, so pixels must hold at least width *
  // height words.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(path + ": " + png.message);
  }
}

Animation ReadGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) throw std::runtime_error(path + ": " + GifErrorString(error));
  if (DGifSlurp(gif) == GIF_ERROR) {
    // The error code lives in gif, so it is read before the close frees it.
    const std::string message = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    throw std::runtime_error(path + ": " + message);
  }
  Animation animation;
  animation.width = gif->SWidth;
  animation.height = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
        animation.loops = true;
      }
    }
    // A frame without a graphics control block leaves this zeroed, so its delay is recorded as 0
    // and delays stays in step with frames.
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    animation.delays.push_back(control.DelayTime);
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (map == nullptr) throw std::runtime_error(path + ": a frame without colours");
    Picture picture;
    // This is the frame's own rectangle, which may be smaller than the canvas; its offset is not
    // applied and nothing is composited.
    picture.width = image.ImageDesc.Width;
    picture.height = image.ImageDesc.Height;
    const std::size_t n =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    for (std::size_t p = 0; p < n; ++p) {
      const GifColorType c = map->Colors[image.RasterBits[p]];
      picture.pixels.push_back((std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) |
                               c.Blue);
    }
    animation.frames.push_back(std::move(picture));
  }
  DGifCloseFile(gif, &error);
  return animation;
}

Video ParseY4m(const std::string& bytes) {
  Video video;
  const std::size_t end = bytes.find('\n');
  if (bytes.rfind("YUV4MPEG2 ", 0) != 0 || end == std::string::npos) {
    throw std::runtime_error("not a YUV4MPEG2 stream");
  }
  video.header = bytes.substr(0, end);
  std::istringstream fields(video.header);
  std::string field;
  while (fields >> field) {
    if (field[0] == 'W') video.width = std::stoi(field.substr(1));
    if (field[0] == 'H') video.height = std::stoi(field.substr(1));
  }
  // A full Y plane, then U and V at half size rounded up: 64x48 gives 3072 + 2 * 32 * 24 = 4608
  // bytes, and 5x3 gives 15 + 2 * 3 * 2 = 27.
  const std::size_t frameSize =
      static_cast<std::size_t>(video.width) * static_cast<std::size_t>(video.height) +
      2 * static_cast<std::size_t>((video.width + 1) / 2) *
          static_cast<std::size_t>((video.height + 1) / 2);
  std::size_t at = end + 1;
  while (at < bytes.size()) {
    // Only the bare marker is accepted: a frame line with parameters, or a tail shorter than six
    // bytes, fails the comparison too.
    if (bytes.compare(at, 6, "FRAME\n") != 0) throw std::runtime_error("a frame without FRAME");
    at += 6;
    if (bytes.size() - at < frameSize) throw std::runtime_error("a short frame");
    video.frames.push_back(bytes.substr(at, frameSize));
    at += frameSize;
  }
  return video;
}

}  // namespace km::host::test
