// SPDX-License-Identifier: MIT
// Every format -o can write, in one table: what an -o value must look like to
// pick it, what it writes, its help line, where it goes, which codecs it takes
// and which sizes, and the sink that writes it. Parsing, --help, the message
// for an unknown form and the sinks all read this table.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace km::host {

class FrameSink;
struct SinkSettings;
using SinkFactory = std::unique_ptr<FrameSink> (*)(const SinkSettings&);

enum class OutputKind {
  Png,          // one PNG: the last frame, or the contact sheet
  PngSequence,  // a pattern with one %d: one PNG a frame
  Gif,          // an animated GIF
  Y4m,          // YUV4MPEG2, to a file or standard output
  Video,        // an encoded video or animation, through libavformat
};

// How a codec takes its pictures.
enum class PictureLayout {
  Yuv420,  // 8-bit 4:2:0, limited range, BT.601 matrix, chroma sited at the centre
  Bgr0,    // the frame's own words, 0x??RRGGBB little-endian, the top byte ignored
  Bgra,    // the same words with the top byte made opaque
  Rgb24,   // three bytes a pixel, red first
};

struct Codec {
  const char* name;     // what --codec takes
  const char* encoder;  // the libavcodec encoder
  PictureLayout layout;
  // The --quality scale: low to high, where low is the best picture, and
  // what it sets. An empty setting means the codec is lossless and takes no
  // --quality.
  const char* qualitySetting;  // e.g. "x264's crf"
  int qualityLow;
  int qualityHigh;
  int qualityDefault;
  const char* writes;  // e.g. "H.264 (libx264, yuv420p)"
  // Lossless unless --quality is given (animated WebP); otherwise a codec
  // with a quality setting is always lossy and one without always lossless.
  bool losslessUnlessQuality = false;

  bool takesQuality() const { return qualitySetting[0] != '\0'; }
  // 4:2:0 pictures are halved both ways, so the encoders take even sizes only.
  bool needsEvenSize() const { return layout == PictureLayout::Yuv420; }
};

struct OutputFormat {
  const char* name;  // "mp4"
  OutputKind kind;
  const char* suffix;  // what the file name ends with (any case); "-" is standard output
  const char* form;    // the -o form for messages and help: "FILE.mp4"
  const char* writes;  // what it writes, for --help
  bool toStdout;
  bool takesSheet;
  const char* muxer;  // the libavformat muxer; empty for the host's own writers
  std::span<const Codec* const>
      codecs;  // the first is the default; empty for the host's own writers
  SinkFactory make;

  // The codec named by --codec (empty: the default). Throws HostError naming
  // the codecs this format takes.
  const Codec& ChooseCodec(const std::string& name) const;
};

// Every format, in the order --help lists them.
std::span<const OutputFormat> OutputFormats();

// The format that writes PNG sequences from a %d pattern.
const OutputFormat& PngSequenceFormat();

// "expected FILE.png (...), ..." — every accepted form, for messages.
std::string AcceptedOutputForms();

// The lines --help shows for -o: one a format with what it writes.
std::string OutputFormatsHelp();

// The lines --help shows for --quality: what it maps to for each codec.
std::string QualityHelp();

// The --codec names of every format, for --help.
std::string CodecHelp();

}  // namespace km::host
