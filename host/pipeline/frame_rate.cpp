// SPDX-License-Identifier: MIT
#include "host/pipeline/frame_rate.h"

#include <charconv>
#include <cstdint>
#include <numeric>

#include "host/common/host_error.h"

namespace km::host {
namespace {

// A decimal "123.4567" as an exact fraction; false when text is not one.
bool ReadDecimal(std::string_view text, std::int64_t* num, std::int64_t* den) {
  // Without a point, find gives npos, so whole is the entire text and fraction is empty: "60"
  // takes the same path as "59.94".
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  // One side may be missing, so "5." and ".5" are read, but a lone point or an empty text is
  // refused.
  if (whole.empty() && fraction.empty()) return false;
  // These lengths keep value below 10^15 and scale at most 10^6, so the loops below cannot
  // overflow.
  if (whole.size() > 9 || fraction.size() > 6) return false;
  std::int64_t value = 0;
  std::int64_t scale = 1;
  for (const char c : whole) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  for (const char c : fraction) {
    if (c < '0' || c > '9') return false;
    // The fraction's digits extend the same integer while scale counts their places: "29.97" ends
    // as 2997 over 100.
    value = value * 10 + (c - '0');
    scale *= 10;
  }
  // "12.5" arrives as 125/10 and leaves as 25/2. Zero becomes 0/1, because gcd(0, scale) is scale.
  const std::int64_t common = std::gcd(value, scale);
  *num = common == 0 ? 0 : value / common;
  *den = common == 0 ? 1 : scale / common;
  return true;
}

// The end check refuses trailing text such as "30x", which from_chars alone would read as 30. A
// minus sign does pass here; ParseFrameRate's tests of num and den turn it away.
bool ReadWhole(std::string_view text, std::int64_t* value) {
  if (text.empty() || text.size() > 9) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string FrameRate::text() const {
  return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

FrameRate ParseFrameRate(const std::string& text, const std::string& option) {
  std::int64_t num = 0;
  std::int64_t den = 1;
  const std::size_t slash = text.find('/');
  bool ok = false;
  if (slash != std::string::npos) {
    ok = ReadWhole(std::string_view(text).substr(0, slash), &num) &&
         ReadWhole(std::string_view(text).substr(slash + 1), &den) && den > 0;
  } else {
    ok = ReadDecimal(text, &num, &den);
    // The NTSC family, written the way people round it.
    for (const std::int64_t base : {24, 30, 48, 60, 120}) {
      // For base 30 this is about 29.97003, so 29.97 lies within the margin and becomes
      // 30000/1001, while 29.98 is about 0.01 away and stays 1499/50.
      const double exact = static_cast<double>(base) * 1000.0 / 1001.0;
      const double given = static_cast<double>(num) / static_cast<double>(den);
      if (ok && den > 1 && given != static_cast<double>(base) && given > exact - 0.006 &&
          given < exact + 0.006) {
        num = base * 1000;
        den = 1001;
      }
    }
  }
  if (ok) {
    // Reducing comes before the range test, so the limit on den applies to lowest terms, and
    // "60/2" is stored as 30/1.
    const std::int64_t common = std::gcd(num, den);
    if (common > 0) {
      num /= common;
      den /= common;
    }
  }
  // At least one frame every ten seconds, at most MaxFrameRate a second.
  if (!ok || num <= 0 || num > static_cast<std::int64_t>(MaxFrameRate) * den || den > 10 * num ||
      den > 1000000) {
    throw UsageError(option + " " + text + ": expected frames a second from 0.1 to " +
                    std::to_string(MaxFrameRate) +
                    ", as a whole number, a decimal (29.97) or a fraction (30000/1001)");
  }
  // The range test caps den at 1,000,000 and num at MaxFrameRate times den, 10^9, so both fit an
  // int.
  return {static_cast<int>(num), static_cast<int>(den)};
}

long long FramesForDuration(const std::string& text, const FrameRate& rate) {
  std::string_view number(text);
  std::int64_t unitNum = 1;  // seconds per unit, as a fraction
  std::int64_t unitDen = 1;
  // "ms" has to be tried before the single letters: "500ms" would otherwise match 's' and leave
  // "500m", which ReadDecimal refuses.
  if (number.size() > 2 && number.substr(number.size() - 2) == "ms") {
    number.remove_suffix(2);
    unitDen = 1000;
  } else if (!number.empty() && number.back() == 's') {
    number.remove_suffix(1);
  } else if (!number.empty() && number.back() == 'm') {
    number.remove_suffix(1);
    unitNum = 60;
  }
  std::int64_t num = 0;
  std::int64_t den = 1;
  if (!ReadDecimal(number, &num, &den) || num == 0) {
    throw UsageError("--duration " + text +
                    ": expected a time above zero such as 10s, 1.5s, 500ms or 2m");
  }
  // frames = seconds * rate, to the nearest frame. Every factor is below
  // 2^31 and long double holds their products well enough for a count.
  const long double frames = static_cast<long double>(num) * unitNum * rate.num /
                             (static_cast<long double>(den) * unitDen * rate.den);
  // 10 s at 30000/1001 is about 299.7 frames; adding a half and truncating gives 300.
  const long long rounded = static_cast<long long>(frames + 0.5L);
  // 1 ms at 60 frames a second is 0.06 of a frame and rounds to 0, so it is raised to 1.
  return rounded < 1 ? 1 : rounded;
}

}  // namespace km::host
