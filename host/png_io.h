// PNG files through libpng: the host's frames out as 8-bit RGB.
#pragma once

#include <cstdio>
#include <string>

#include "host/image.h"

namespace kmhost {

// Writes image as an 8-bit RGB PNG (red from bits 16-23, green 8-15, blue
// 0-7) to an open stream. Throws HostError naming `name` on failure.
void WritePng(std::FILE* stream, const Image& image, const std::string& name);

// WritePng into a file that appears whole or not at all.
void WritePngFile(const std::string& path, const Image& image);

}  // namespace kmhost
