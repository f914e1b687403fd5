// SPDX-License-Identifier: MIT
// What each output's encoder holds at its peak, measured: the frames in
// flight, the queues and the encoder's own working state (look-ahead
// pictures, per-thread buffers), at four sizes, with one job and for each
// job more. Sizes between are interpolated, larger ones extrapolated.
#pragma once

#include "host/pipeline/memory_plan.h"

namespace km::host {

// The measured cost of the encoder called name ("png", "png sequence",
// "gif", "y4m", or a libavcodec encoder such as "libx264") for frames of
// width x height and a run of frames frames; the program's own memory is not
// in it (CountTheProgram).
MemoryCost EncoderMemoryCost(const char* name, int width, int height, int frames);

}  // namespace km::host
