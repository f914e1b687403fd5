// SPDX-License-Identifier: MIT
// The visual compiled to WebAssembly, seen from JavaScript: one frame buffer
// in the module's memory, the backdrop, the render call, the RGBA picture for
// the canvas and the frame checksums.
import {hex64} from './checksum.js';

// What the page puts in the buffer before each render call. "trails" fills
// it once, black, and then lets the frames pile up, as the host program's
// --keep does.
export const Backgrounds = ['black', 'checker', 'trails'];

export const MaxSide = 16384;

// A frame size the module's memory could not hold (as opposed to a size out
// of range, a RangeError): the page can fall back to a smaller one. The need
// is the buffer's words and the RGBA picture's, 4 bytes each.
export class FrameMemoryError extends Error {
  constructor(width, height, pitch = width) {
    const mib = Math.ceil((4 * height * (pitch + width)) / 2 ** 20);
    super(`a ${width} × ${height} frame needs ${mib.toLocaleString('en-US')} MiB ` +
          '(the frame and its RGBA picture), more memory than the browser gave the page');
    this.name = 'FrameMemoryError';
    this.mib = mib;
  }
}

// The compiled module is imported here, not at the top, so that the page's
// other modules (and their tests under Node.js) can use this one's names
// without it.
export async function loadEngine() {
  const {default: createKaleidomist} = await import('./kaleidomist.js');
  return new Engine(await createKaleidomist());
}

export class Engine {
  constructor(module) {
    this.m = module;
    this.width = 0;
    this.height = 0;
    this.pitch = 0;
    this.framePtr = 0;
    this.picture = null;  // an ImageData over the RGBA picture, no copy
  }

  // The scene as a freshly loaded library starts it with the clock at `seed`.
  init(seed) {
    this.m._km_web_init(seed >>> 0);
  }

  get paletteCursor() {
    return this.m._km_web_palette_cursor();
  }
  set paletteCursor(cursor) {
    this.m._km_web_set_palette_cursor(cursor | 0);
  }

  // A new black buffer when the size changes (true), or false when it has
  // not. Throws a RangeError for a side or pitch out of range and a
  // FrameMemoryError when the memory cannot grow that far; either way no
  // buffer is left.
  resize(width, height, pitch = width) {
    if (width === this.width && height === this.height && pitch === this.pitch) return false;
    this.framePtr = this.m._km_web_frame(width, height, pitch);
    this.picture = null;
    if (this.framePtr === 0) {
      this.width = this.height = this.pitch = 0;
      const fits = (n) => Number.isInteger(n) && n >= 1 && n <= MaxSide;
      if (!fits(width) || !fits(height) || !fits(pitch) || pitch < width) {
        throw new RangeError(`no frame of ${width} × ${height} pixels (pitch ${pitch}): ` +
                             `each side must be 1 to ${MaxSide}, the pitch at least the width`);
      }
      throw new FrameMemoryError(width, height, pitch);
    }
    this.width = width;
    this.height = height;
    this.pitch = pitch;
    return true;
  }

  fillWord(word) {
    this.m._km_web_fill(word >>> 0);
  }

  fillChecker() {
    this.m._km_web_fill_checker();
  }

  render() {
    return this.m._km_web_render();
  }

  // Converts the buffer into the RGBA picture and returns the ImageData that
  // views it. The view is made again only when the size changes or the
  // module's memory has grown (which replaces its ArrayBuffer).
  toImageData() {
    const ptr = this.m._km_web_to_rgba();
    const buffer = this.m.HEAPU8.buffer;
    if (this.picture === null || this.picture.data.buffer !== buffer) {
      const bytes = new Uint8ClampedArray(buffer, ptr, this.width * this.height * 4);
      this.picture = new ImageData(bytes, this.width, this.height);
    }
    return this.picture;
  }

  // The frame's checksum as 16 hex digits: over the buffer's words as the
  // recorded frames are, or (asCanvas) over the bytes a canvas shows.
  hash(asCanvas = false) {
    const at = this.m._km_web_hash(asCanvas ? 1 : 0) >>> 2;
    const words = this.m.HEAPU32;
    return hex64(words[at + 1], words[at]);
  }

  // The buffer's words (a view that a memory growth invalidates).
  words() {
    return new Uint32Array(this.m.HEAPU8.buffer, this.framePtr, this.height * this.pitch);
  }
}
