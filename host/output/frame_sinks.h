// SPDX-License-Identifier: MIT
// Where the frames of a render go: one kind of sink for each output format,
// made by the factory the table of output formats names.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/common/frame_buffer.h"
#include "host/output/output_target.h"
#include "host/output/png_io.h"
#include "host/pipeline/frame_rate.h"
#include "host/pipeline/memory_plan.h"

namespace km::host {

struct SinkSettings {
  OutputTarget target;
  int width = 0;
  int height = 0;
  int frames = 0;     // how many frames the run renders
  FrameRate rate;     // GIF timing and the video's frame rate
  unsigned jobs = 1;  // threads in all, the render thread included
  bool sheet = false;
  const Codec* codec = nullptr;  // for video formats: the one to encode with
  std::optional<int> quality;    // --quality, in the codec's own scale
  bool pad = false;              // pad an odd size by a column or row for 4:2:0
  long long startNumber = 1;     // the number in a sequence's first file name
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // The seed the run started from, for the files' metadata; set before the
  // first frame.
  void SetSeed(std::string seed) { seed_ = std::move(seed); }
  // Frame number frame (from 1) has just been rendered into buffer. A sink
  // that encodes later keeps the buffer itself rather than a copy of it; the
  // render loop draws the next frames into other buffers until it lets go.
  virtual void Add(int frame, const std::shared_ptr<const FrameBuffer>& buffer) = 0;
  // The run is over; buffer holds the last frame. Completes the output.
  virtual void Finish(const FrameBuffer& buffer) = 0;

 protected:
  std::string seed_;
};

// What the sink for the settings' target holds in memory; settings.jobs is
// then chosen to fit the budget.
MemoryCost SinkMemoryCost(const SinkSettings& settings);

// The sink for the settings' target, its output opened (or checked) before
// the first frame. Checks the settings against the format (codec, quality,
// size) first. Throws HostError.
std::unique_ptr<FrameSink> MakeSink(const SinkSettings& settings);

// The factories of the table of output formats.
std::unique_ptr<FrameSink> MakeStillPngSink(const SinkSettings& settings);
std::unique_ptr<FrameSink> MakePngSequenceSink(const SinkSettings& settings);
std::unique_ptr<FrameSink> MakeGifSink(const SinkSettings& settings);
std::unique_ptr<FrameSink> MakeY4mSink(const SinkSettings& settings);
std::unique_ptr<FrameSink> MakeVideoSink(const SinkSettings& settings);

// The size a 4:2:0 codec encodes: the frame's, or with pad one more column
// or row where it is odd. Throws HostError with the even size to use when it
// is odd and pad is off.
struct EncodedSize {
  int width;
  int height;
};
EncodedSize VideoSize(const SinkSettings& settings);

}  // namespace km::host
