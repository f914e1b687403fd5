// SPDX-License-Identifier: MIT
#include "host/output/gif_writer.h"

#include <dlfcn.h>
#include <gif_lib.h>
#include <libimagequant.h>

#include <memory>

#include "host/common/host_error.h"

namespace km::host {
namespace {

int WriteToStream(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* stream = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(count), stream));
}

struct LiqDelete {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// libimagequant parallelises with OpenMP. The setting is per thread, and the
// host does not link OpenMP itself, so the runtime's function is looked up
// where libimagequant brought it in; without it there is nothing to turn off.
void TurnOffOpenMp() {
  thread_local bool done = false;
  if (done) return;
  done = true;
  using SetThreads = void (*)(int);
  if (void* symbol = dlsym(RTLD_DEFAULT, "omp_set_num_threads")) {
    reinterpret_cast<SetThreads>(symbol)(1);
  }
}

}  // namespace

int GifTiming::Next() {
  ++frames_;
  // The time at the end of this frame, rounded to the nearest hundredth.
  const long long target = (frames_ * 200 * rate_.den + rate_.num) / (2LL * rate_.num);
  long long delay = target - shown_;
  if (delay < MinDelay) delay = MinDelay;
  if (delay > 65535) delay = 65535;
  shown_ += delay;
  return static_cast<int>(delay);
}

PalettedFrame QuantiseFrame(const PictureView& image) {
  TurnOffOpenMp();
  PalettedFrame frame;
  frame.width = image.width;
  frame.height = image.height;
  const std::size_t pixels =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  std::vector<std::uint8_t> rgba(pixels * 4);
  std::uint8_t* out = rgba.data();
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* in = image.row(y);
    for (int x = 0; x < image.width; ++x, out += 4) {
      out[0] = Red(in[x]);
      out[1] = Green(in[x]);
      out[2] = Blue(in[x]);
      out[3] = 255;
    }
  }
  std::unique_ptr<liq_attr, LiqDelete> attr(liq_attr_create());
  if (!attr) throw HostError("GIF: libimagequant could not start");
  liq_set_max_colors(attr.get(), 256);
  liq_set_speed(attr.get(), QuantiserSpeed);
  std::unique_ptr<liq_image, LiqDelete> liqImage(
      liq_image_create_rgba(attr.get(), rgba.data(), image.width, image.height, 0));
  if (!liqImage) throw HostError("GIF: libimagequant rejected the frame");
  liq_result* rawResult = nullptr;
  if (liq_image_quantize(liqImage.get(), attr.get(), &rawResult) != LIQ_OK) {
    throw HostError("GIF: colour quantisation failed");
  }
  std::unique_ptr<liq_result, LiqDelete> result(rawResult);
  // Full dithering hides the steps between the few colours of a glow's rim.
  liq_set_dithering_level(result.get(), 1.0f);
  frame.indices.resize(pixels);
  if (liq_write_remapped_image(result.get(), liqImage.get(), frame.indices.data(),
                               frame.indices.size()) != LIQ_OK) {
    throw HostError("GIF: colour remapping failed");
  }
  const liq_palette* palette = liq_get_palette(result.get());
  frame.colours = static_cast<int>(palette->count);
  for (unsigned i = 0; i < palette->count; ++i) {
    frame.palette[3 * i] = palette->entries[i].r;
    frame.palette[3 * i + 1] = palette->entries[i].g;
    frame.palette[3 * i + 2] = palette->entries[i].b;
  }
  return frame;
}

GifWriter::GifWriter(std::FILE* stream, int width, int height, FrameRate rate, std::string name)
    : width_(width), height_(height), timing_(rate), name_(std::move(name)) {
  int error = 0;
  gif_ = EGifOpen(stream, WriteToStream, &error);
  if (gif_ == nullptr) Fail("cannot start the GIF", error);
  // Graphics control and looping need GIF89a.
  EGifSetGifVersion(gif_, true);
  if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR) {
    Fail("cannot write the screen descriptor", gif_->Error);
  }
  // The NETSCAPE2.0 application block: loop forever.
  static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, sizeof netscape, netscape) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    Fail("cannot write the loop extension", gif_->Error);
  }
}

GifWriter::~GifWriter() {
  if (gif_ != nullptr) {
    int error = 0;
    // Frees giflib's state; the stream itself belongs to the caller, and a
    // writer that did not finish leaves a file the caller throws away.
    EGifCloseFile(gif_, &error);
  }
}

void GifWriter::Fail(const char* what, int code) {
  throw HostError(name_ + ": " + what + " (" + GifErrorString(code) + ")");
}

void GifWriter::AddFrame(const PalettedFrame& frame) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = timing_.Next();
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType controlBytes[4];
  const std::size_t controlSize = EGifGCBToExtension(&control, controlBytes);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(controlSize), controlBytes) ==
      GIF_ERROR) {
    Fail("cannot write a frame's timing", gif_->Error);
  }
  // A colour table has a power-of-two size; unused entries stay black.
  GifColorType colours[256] = {};
  for (int i = 0; i < frame.colours; ++i) {
    colours[i].Red = frame.palette[static_cast<std::size_t>(3 * i)];
    colours[i].Green = frame.palette[static_cast<std::size_t>(3 * i + 1)];
    colours[i].Blue = frame.palette[static_cast<std::size_t>(3 * i + 2)];
  }
  int tableSize = 2;
  while (tableSize < frame.colours) tableSize *= 2;
  ColorMapObject* map = GifMakeMapObject(tableSize, colours);
  if (map == nullptr) throw HostError(name_ + ": out of memory");
  const int put = EGifPutImageDesc(gif_, 0, 0, width_, height_, false, map);
  GifFreeMapObject(map);
  if (put == GIF_ERROR) Fail("cannot write a frame", gif_->Error);
  for (int y = 0; y < height_; ++y) {
    // giflib takes a non-const row but does not change it.
    auto* row = const_cast<GifPixelType*>(
        frame.indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_));
    if (EGifPutLine(gif_, row, width_) == GIF_ERROR) Fail("cannot write a frame", gif_->Error);
  }
}

void GifWriter::Finish() {
  int error = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) Fail("cannot finish the GIF", error);
}

}  // namespace km::host
