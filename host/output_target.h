// What -o names: the output's format follows from its form.
#pragma once

#include <string>

namespace kmhost {

enum class OutputKind {
  Png,          // one PNG: the last frame, or the contact sheet
  PngSequence,  // a pattern with %d: one PNG a frame
  Gif,          // an animated GIF
  Y4mStdout,    // "-": YUV4MPEG2 on standard output
};

struct OutputTarget {
  OutputKind kind = OutputKind::Png;
  std::string path;  // the file or the pattern; empty for "-"
};

// Decides the format of an -o value: "-", a pattern holding exactly one %d
// and ending in .png, or a file ending in .png or .gif (either case). A '%' is
// only ever part of the one %d. Throws HostError naming -o and what is
// accepted.
OutputTarget ParseOutputTarget(const std::string& value);

// The file name of one frame (numbered from 1) of a PNG pattern: the %d
// replaced by the number. The pattern is never used as a printf format.
std::string FramePath(const std::string& pattern, int frame);

}  // namespace kmhost
