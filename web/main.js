// SPDX-License-Identifier: MIT
// The page: the fountain in a canvas that fills the window, 60 render calls a
// second whatever the display's refresh, and the controls of the host
// program's play window.
//
// URL parameters (every one optional) make any state reproducible:
//   seed=N        the clock reading the scene starts from (default: now)
//   size=WxH      a fixed frame size instead of the window's
//   frame=K       start at frame K (K render calls after init)
//   paused        start paused
//   bg=NAME       black, checker or trails
//   speed=X       render calls at X times 60 a second
import {fnv1a64} from './checksum.js';
import {CallsPerSecond, FrameClock} from './clock.js';
import {Backgrounds, loadEngine, MaxSide} from './engine.js';
import {CanvasRecorder, recordingSupported} from './recorder.js';

const Speeds = [0.25, 0.5, 1, 2, 4];
const ReadoutFrames = 30;

const $ = (id) => document.getElementById(id);
const canvas = $('view');
const context = canvas.getContext('2d', {alpha: false});

function fail(message) {
  $('error-text').textContent = message;
  $('error').hidden = false;
  document.body.classList.add('failed');
}

// --- State and the URL ---

function parseSeed(text) {
  if (!/^\d{1,10}$/.test(text)) return null;
  const n = Number(text);
  return n <= 0xFFFFFFFF ? n : null;
}

function parseSize(text) {
  const m = /^(\d{1,5})x(\d{1,5})$/.exec(text);
  if (!m) return null;
  const w = Number(m[1]);
  const h = Number(m[2]);
  return w >= 1 && h >= 1 && w <= MaxSide && h <= MaxSide ? {width: w, height: h} : null;
}

const params = new URLSearchParams(location.search);
const warnings = [];
function param(name, parse, fallback) {
  if (!params.has(name)) return fallback;
  const value = parse(params.get(name));
  if (value === null || value === undefined) {
    warnings.push(`ignored ${name}=${params.get(name)}`);
    return fallback;
  }
  return value;
}

const state = {
  seed: param('seed', parseSeed, Math.floor(Date.now() / 1000) >>> 0),
  fixedSize: param('size', parseSize, null),
  startFrame: param('frame', (t) => (/^\d{1,7}$/.test(t) ? Number(t) : null), 0),
  paused: params.has('paused'),
  background: param('bg', (t) => (Backgrounds.includes(t) ? t : null), 'black'),
  speed: param('speed', (t) => (Speeds.includes(Number(t)) ? Number(t) : null), 1),
  frame: 0,  // render calls since init
  seeking: false,  // drawing the way to a frame
  readout: true,
  recorder: null,
};

function writeUrl() {
  const p = new URLSearchParams();
  p.set('seed', String(state.seed));
  // A paused frame is linked exactly: its number and the size it was drawn at.
  const size = state.fixedSize ?? (state.paused ? {width: engine.width, height: engine.height} : null);
  if (size) p.set('size', `${size.width}x${size.height}`);
  if (state.paused) p.set('frame', String(state.frame));
  if (state.background !== 'black') p.set('bg', state.background);
  if (state.speed !== 1) p.set('speed', String(state.speed));
  let query = p.toString();
  if (state.paused) query += '&paused';
  history.replaceState(null, '', `${location.pathname}?${query}`);
}

// --- Frames ---

let engine = null;
const times = {render: [], convert: [], draw: [], stamps: []};

function record(list, ms) {
  list.push(ms);
  if (list.length > ReadoutFrames) list.shift();
}

function average(list) {
  return list.length === 0 ? 0 : list.reduce((a, b) => a + b, 0) / list.length;
}

function wantedSize() {
  if (state.fixedSize) return state.fixedSize;
  return {width: Math.max(1, Math.min(MaxSide, deviceWidth)),
          height: Math.max(1, Math.min(MaxSide, deviceHeight))};
}

function fillBackground() {
  if (state.background === 'checker') engine.fillChecker();
  else engine.fillWord(0);
}

// A new buffer when the wanted size has changed: it starts from the backdrop
// (black for trails), and the canvas takes the same size.
function applySize() {
  const {width, height} = wantedSize();
  if (!engine.resize(width, height)) return false;
  canvas.width = width;
  canvas.height = height;
  document.body.classList.toggle('fixed-size', state.fixedSize !== null);
  fillBackground();
  return true;
}

// One render call: the backdrop (unless trails), then the visual.
function renderOne() {
  if (!applySize() && state.background !== 'trails') fillBackground();
  const t0 = performance.now();
  engine.render();
  const t1 = performance.now();
  record(times.render, t1 - t0);
  times.stamps.push(t1);
  while (times.stamps.length > 0 && t1 - times.stamps[0] >= 1000) times.stamps.shift();
  state.frame += 1;
}

function present() {
  const t0 = performance.now();
  const picture = engine.toImageData();
  const t1 = performance.now();
  context.putImageData(picture, 0, 0);
  const t2 = performance.now();
  record(times.convert, t1 - t0);
  record(times.draw, t2 - t1);
  showReadout();
}

let seekGeneration = 0;
let currentSeek = Promise.resolve();
const SeekSliceMs = 40;

// Init again; cancels any seek under way.
function restart() {
  seekGeneration += 1;
  state.seeking = false;
  engine.init(state.seed);
  state.frame = 0;
  times.stamps.length = 0;
  applySize();
  fillBackground();
}

// Frame K of the current seed, drawn from init on; resolves once the view
// shows it. A far frame is drawn in slices, the view showing the way there,
// so the page stays responsive; a newer seek cancels an older one, and the
// controls wait meanwhile.
function goToFrame(k) {
  restart();
  const generation = seekGeneration;
  state.seeking = true;
  currentSeek = (async () => {
    let sliceStart = performance.now();
    const started = sliceStart;
    for (let i = 0; i < k; ++i) {
      renderOne();
      if ((i & 31) === 31 && performance.now() - sliceStart > SeekSliceMs) {
        present();
        if (performance.now() - started > 300) toast(`Drawing frame ${i + 1} of ${k}`);
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (generation !== seekGeneration) return;
        sliceStart = performance.now();
      }
    }
    present();
    state.seeking = false;
  })();
  return currentSeek;
}

// Waits for the newest seek, however many have replaced one another.
async function seekDone() {
  while (state.seeking) await currentSeek;
}

// --- The clock: a steady rate of render calls whatever the refresh ---

const clock = new FrameClock(state.speed);

function tick(now) {
  if (state.paused || state.seeking || engine === null) {
    requestAnimationFrame(tick);
    return;
  }
  try {
    const calls = clock.due(now);
    for (let i = 0; i < calls; ++i) renderOne();
    if (calls > 0) present();
  } catch (e) {
    fail(e.message);  // a frame the memory cannot hold: say so and stop
    return;
  }
  requestAnimationFrame(tick);
}

// --- Controls ---

function setPaused(paused) {
  state.paused = paused;
  if (!paused) clock.restart(performance.now());
  $('pause').textContent = paused ? 'Resume' : 'Pause';
  $('pause').setAttribute('aria-pressed', String(paused));
  document.body.classList.toggle('paused', paused);
  writeUrl();
  showReadout();
}

function step() {
  if (!state.paused) setPaused(true);
  renderOne();
  present();
  writeUrl();
}

function initAgain() {
  restart();
  present();
  clock.restart(performance.now());
  writeUrl();
}

function setSeed(seed) {
  state.seed = seed;
  $('seed').value = String(seed);
  initAgain();
}

function setBackground(name) {
  state.background = name;
  $('background').value = name;
  // A paused view shows its frame drawn again onto the new backdrop; a
  // running one takes it from the next frame on (trails from black).
  if (state.paused) goToFrame(state.frame).then(writeUrl);
  else fillBackground();
  writeUrl();
}

function setSpeed(speed) {
  state.speed = speed;
  $('speed').value = String(speed);
  clock.setSpeed(speed, performance.now());
  writeUrl();
}

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function toast(text) {
  const t = $('toast');
  t.textContent = text;
  t.hidden = false;
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => { t.hidden = true; }, 2500);
}

// The canvas as a PNG named as play names its screenshots.
function screenshot() {
  const name = `kaleidomist-${state.seed}-${state.frame}.png`;
  canvas.toBlob((blob) => {
    if (!blob) {
      toast('The screenshot could not be made');
      return;
    }
    api.lastScreenshot = blob;
    download(blob, name);
    toast(`Saved ${name}`);
  }, 'image/png');
}

function toggleRecording() {
  if (state.recorder) {
    state.recorder.stop();
    return;
  }
  if (!recordingSupported()) {
    toast('This browser cannot record the canvas to WebM');
    return;
  }
  const name = `kaleidomist-${state.seed}-${state.frame}.webm`;
  state.recorder = new CanvasRecorder(canvas, CallsPerSecond, (blob) => {
    state.recorder = null;
    api.lastRecording = blob;
    $('record').textContent = 'Record';
    $('record').classList.remove('recording');
    download(blob, name);
    toast(`Saved ${name} (${(blob.size / 1e6).toFixed(1)} MB)`);
  });
  $('record').textContent = 'Stop';
  $('record').classList.add('recording');
  toast('Recording: press V or Stop to save the video');
}

function toggleReadout() {
  state.readout = !state.readout;
  $('readout').hidden = !state.readout;
  showReadout();
}

function showReadout() {
  if (!state.readout || engine === null) return;
  const fmt = (ms) => ms.toFixed(2);
  const rate = state.paused ? 'paused' : `${times.stamps.length} render calls/s`;
  $('readout').textContent =
      `frame ${state.frame} · ${engine.width}×${engine.height}\n` +
      `render ${fmt(average(times.render))} ms · convert ${fmt(average(times.convert))} ms · ` +
      `draw ${fmt(average(times.draw))} ms\n` +
      `${rate}`;
}

const keys = {
  ' ': () => setPaused(!state.paused),
  'r': initAgain,
  's': screenshot,
  'f': toggleReadout,
  '.': step,
  'ArrowRight': step,
  'n': () => setSeed(Math.floor(Math.random() * 0x100000000) >>> 0),
  'b': () => setBackground(Backgrounds[(Backgrounds.indexOf(state.background) + 1) % Backgrounds.length]),
  '+': () => setSpeed(Speeds[Math.min(Speeds.length - 1, Speeds.indexOf(state.speed) + 1)]),
  '=': () => setSpeed(Speeds[Math.min(Speeds.length - 1, Speeds.indexOf(state.speed) + 1)]),
  '-': () => setSpeed(Speeds[Math.max(0, Speeds.indexOf(state.speed) - 1)]),
  'v': toggleRecording,
  'h': () => document.body.classList.toggle('bare'),
  '?': () => { $('help').hidden = !$('help').hidden; },
};

function onKey(e) {
  if (e.key === 'Escape' && !$('help').hidden) {
    $('help').hidden = true;
    return;
  }
  if (e.ctrlKey || e.metaKey || e.altKey || engine === null || state.seeking) return;
  if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) {
    if (e.key === 'Escape') e.target.blur();
    return;
  }
  const action = keys[e.key.length === 1 ? e.key.toLowerCase() : e.key];
  if (!action) return;
  e.preventDefault();
  action();
}

function wireControls() {
  // The controls wait while the page draws its way to a frame.
  const on = (id, action) => $(id).addEventListener('click', () => {
    if (engine !== null && !state.seeking) action();
  });
  on('pause', () => setPaused(!state.paused));
  on('step', step);
  on('restart', initAgain);
  on('newseed', keys.n);
  on('shot', screenshot);
  on('record', toggleRecording);
  $('help-button').addEventListener('click', keys['?']);
  $('help-close').addEventListener('click', keys['?']);
  const seed = $('seed');
  seed.value = String(state.seed);
  seed.addEventListener('change', () => {
    const value = parseSeed(seed.value.trim());
    if (value === null) {
      seed.setCustomValidity('a whole number from 0 to 4294967295');
      seed.reportValidity();
      return;
    }
    seed.setCustomValidity('');
    setSeed(value);
  });
  const bg = $('background');
  bg.value = state.background;
  bg.addEventListener('change', () => setBackground(bg.value));
  const speed = $('speed');
  for (const s of Speeds) speed.add(new Option(`${s}×`, String(s)));
  speed.value = String(state.speed);
  speed.addEventListener('change', () => setSpeed(Number(speed.value)));
  if (!recordingSupported()) {
    $('record').disabled = true;
    $('record').title = 'This browser cannot record a canvas to WebM';
  }
  document.addEventListener('keydown', onKey);
  // Space is the pause key even on a focused button, which would otherwise
  // also be clicked when the key comes up.
  document.addEventListener('keyup', (e) => {
    if (e.key === ' ' && e.target instanceof HTMLButtonElement) e.preventDefault();
  });
}

// --- The canvas follows the window in device pixels ---

let deviceWidth = Math.round(innerWidth * devicePixelRatio);
let deviceHeight = Math.round(innerHeight * devicePixelRatio);

function watchSize() {
  const observer = new ResizeObserver((entries) => {
    const entry = entries[0];
    // The exact device-pixel box where the browser reports one; it must agree
    // with the CSS size times the ratio (an emulated ratio, as in headless
    // browsers, may leave it at CSS pixels), else that product is used.
    const width = Math.round(entry.contentRect.width * devicePixelRatio);
    const height = Math.round(entry.contentRect.height * devicePixelRatio);
    const box = entry.devicePixelContentBoxSize?.[0];
    const exact = box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1;
    deviceWidth = exact ? box.inlineSize : width;
    deviceHeight = exact ? box.blockSize : height;
    // A paused view shows the new size at once, from the frame it showed.
    if (state.paused && !state.fixedSize && engine !== null && api.ready) {
      goToFrame(state.frame).then(writeUrl);
    }
  });
  // Watching the device-pixel box also catches a change of devicePixelRatio
  // alone (zoom, a window moved to another screen).
  try {
    observer.observe($('stage'), {box: 'device-pixel-content-box'});
  } catch {
    observer.observe($('stage'));
  }
}

// --- For tests and the curious: the page's parts, from the console ---

const api = {
  get engine() { return engine; },
  state,
  times,
  canvas,
  present,
  goToFrame,
  seekDone,
  canvasHash() {
    return fnv1a64(context.getImageData(0, 0, canvas.width, canvas.height).data);
  },
  lastScreenshot: null,
  lastRecording: null,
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
  wireControls();
  watchSize();
  if (warnings.length > 0) toast(`URL: ${warnings.join('; ')}`);
  try {
    engine = await loadEngine();
  } catch (e) {
    fail(`The visual could not be started: ${e.message ?? e}`);
    return;
  }
  await new Promise((resolve) => requestAnimationFrame(resolve));  // the first size reading
  try {
    await goToFrame(state.startFrame);
    await seekDone();
  } catch (e) {
    fail(e.message);
    return;
  }
  setPaused(state.paused);
  document.body.classList.add('running');
  api.ready = true;
  requestAnimationFrame(tick);
}

main();
