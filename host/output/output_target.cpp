// SPDX-License-Identifier: MIT
#include "host/output/output_target.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/common/host_error.h"

namespace km::host {
namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  // The size check above keeps this start from falling before the beginning of the text.
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      // tolower is undefined for negative values other than EOF, which a plain
                      // char can hold for bytes beyond ASCII.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// A %d field as printf reads one: flags from "-+ 0", then a width.
struct NumberField {
  std::size_t at = 0;      // where the % is
  std::size_t length = 0;  // up to and including the d
  bool left = false;       // '-': pad on the right
  bool zeros = false;      // '0': pad with zeros
  char sign = '\0';        // '+' or ' ' before positive numbers
  int width = 0;
};

// Widths beyond this make names no file system takes.
constexpr int MaxFieldWidth = 64;

// The single % of pattern read as a %d field; false when it is anything else.
bool ReadField(const std::string& pattern, NumberField* field) {
  field->at = pattern.find('%');
  std::size_t i = field->at + 1;
  for (; i < pattern.size() && std::strchr("-+ 0", pattern[i]) != nullptr; ++i) {
    if (pattern[i] == '-') field->left = true;
    if (pattern[i] == '0') field->zeros = true;
    if (pattern[i] == '+') field->sign = '+';
    // A '+' wins over a space in either order, as in printf.
    if (pattern[i] == ' ' && field->sign == '\0') field->sign = ' ';
  }
  // Leading zeros were already taken as flags, so "%05d" arrives here with zeros set and reads a
  // width of 5.
  for (; i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])) != 0; ++i) {
    field->width = field->width * 10 + (pattern[i] - '0');
    // Checking after each digit also keeps the int from overflowing: the largest value reached is
    // 64 * 10 + 9 = 649.
    if (field->width > MaxFieldWidth) return false;
  }
  if (i >= pattern.size() || pattern[i] != 'd') return false;
  // In "f%05d.png" the field is at 1 with length 4.
  field->length = i + 1 - field->at;
  return true;
}

}  // namespace

OutputTarget ParseOutputTarget(const std::string& value) {
  OutputTarget target;
  target.path = value;
  const auto percents = std::count(value.begin(), value.end(), '%');
  if (percents > 0) {
    NumberField field;
    // The count is tested first, so ReadField sees only values with a single %.
    if (percents != 1 || !ReadField(value, &field)) {
      throw UsageError("-o " + value +
                      ": a pattern takes exactly one %d (flags and a width allowed, as in %05d, "
                      "width at most " +
                      std::to_string(MaxFieldWidth) + ") and no other %");
    }
    if (!EndsWithNoCase(value, ".png")) {
      throw UsageError("-o " + value + ": a %d pattern writes PNG files and must end in .png");
    }
    target.format = &PngSequenceFormat();
    return target;
  }
  for (const OutputFormat& format : OutputFormats()) {
    // It shares ".png" with the still picture and is chosen only by the % branch above.
    if (format.kind == OutputKind::PngSequence) continue;
    // Standard output needs the whole value to be "-"; matched as a suffix, it would also catch
    // any file name ending in a dash.
    if (format.toStdout ? value == format.suffix : EndsWithNoCase(value, format.suffix)) {
      target.format = &format;
      return target;
    }
  }
  throw UsageError("-o " + value + ": " + AcceptedOutputForms());
}

std::string FramePath(const std::string& pattern, long long number) {
  NumberField field;
  if (!ReadField(pattern, &field)) throw HostError(pattern + ": not a %d pattern");
  // The sign is kept apart from the digits so that zero padding can go between them.
  std::string digits = std::to_string(number < 0 ? -number : number);
  std::string sign;
  if (number < 0) {
    sign = "-";
  } else if (field.sign != '\0') {
    sign = std::string(1, field.sign);
  }
  const std::size_t width = static_cast<std::size_t>(field.width);
  std::string text;
  // Tested before the zeros, because printf ignores '0' when '-' is given.
  if (field.left) {
    text = sign + digits;
    if (text.size() < width) text.append(width - text.size(), ' ');
  } else if (field.zeros) {
    // With "%05d" and -42, the sign and digits fill 3 of 5 places, so two zeros go in and the
    // result is "-0042".
    if (sign.size() + digits.size() < width)
      digits.insert(0, width - sign.size() - digits.size(), '0');
    text = sign + digits;
  } else {
    text = sign + digits;
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
  }
  std::string path = pattern;
  // A number longer than the width is kept whole, so the width is a minimum and frame numbers are
  // never cut.
  path.replace(field.at, field.length, text);
  return path;
}

}  // namespace km::host
