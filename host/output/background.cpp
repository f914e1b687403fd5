// SPDX-License-Identifier: MIT
#include "host/output/background.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/common/host_error.h"
#include "host/output/png_errors.h"

namespace km::host {
namespace {

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A regular file that starts with the PNG signature; a directory, a FIFO or
// a device is named for what it is rather than read (a FIFO would block).
File OpenPng(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw HostError(path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw HostError(path + ": is a directory, not a PNG file");
  if (!S_ISREG(st.st_mode)) {
    throw HostError(path + ": not a regular file (a pipe or a device); give a PNG file");
  }
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw HostError(path + ": " + std::strerror(errno));
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    throw HostError(path + ": not a PNG file");
  }
  // The size, from the header chunk that must come first, before libpng
  // is asked to read anything.
  png_byte header[16] = {};
  // The chunk starts with a 4-byte length and a 4-byte type, which puts the big-endian width at
  // offset 8 and the height at 12. A short file or another first chunk passes through here and is
  // left to libpng.
  if (std::fread(header, 1, sizeof header, file.get()) == sizeof header &&
      std::memcmp(header + 4, "IHDR", 4) == 0) {
    const png_uint_32 width = png_get_uint_32(header + 8);
    const png_uint_32 height = png_get_uint_32(header + 12);
    if (width > MaxFrameSide || height > MaxFrameSide) {
      throw HostError(path + ": the PNG is " + std::to_string(width) + "x" +
                      std::to_string(height) + ", larger than " +
                      std::to_string(MaxFrameSide) + "x" + std::to_string(MaxFrameSide) +
                      ", the largest background");
    }
  }
  // Back to just after the signature, the position ReadHeader announces to libpng with
  // png_set_sig_bytes.
  std::fseek(file.get(), sizeof signature, SEEK_SET);
  return file;
}

// libpng's reader with everything converted to 8-bit RGB, plus alpha when
// the picture has transparency.
struct Reader {
  // Stays null when libpng cannot allocate it, and info then stays null too, so callers need to
  // test only info.
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngErrorText error;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 3;
  int passes = 1;

  Reader() {
    // libpng keeps the address of error for its callbacks, so a Reader must stay where it was
    // made; copying is deleted below.
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
};

// libpng reports errors by longjmp; between setjmp and the jump there is
// only plain data, so nothing with a destructor is skipped.
bool ReadHeader(Reader* r, std::FILE* file) {
  // Comes back a second time, with a nonzero value, when libpng jumps here on an error. The jump
  // target dies with this call, so ReadRows has to set its own before it uses libpng.
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_init_io(r->png, file);
  png_set_sig_bytes(r->png, 8);
  // The header is checked before libpng allocates anything for the rows.
  png_set_user_limits(r->png, MaxFrameSide, MaxFrameSide);
  png_read_info(r->png, r->info);
  png_set_expand(r->png);      // palette and low-depth grey to 8 bits, tRNS to alpha
  png_set_scale_16(r->png);
  png_set_gray_to_rgb(r->png);
  // Puts blue first in each pixel, the order in which Load picks the bytes apart.
  png_set_bgr(r->png);
  r->passes = png_set_interlace_handling(r->png);
  // Has to follow all the png_set_ conversions: it applies them to info, and the channel count
  // read below must describe the converted rows, not those in the file.
  png_read_update_info(r->png, r->info);
  r->width = png_get_image_width(r->png, r->info);
  r->height = png_get_image_height(r->png, r->info);
  r->channels = png_get_channels(r->png, r->info);
  return true;
}

// Rows past `keep` go through scratch; an interlaced picture needs each kept
// row across its passes, a plain one only one row at a time.
bool ReadRows(Reader* r, png_bytep* rows, png_uint_32 keep, png_bytep scratch) {
  if (setjmp(png_jmpbuf(r->png))) return false;
  for (int pass = 0; pass < r->passes; ++pass) {
    // Every pass of an interlaced picture has to run through its full height before the next can
    // start, while a plain picture can stop after the kept rows.
    const png_uint_32 last = r->passes > 1 ? r->height : keep;
    for (png_uint_32 y = 0; y < last; ++y) png_read_row(r->png, y < keep ? rows[y] : scratch, nullptr);
  }
  return true;
}

[[noreturn]] void Unreadable(const std::string& path, const PngErrorText& error) {
  throw HostError(path + ": not a readable PNG file" +
                  (error.text[0] != '\0' ? std::string(" (") + error.text + ")" : std::string()));
}

}  // namespace

// Reads only the header of a picture, so a bad path or format fails here and LoadBytes can work
// before any pixel is decoded. Any word other than the two names is taken as a path; a file called
// checker has to be given as ./checker.
Background Background::Parse(const std::string& choice) {
  Background background;
  if (choice == "black") {
    background.kind_ = Kind::Black;
  } else if (choice == "checker") {
    background.kind_ = Kind::Checker;
  } else {
    background.kind_ = Kind::Picture;
    background.path_ = choice;
    File file = OpenPng(choice);
    Reader reader;
    if (reader.info == nullptr) throw HostError(choice + ": out of memory");
    if (!ReadHeader(&reader, file.get())) Unreadable(choice, reader.error);
    background.width_ = static_cast<int>(reader.width);
    background.height_ = static_cast<int>(reader.height);
    background.channels_ = reader.channels;
    background.interlaced_ = reader.passes > 1;
  }
  return background;
}

// Mirrors the buffers Load allocates: 4 bytes per kept pixel, the row buffers and one scratch row.
// For a 1000x800 RGB picture in a 640x480 frame that is 1228800 + 3000 * 2 = 1234800 bytes, or
// 1228800 + 3000 * 481 = 2671800 when interlaced. A change to the buffers there needs the same
// change here.
std::uint64_t Background::LoadBytes(int width, int height) const {
  if (kind_ != Kind::Picture) return 0;
  const auto keepWidth = static_cast<std::uint64_t>(std::min(width, width_));
  const auto keepHeight = static_cast<std::uint64_t>(std::min(height, height_));
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(channels_);
  return 4 * keepWidth * keepHeight + rowBytes * (interlaced_ ? keepHeight + 1 : 2);
}

std::string Background::Describe() const {
  switch (kind_) {
    case Kind::Black: return "black";
    case Kind::Checker: return "checker";
    case Kind::Picture: break;
  }
  return path_ + " (a " + std::to_string(width_) + "x" + std::to_string(height_) + " picture)";
}

// Has to run before Fill when the background is a picture, since Fill draws from image_. Only the
// top left part that fits into width x height is kept.
void Background::Load(int width, int height) {
  if (kind_ != Kind::Picture) return;
  File file = OpenPng(path_);
  Reader reader;
  if (reader.info == nullptr || !ReadHeader(&reader, file.get())) Unreadable(path_, reader.error);
  const auto keepWidth = static_cast<std::size_t>(std::min(width, width_));
  const auto keepHeight = static_cast<png_uint_32>(std::min(height, height_));
  const std::size_t rowBytes =
      static_cast<std::size_t>(reader.width) * static_cast<std::size_t>(reader.channels);
  // A plain picture needs a single row buffer, which all the entries of rows then share; an
  // interlaced one gets a buffer for each kept row.
  std::vector<png_byte> kept(rowBytes * (reader.passes > 1 ? keepHeight : 1));
  std::vector<png_byte> scratch(rowBytes);
  std::vector<png_bytep> rows(keepHeight);
  for (png_uint_32 y = 0; y < keepHeight; ++y) {
    rows[y] = kept.data() + (reader.passes > 1 ? y * rowBytes : 0);
  }
  Image image(static_cast<int>(keepWidth), static_cast<int>(keepHeight));
  if (reader.passes > 1) {
    if (!ReadRows(&reader, rows.data(), keepHeight, scratch.data())) Unreadable(path_, reader.error);
  }
  for (png_uint_32 y = 0; y < keepHeight; ++y) {
    // Decodes the next row of a plain picture just before it is converted, because the following
    // row overwrites the shared buffer. libpng keeps its place in the file between the calls.
    if (reader.passes == 1 && !ReadRows(&reader, rows.data() + y, 1, scratch.data())) {
      Unreadable(path_, reader.error);
    }
    const png_byte* in = rows[y];
    std::uint32_t* out = image.row(static_cast<int>(y));
    const auto step = static_cast<std::size_t>(reader.channels);
    for (std::size_t x = 0; x < keepWidth; ++x, in += step) {
      std::uint32_t b = in[0];
      std::uint32_t g = in[1];
      std::uint32_t r = in[2];
      if (reader.channels == 4) {
        // Transparency composited onto black.
        const std::uint32_t a = in[3];
        // Adding 127 rounds to the nearest value: 100 at alpha 129 gives 13027 / 255 = 51, where
        // plain division would give 50.
        b = (b * a + 127) / 255;
        g = (g * a + 127) / 255;
        r = (r * a + 127) / 255;
      }
      out[x] = (r << 16) | (g << 8) | b;
    }
  }
  // Stored only once every kept row has been read, so a failure part way leaves the previous
  // image_ as it was.
  image_ = std::move(image);
}

void Background::Fill(FrameBuffer& frame) const {
  const int w = frame.width();
  for (int y = 0; y < frame.height(); ++y) {
    std::uint32_t* row = frame.row(y);
    switch (kind_) {
      case Kind::Black:
        std::fill(row, row + w, 0u);
        break;
      case Kind::Checker:
        for (int x = 0; x < w; ++x) {
          row[x] = CheckerWord(x, y);
        }
        break;
      case Kind::Picture: {
        // The picture repeats from the top left corner, and the modulo starts it again below its
        // last row.
        const std::uint32_t* src = image_.row(y % image_.height);
        for (int x = 0; x < w; x += image_.width) {
          // Cuts the last copy at the frame's right edge: a picture 500 wide fills a row of 1200
          // with 500, 500 and 200 pixels.
          const int n = std::min(image_.width, w - x);
          std::copy(src, src + n, row + x);
        }
        break;
      }
    }
  }
}

}  // namespace km::host
