// SPDX-License-Identifier: MIT
// The recorded frames' checksum (FrameHash in tests/support/frame_goldens.h)
// over bytes, as 16 hex digits: FNV-1a's 64-bit step from the start value
// 1469598103934665603 (0x14650fb0739d0383; FNV's usual basis has one digit
// more). The page works it out over a canvas's pixels, to set beside the one
// the module works out from its own words. The 64-bit state is two 32-bit halves; the prime is
// 2^40 + 0x1b3, so h * prime is h * 0x1b3 plus the low half shifted 8 bits
// into the high half. Every partial product stays below 2^53, exact in a
// double.
export function fnv1a64(bytes) {
  let lo = 0x739d0383;
  let hi = 0x14650fb0;
  for (let i = 0; i < bytes.length; ++i) {
    lo = (lo ^ bytes[i]) >>> 0;
    const low = lo * 0x1b3;
    hi = (hi * 0x1b3 + Math.floor(low / 4294967296) + ((lo << 8) >>> 0)) >>> 0;
    lo = low >>> 0;
  }
  return hex64(hi, lo);
}

export function hex64(hi, lo) {
  return (hi >>> 0).toString(16).padStart(8, '0') + (lo >>> 0).toString(16).padStart(8, '0');
}
