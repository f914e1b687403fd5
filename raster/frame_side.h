// SPDX-License-Identifier: MIT
// The largest frame side the hosts of this library offer: the host program's
// sizes and backgrounds and the web page's frames. A frame of that side
// squared is 2^28 words, 1 GiB. The toolkit itself draws on surfaces of any
// size; header-only.
#pragma once

#include <cstdint>

namespace km {

inline constexpr std::int32_t MaxFrameSide = 16384;

}  // namespace km
