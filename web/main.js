// SPDX-License-Identifier: MIT
// The page: the fountain in a canvas that fills the window, 60 render calls a
// second whatever the display's refresh, and the controls of the host
// program's play window. This module starts the parts and runs the clock:
//   address.js   the settings a link carries
//   view.js      the frame buffer, the canvas and the readout
//   seek.js      the way to a far frame, in slices a control can stop
//   controls.js  the actions, run by the keys (keys.js) and the buttons
//   toast.js     short messages
import {readAddress} from './address.js';
import {fnv1a64} from './checksum.js';
import {FrameClock} from './clock.js';
import {loadEngine} from './engine.js';
import {Controls} from './controls.js';
import {Keys} from './keys.js';
import {Seek} from './seek.js';
import {Toasts} from './toast.js';
import {View} from './view.js';

const $ = (id) => document.getElementById(id);

let failed = false;
function fail(message) {
  failed = true;
  $('error-text').textContent = message;
  $('error').hidden = false;
  document.body.classList.add('failed');
}

// For tests and the curious: the page's parts, from the console.
const api = {
  engine: null,
  settings: null,
  view: null,
  seek: null,
  controls: null,
  toasts: null,
  keys: Keys,
  canvasHash() {
    const {canvas, context} = api.view;
    return fnv1a64(context.getImageData(0, 0, canvas.width, canvas.height).data);
  },
  ready: false,
};
window.kaleidomist = api;

// The smallest module using a SIMD instruction (i8x16.splat, i8x16.popcnt).
const SimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                  10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

async function main() {
  if (typeof WebAssembly !== 'object') return;  // the page's first script has said why
  if (!WebAssembly.validate(SimdProbe)) {
    fail('This browser runs WebAssembly but not its SIMD instructions, which the page uses. ' +
         'Chrome or Edge 91, Firefox 89, Safari 16.4 or any later version has them.');
    return;
  }
  const {settings, warnings} = readAddress(location.search);
  const toasts = new Toasts($('toast'));
  if (warnings.length > 0) toasts.note(`URL: ${warnings.join('; ')}`, 10000);
  let engine;
  try {
    engine = await loadEngine();
  } catch (e) {
    fail(`The visual could not be started: ${e.message ?? e}`);
    return;
  }

  const clock = new FrameClock(settings.speed);
  let seek = null;
  const view = new View({
    canvas: $('view'), engine, settings, toasts, readout: $('readout'),
    status: () => {
      if (seek.active) return `on the way to frame ${seek.current.target}`;
      if (settings.paused) return 'paused';
      const rate = view.rate.perSecond(performance.now());
      return rate === null ? '— render calls/s' : `${rate} render calls/s`;
    },
  });
  seek = new Seek({
    draw: () => view.renderOne(),
    show: () => view.present(),
    progress: (p) => controls.showProgress(p),
  });
  const controls = new Controls({settings, view, clock, seek, toasts, fail});
  Object.assign(api, {engine, settings, view, seek, controls, toasts});

  view.watchSize($('stage'), () => {
    // A paused view shows the new size at once, from the frame it showed. A
    // seek under way takes the new size from its next render call, which is
    // enough unless the frames pile up (trails): then it starts again.
    if (!settings.paused || settings.fixedSize || failed) return;
    const {width, height} = view.wantedSize();
    if (width === engine.width && height === engine.height) return;
    if (!seek.active) controls.goTo(view.frame);
    else if (settings.background === 'trails') controls.goTo(seek.current.target);
  });
  await new Promise((resolve) => requestAnimationFrame(resolve));  // the first size reading
  controls.wire();
  const arrival = controls.goTo(settings.startFrame);
  controls.setPaused(settings.paused);  // the button and the address (once there)
  await arrival;
  await seek.done();
  if (failed) return;
  document.body.classList.add('running');
  api.ready = true;

  // The clock: a steady rate of render calls whatever the refresh.
  const tick = (now) => {
    if (failed) return;
    if (!settings.paused && !seek.active) {
      try {
        const calls = clock.due(now);
        for (let i = 0; i < calls; ++i) {
          view.renderOne();
          view.rate.add(performance.now());
        }
        if (calls > 0) view.present();
      } catch (e) {
        fail(e.message);  // a frame the memory cannot hold: say so and stop
        return;
      }
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

main();
