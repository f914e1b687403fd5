// SPDX-License-Identifier: MIT
#include <cmath>
#include <ctime>

#include "scene/internal/float_environment.h"
#include "scene/internal/state.h"

namespace km {
namespace {

// 512 entries of three cosine waves a third of the table apart. The constants
// 6.2832, 2.0944 and 4.1888 are 2 pi and its thirds rounded to four
// decimals, not the exact values: every recorded frame checksum was made with
// these.
void BuildPalette() {
  for (std::int32_t i = 0; i < PaletteSize; ++i) {
    const double t = static_cast<double>(i) * 6.2832 / 512.0;
    const double red = std::cos(t) * 128.0 + 127.0;
    const double green = std::cos(t + 2.0944) * 128.0 + 127.0;
    const double blue = std::cos(t + 4.1888) * 128.0 + 127.0;
    // Truncation toward zero; every channel lies in (-1, 255.x], so the casts
    // are in range and nothing wraps.
    const auto r = static_cast<std::uint32_t>(static_cast<std::int32_t>(red));
    const auto g = static_cast<std::uint32_t>(static_cast<std::int32_t>(green));
    const auto b = static_cast<std::uint32_t>(static_cast<std::int32_t>(blue));
    palette.entries[i] = ((r & 0xFFu) << 16) + ((g & 0xFFu) << 8) + (b & 0xFFu);
  }
}

void ResetScene(std::uint32_t seconds) {
  SeedRandom(seconds);
  BuildPalette();

  lightRig.ambientColor = 0xFFFFFFu;
  lightRig.ambientIntensity = 1.0;
  lightRig.reserved = 0;
  lightRig.lightCount = 0;  // the ten light slots are left as they are

  camera.eyeDistance = 100.0;
  camera.lensScale = 100.0;
  camera.nearLimit = 1.0;

  for (double& angle : sceneAngles) angle = 0.0;
  for (double& step : angleSteps) {
    step = static_cast<double>(NextRandom()) * 0.1 / 32768.0 - 0.05;
  }

  // Every slot free; the slots' other tables and paletteCursor are kept.
  for (std::int32_t& alive : particleAlive) alive = 0;
}

}  // namespace

std::int32_t VisualInitWithSeed(std::uint32_t seconds) {
  const internal::FloatEnvironment host = internal::EnterFrameFloatEnvironment();
  ResetScene(seconds);
  internal::LeaveFrameFloatEnvironment(host);
  return MaxParticles;
}

std::int32_t VisualRestartWithSeed(std::uint32_t seconds) {
  paletteCursor = 0;
  return VisualInitWithSeed(seconds);
}

std::int32_t PaletteCursor() { return paletteCursor; }

void SetPaletteCursor(std::int32_t cursor) { paletteCursor = cursor & (PaletteSize - 1); }

std::int32_t VisualInit() {
  return VisualInitWithSeed(static_cast<std::uint32_t>(std::time(nullptr)));
}

}  // namespace km
