// SPDX-License-Identifier: MIT
// PNG files through libpng: the host's frames out as 8-bit RGB.
#pragma once

#include <cstdio>
#include <string>

#include "host/common/image.h"

namespace km::host {

// What a written PNG says of itself in tEXt chunks: "Software" (the
// program and its version) always, "Seed" and "Frame" when known. Every PNG
// also carries an sRGB chunk: the frames are sRGB.
struct PngText {
  std::string seed;   // e.g. "42"
  std::string frame;  // e.g. "120", or the frames of a contact sheet
};

// "kaleidomist " and the project's version
const char* ProgramVersion();

// Writes image as an 8-bit RGB PNG (red from bits 16-23, green 8-15, blue
// 0-7) to an open stream. Throws HostError naming `name` on failure.
void WritePng(std::FILE* stream, const PictureView& image, const std::string& name,
              const PngText& text = {});

// WritePng into a file that appears whole or not at all.
void WritePngFile(const std::string& path, const PictureView& image, const PngText& text = {});

}  // namespace km::host
