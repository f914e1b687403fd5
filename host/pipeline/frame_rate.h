// SPDX-License-Identifier: MIT
// Frame rates as exact fractions (30000/1001), and durations turned into
// frame counts at such a rate.
#pragma once

#include <string>

namespace km::host {

struct FrameRate {
  int num = 60;  // frames ...
  int den = 1;   // ... per this many seconds

  double perSecond() const { return static_cast<double>(num) / den; }
  std::string text() const;  // "60" or "30000/1001"
};

// The fastest rate the host accepts, in frames a second.
inline constexpr int MaxFrameRate = 1000;

// Parses "60", "30000/1001" or "29.97". A decimal that is one of the NTSC
// rates rounded (23.976, 29.97, 47.952, 59.94, 119.88) means that rate exactly
// (24000/1001 and so on), as video tools read it; other decimals are taken
// exactly ("12.5" is 25/2). Throws HostError naming `option`.
FrameRate ParseFrameRate(const std::string& text, const std::string& option);

// The number of frames that `text` ("10s", "1.5s", "500ms", "2m" or plain
// seconds) lasts at `rate`, rounded to the nearest frame and at least 1.
// Throws HostError naming --duration.
long long FramesForDuration(const std::string& text, const FrameRate& rate);

}  // namespace km::host
