#include "host/png_io.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "host/atomic_file.h"
#include "host/host_error.h"

namespace kmhost {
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

struct ErrorText {
  char text[200] = "";
};

void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; everything between setjmp and the jump
// is plain data, so nothing with a destructor is skipped.
bool EncodeRows(std::FILE* stream, int width, int height, png_bytep* rows, ErrorText* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning);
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void WritePng(std::FILE* stream, const Image& image, const std::string& name) {
  const auto w = static_cast<std::size_t>(image.width);
  std::vector<png_byte> rgb(w * static_cast<std::size_t>(image.height) * 3);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    png_bytep out = rgb.data() + static_cast<std::size_t>(y) * w * 3;
    rows[static_cast<std::size_t>(y)] = out;
    const std::uint32_t* in = image.row(y);
    for (std::size_t x = 0; x < w; ++x) {
      out[3 * x] = Red(in[x]);
      out[3 * x + 1] = Green(in[x]);
      out[3 * x + 2] = Blue(in[x]);
    }
  }
  ErrorText error;
  if (!EncodeRows(stream, image.width, image.height, rows.data(), &error)) {
    throw HostError(name + ": PNG encoding failed" +
                    (error.text[0] != '\0' ? std::string(": ") + error.text : std::string()));
  }
}

void WritePngFile(const std::string& path, const Image& image) {
  AtomicFile file(path);
  WritePng(file.stream(), image, path);
  file.Commit();
}

}  // namespace kmhost
