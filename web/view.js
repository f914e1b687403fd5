// SPDX-License-Identifier: MIT
// The view: the frame buffer at the size wanted (the address's fixed size,
// else the window's in device pixels), the backdrop under each render call,
// the canvas that shows the frame, and the readout of what each step costs.
import {CallRate} from './clock.js';
import {FrameMemoryError, MaxSide} from './engine.js';

const ReadoutFrames = 30;  // the readout's times are means over this many

function record(list, ms) {
  list.push(ms);
  if (list.length > ReadoutFrames) list.shift();
}

function average(list) {
  return list.length === 0 ? 0 : list.reduce((a, b) => a + b, 0) / list.length;
}

export class View {
  // settings: the page's (fixedSize and background are read here); toasts:
  // where a size given up for want of memory is told; readout: the element
  // of the readout; status(): its last line.
  constructor({canvas, engine, settings, toasts, readout, status = () => ''}) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', {alpha: false});
    this.engine = engine;
    this.settings = settings;
    this.toasts = toasts;
    this.readout = readout;
    this.status = status;
    this.frame = 0;  // render calls since init
    this.times = {render: [], convert: [], draw: []};
    this.rate = new CallRate();  // the clock's calls, counted by their caller
    this.deviceWidth = Math.round(innerWidth * devicePixelRatio);
    this.deviceHeight = Math.round(innerHeight * devicePixelRatio);
  }

  wantedSize() {
    if (this.settings.fixedSize) return this.settings.fixedSize;
    return {width: Math.max(1, Math.min(MaxSide, this.deviceWidth)),
            height: Math.max(1, Math.min(MaxSide, this.deviceHeight))};
  }

  fillBackground() {
    if (this.settings.background === 'checker') this.engine.fillChecker();
    else this.engine.fillWord(0);
  }

  // A new buffer when the wanted size has changed: it starts from the
  // backdrop (black for trails), and the canvas takes the same size. A fixed
  // size the memory cannot hold gives way to the window's, with a note
  // saying why, as a size out of range does. True when the size changed.
  applySize() {
    let size = this.wantedSize();
    try {
      if (!this.engine.resize(size.width, size.height)) return false;
    } catch (e) {
      if (!(e instanceof FrameMemoryError) || this.settings.fixedSize === null) throw e;
      const {width, height} = this.settings.fixedSize;
      this.settings.fixedSize = null;
      this.toasts.note(`URL: ignored size=${width}x${height}: ${e.message}; the frame follows the window`,
                       10000);
      size = this.wantedSize();
      this.engine.resize(size.width, size.height);
    }
    this.canvas.width = size.width;
    this.canvas.height = size.height;
    document.body.classList.toggle('fixed-size', this.settings.fixedSize !== null);
    this.fillBackground();
    return true;
  }

  // Init with the settings' seed: frame 0 on a fresh backdrop.
  restart() {
    this.engine.init(this.settings.seed);
    this.frame = 0;
    this.applySize();
    this.fillBackground();
  }

  // One render call: the backdrop (unless trails), then the visual.
  renderOne() {
    if (!this.applySize() && this.settings.background !== 'trails') this.fillBackground();
    const t0 = performance.now();
    this.engine.render();
    record(this.times.render, performance.now() - t0);
    this.frame += 1;
  }

  // The frame onto the canvas.
  present() {
    const t0 = performance.now();
    const picture = this.engine.toImageData();
    const t1 = performance.now();
    this.context.putImageData(picture, 0, 0);
    const t2 = performance.now();
    record(this.times.convert, t1 - t0);
    record(this.times.draw, t2 - t1);
    this.showReadout();
  }

  get readoutShown() {
    return !this.readout.hidden;
  }

  set readoutShown(shown) {
    this.readout.hidden = !shown;
    this.showReadout();
  }

  showReadout() {
    if (!this.readoutShown) return;
    const ms = (list) => average(list).toFixed(2);
    this.readout.textContent =
        `frame ${this.frame} · ${this.engine.width}×${this.engine.height}\n` +
        `render ${ms(this.times.render)} ms · convert ${ms(this.times.convert)} ms · ` +
        `draw ${ms(this.times.draw)} ms\n${this.status()}`;
  }

  // Follows the window's size in device pixels; onResize() runs after each
  // change.
  watchSize(element, onResize) {
    const observer = new ResizeObserver((entries) => {
      const entry = entries[0];
      // The exact device-pixel box where the browser reports one; it must
      // agree with the CSS size times the ratio (an emulated ratio, as in
      // headless browsers, may leave it at CSS pixels), else that product is
      // used.
      const width = Math.round(entry.contentRect.width * devicePixelRatio);
      const height = Math.round(entry.contentRect.height * devicePixelRatio);
      const box = entry.devicePixelContentBoxSize?.[0];
      const exact = box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1;
      this.deviceWidth = exact ? box.inlineSize : width;
      this.deviceHeight = exact ? box.blockSize : height;
      onResize();
    });
    // Watching the device-pixel box also catches a change of devicePixelRatio
    // alone (zoom, a window moved to another screen).
    try {
      observer.observe(element, {box: 'device-pixel-content-box'});
    } catch {
      observer.observe(element);
    }
  }
}
