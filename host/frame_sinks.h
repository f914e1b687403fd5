// Where the frames of a render go: one kind of sink for each output format.
#pragma once

#include <memory>

#include "host/frame_buffer.h"
#include "host/memory_budget.h"
#include "host/output_target.h"

namespace kmhost {

struct SinkSettings {
  OutputTarget target;
  int width = 0;
  int height = 0;
  int frames = 0;   // how many frames the run renders
  int fps = 60;     // GIF timing and the YUV4MPEG2 frame rate
  unsigned jobs = 1;  // threads in all, the render thread included
  bool sheet = false;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Frame number frame (from 1) has just been rendered into buffer. A sink
  // that encodes later keeps the buffer itself rather than a copy of it; the
  // render loop draws the next frames into other buffers until it lets go.
  virtual void Add(int frame, const std::shared_ptr<const FrameBuffer>& buffer) = 0;
  // The run is over; buffer holds the last frame. Completes the output.
  virtual void Finish(const FrameBuffer& buffer) = 0;
};

// What the sink for the settings' target holds in memory; settings.jobs is
// then chosen to fit the budget.
MemoryCost SinkMemoryCost(const SinkSettings& settings);

// The sink for the settings' target, its output opened (or checked) before
// the first frame. Throws HostError.
std::unique_ptr<FrameSink> MakeSink(const SinkSettings& settings);

}  // namespace kmhost
