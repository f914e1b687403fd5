/*
 * Sorts an -o value into an output kind by its form alone, without touching the file system, and
 * builds the file names of a sequence. The checks run from "-" through patterns to plain suffixes,
 * and a value that fits none of them throws HostError. FramePath relies on the one %d that parsing
 * has established.
 */
#include "host/output_target.h"

#include <algorithm>
#include <cctype>

#include "host/host_error.h"

namespace kmhost {
namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      // tolower is undefined for negative values, which a plain char can hold for
                      // non-ASCII bytes.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

constexpr const char* Accepted =
    "expected a .png or .gif file, a PNG pattern with one %d (frames/f%d.png), or - for "
    "YUV4MPEG2 on standard output";

}  // namespace

OutputTarget ParseOutputTarget(const std::string& value) {
  OutputTarget target;
  if (value == "-") {
    target.kind = OutputKind::Y4mStdout;
    return target;
  }
  target.path = value;
  // One '%' is enough to make the value a pattern, so "50%.png" is refused instead of being taken
  // as a plain file.
  const std::size_t percents = static_cast<std::size_t>(std::count(value.begin(), value.end(), '%'));
  if (percents > 0) {
    const std::size_t at = value.find("%d");
    if (percents != 1 || at == std::string::npos) {
      throw HostError("-o " + value + ": a pattern takes exactly one %d and no other %");
    }
    if (!EndsWithNoCase(value, ".png")) {
      throw HostError("-o " + value + ": a %d pattern writes PNG files and must end in .png");
    }
    target.kind = OutputKind::PngSequence;
    return target;
  }
  if (EndsWithNoCase(value, ".png")) {
    target.kind = OutputKind::Png;
  } else if (EndsWithNoCase(value, ".gif")) {
    target.kind = OutputKind::Gif;
  } else {
    throw HostError("-o " + value + ": " + Accepted);
  }
  return target;
}

std::string FramePath(const std::string& pattern, int frame) {
  std::string path = pattern;
  const std::size_t at = path.find("%d");
  // Needs a pattern that ParseOutputTarget accepted: without a %d, at is npos and replace throws
  // std::out_of_range. Numbers are not zero-padded, so frame 7 of "f%d.png" is "f7.png".
  path.replace(at, 2, std::to_string(frame));
  return path;
}

}  // namespace kmhost
