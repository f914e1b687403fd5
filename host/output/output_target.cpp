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
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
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

// The one %d field of pattern, where every other % is the pair %% (a
// literal %, as printf and ffmpeg read it); false when there is no such
// field, more than one, or a % that is neither.
bool ReadField(const std::string& pattern, NumberField* field) {
  bool found = false;
  for (std::size_t at = pattern.find('%'); at != std::string::npos; at = pattern.find('%', at)) {
    if (at + 1 < pattern.size() && pattern[at + 1] == '%') {
      at += 2;
      continue;
    }
    if (found) return false;
    found = true;
    NumberField read;
    read.at = at;
    std::size_t i = at + 1;
    for (; i < pattern.size() && std::strchr("-+ 0", pattern[i]) != nullptr; ++i) {
      if (pattern[i] == '-') read.left = true;
      if (pattern[i] == '0') read.zeros = true;
      if (pattern[i] == '+') read.sign = '+';
      if (pattern[i] == ' ' && read.sign == '\0') read.sign = ' ';
    }
    for (; i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])) != 0; ++i) {
      read.width = read.width * 10 + (pattern[i] - '0');
      if (read.width > MaxFieldWidth) return false;
    }
    if (i >= pattern.size() || pattern[i] != 'd') return false;
    read.length = i + 1 - at;
    *field = read;
    at = i + 1;
  }
  return found;
}

// text with each %% made one %.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace

OutputTarget ParseOutputTarget(const std::string& value) {
  OutputTarget target;
  target.path = value;
  if (value.find('%') != std::string::npos) {
    NumberField field;
    if (!ReadField(value, &field)) {
      throw UsageError("-o " + value +
                      ": a pattern takes exactly one %d (flags and a width allowed, as in %05d, "
                      "width at most " +
                      std::to_string(MaxFieldWidth) + ") and no other % but %% (a literal %)");
    }
    if (!EndsWithNoCase(value, ".png")) {
      throw UsageError("-o " + value + ": a %d pattern writes PNG files and must end in .png");
    }
    target.format = &PngSequenceFormat();
    return target;
  }
  for (const OutputFormat& format : OutputFormats()) {
    if (format.kind == OutputKind::PngSequence) continue;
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
  std::string digits = std::to_string(number < 0 ? -number : number);
  std::string sign;
  if (number < 0) {
    sign = "-";
  } else if (field.sign != '\0') {
    sign = std::string(1, field.sign);
  }
  const std::size_t width = static_cast<std::size_t>(field.width);
  std::string text;
  if (field.left) {
    text = sign + digits;
    if (text.size() < width) text.append(width - text.size(), ' ');
  } else if (field.zeros) {
    if (sign.size() + digits.size() < width)
      digits.insert(0, width - sign.size() - digits.size(), '0');
    text = sign + digits;
  } else {
    text = sign + digits;
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
  }
  return Unescape(pattern.substr(0, field.at)) + text +
         Unescape(pattern.substr(field.at + field.length));
}

std::string SortWarning(const std::string& pattern, long long first, long long last) {
  const std::string firstName = FramePath(pattern, first);
  const std::string lastName = FramePath(pattern, last);
  // Non-negative numbers only widen: names of one length sort as numbers.
  if (firstName.size() == lastName.size()) return {};
  const std::string digits = std::to_string(std::to_string(last).size());
  return "-o " + pattern + ": the names go from " + firstName + " to " + lastName + " and will not list in frame order; a width of " + digits + " such as %0" + digits +
         "d keeps them in order";
}

}  // namespace km::host
