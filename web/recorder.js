// SPDX-License-Identifier: MIT
// Records the canvas to a WebM file with the browser's MediaRecorder.

const Types = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'];

export function recordingSupported() {
  return typeof MediaRecorder !== 'undefined' &&
         typeof HTMLCanvasElement.prototype.captureStream === 'function' &&
         Types.some((t) => MediaRecorder.isTypeSupported(t));
}

export class CanvasRecorder {
  // onDone(blob) receives the finished video.
  constructor(canvas, fps, onDone) {
    const type = Types.find((t) => MediaRecorder.isTypeSupported(t));
    this.stream = canvas.captureStream(fps);
    this.chunks = [];
    this.recorder = new MediaRecorder(this.stream, {mimeType: type, videoBitsPerSecond: 12e6});
    this.recorder.ondataavailable = (e) => {
      if (e.data.size > 0) this.chunks.push(e.data);
    };
    this.recorder.onstop = () => {
      for (const track of this.stream.getTracks()) track.stop();
      onDone(new Blob(this.chunks, {type: 'video/webm'}));
    };
    this.recorder.start(1000);
  }

  stop() {
    if (this.recorder.state !== 'inactive') this.recorder.stop();
  }
}
