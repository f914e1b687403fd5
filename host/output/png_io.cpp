// SPDX-License-Identifier: MIT
#include "host/output/png_io.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "host/common/host_error.h"
#include "host/output/atomic_file.h"
#include "host/output/png_errors.h"

namespace km::host {
namespace {

// The frames are mostly long runs of one colour (black, or grey squares)
// with small glows. zlib's run-length strategy at level 1 on unfiltered rows
// finds exactly those runs: on 1920x1080 fountain frames it took about 11 ms
// and 15 KB a frame, against 80 ms and 18 KB for libpng's defaults (level 6,
// adaptive filters) and 10 ms but 37 KB for level 1 with the normal
// strategy. Filters only turned the zero runs into noise here.
constexpr int CompressionLevel = 1;
constexpr int CompressionStrategy = Z_RLE;
constexpr int RowFilters = PNG_FILTER_NONE;

// libpng reports errors by longjmp; everything between setjmp and the jump
// is plain data, so nothing with a destructor is skipped.
bool EncodeRows(std::FILE* stream, const PictureView& image, png_bytep rgb, png_textp text,
                int textCount, PngErrorText* error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, stream);
  png_set_compression_level(png, CompressionLevel);
  png_set_compression_strategy(png, CompressionStrategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, RowFilters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_text(png, info, text, textCount);
  png_write_info(png, info);
  // One row at a time through a row buffer: no copy of the whole picture.
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* in = image.row(y);
    for (int x = 0; x < image.width; ++x) {
      rgb[3 * x] = Red(in[x]);
      rgb[3 * x + 1] = Green(in[x]);
      rgb[3 * x + 2] = Blue(in[x]);
    }
    png_write_row(png, rgb);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

const char* ProgramVersion() { return "kaleidomist " KM_VERSION; }

void WritePng(std::FILE* stream, const PictureView& image, const std::string& name,
              const PngText& text) {
  std::vector<png_byte> rgb(static_cast<std::size_t>(image.width) * 3);
  // libpng takes the texts as non-const but only reads them.
  std::string keys[] = {"Software", "Seed", "Frame"};
  std::string values[] = {ProgramVersion(), text.seed, text.frame};
  png_text chunks[3] = {};
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (values[i].empty()) continue;
    chunks[count].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[count].key = keys[i].data();
    chunks[count].text = values[i].data();
    chunks[count].text_length = values[i].size();
    ++count;
  }
  PngErrorText error;
  if (!EncodeRows(stream, image, rgb.data(), chunks, count, &error)) {
    throw HostError(name + ": PNG encoding failed" +
                    (error.text[0] != '\0' ? std::string(": ") + error.text : std::string()));
  }
}

void WritePngFile(const std::string& path, const PictureView& image, const PngText& text) {
  AtomicFile file(path);
  WritePng(file.stream(), image, path, text);
  file.Commit();
}

}  // namespace km::host
