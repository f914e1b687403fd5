// SPDX-License-Identifier: MIT
// The web page in headless Chromium (the system's, driven by puppeteer-core),
// served from 127.0.0.1:
//   - every recorded frame scenario replayed in the page, each checked frame's
//     checksum worked out in WebAssembly from the words and in JavaScript
//     from the canvas's pixels;
//   - frames from the URL (1920x1080 on black, and the checker and trails
//     backdrops) compared with the native host program's PNGs of them;
//   - the keys (pause holds the frame, step advances one, init again, the
//     screenshot PNG equals the canvas, recording gives a WebM file);
//   - the canvas follows the viewport's size in device pixels;
//   - a clear message without WebAssembly;
//   - the page asks for nothing but its own files (it works offline).
// Also writes the README's screenshot of the page, and with --bench prints
// the page's frame time at 1920x1080.
//
//   node browser_test.mjs --site DIR --goldens JSON
//        --native SEED,FRAME,WxH,BACKGROUND,PNG [--native ...]
//        [--screenshot OUT.png] [--bench] [--only TEXT]
// BACKGROUND is the page's: black, checker or trails (the host's --keep).
// Chromium: $KM_CHROMIUM, else chromium (or chromium-browser, google-chrome)
// on PATH. Ends with "N passed, N failed"; exits 1 if any failed.
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';

import {PNG} from 'pngjs';
import puppeteer from 'puppeteer-core';

import {fnv1a64} from '../../web/checksum.js';
import {controlHint, Keys, rowLabel} from '../../web/keys.js';
import {serve} from '../../scripts/serve-web.mjs';

const args = parseArgs(process.argv.slice(2));
const goldens = JSON.parse(readFileSync(args.goldens, 'utf8'));

function parseArgs(list) {
  const out = {bench: false, screenshot: null, only: null, native: []};
  for (let i = 0; i < list.length; ++i) {
    const a = list[i];
    if (a === '--bench') {
      out.bench = true;
    } else if (a === '--native' && i + 1 < list.length) {
      const [seed, frame, size, background, png] = list[++i].split(',');
      if (!png) throw new Error(`--native wants SEED,FRAME,WxH,BACKGROUND,PNG, not ${list[i]}`);
      out.native.push({seed, frame: Number(frame), size, background, png});
    } else if (['--site', '--goldens', '--screenshot', '--only'].includes(a) && i + 1 < list.length) {
      out[a.slice(2)] = list[++i];
    } else {
      throw new Error(`unknown argument ${a}`);
    }
  }
  if (!out.site || !out.goldens) throw new Error('--site and --goldens are required');
  return out;
}

function findChromium() {
  if (process.env.KM_CHROMIUM) return process.env.KM_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium found: install it (scripts/deps.sh) or set KM_CHROMIUM to its path');
}

// --- A tiny runner ---

let passed = 0;
let failed = 0;
async function test(name, body) {
  if (args.only && !name.includes(args.only)) return;
  const started = Date.now();
  try {
    await body();
    passed += 1;
    console.log(`ok    ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    failed += 1;
    console.log(`FAIL  ${name}\n      ${String(e.stack ?? e).split('\n').join('\n      ')}`);
  }
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function equal(actual, expected, what) {
  if (actual !== expected) throw new Error(`${what}: got ${actual}, expected ${expected}`);
}

// --- The browser and the page ---

const userDir = mkdtempSync(path.join(tmpdir(), 'km-chromium-'));
const downloads = mkdtempSync(path.join(tmpdir(), 'km-downloads-'));
process.on('exit', () => {
  for (const dir of [userDir, downloads]) rmSync(dir, {recursive: true, force: true});
});
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               `--user-data-dir=${userDir}`];
if (process.getuid?.() === 0) flags.push('--no-sandbox');  // Chromium refuses root otherwise

const {server, url: base} = await serve(args.site);
const browser = await puppeteer.launch({executablePath: findChromium(), args: flags,
                                        headless: true});

// Every request any page made that was not for the page's own files.
const foreignRequests = [];
function watchRequests(page) {
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(base) && !url.startsWith('data:') && !url.startsWith('blob:')) {
      foreignRequests.push(url);
    }
  });
}

// Every uncaught error or rejection in any page.
const pageErrors = [];

const Viewport = {width: 800, height: 600, deviceScaleFactor: 1};
const isReady = () => window.kaleidomist?.ready === true;

// A page at `query`, once `until` holds in it (by default: the page is
// ready). before(page) runs before the page loads.
async function openPage(query, {viewport = Viewport, until = isReady, before = null} = {}) {
  const page = await browser.newPage();
  watchRequests(page);
  page.on('pageerror', (e) => {
    pageErrors.push(`${query}: ${e.message}`);
    console.log(`      page error: ${e.message}`);
  });
  page.on('console', (m) => {
    if (m.type() === 'error') console.log(`      page console: ${m.text()}`);
  });
  await page.setViewport(viewport);
  if (before) await before(page);
  await page.goto(`${base}${query}`);
  await page.waitForFunction(until, {timeout: 20000});
  return page;
}

const pageState = (page) => page.evaluate(() => ({
  frame: kaleidomist.view.frame,
  paused: kaleidomist.settings.paused,
  width: kaleidomist.view.canvas.width,
  height: kaleidomist.view.canvas.height,
  engineWidth: kaleidomist.engine.width,
  engineHeight: kaleidomist.engine.height,
  canvasHash: kaleidomist.canvasHash(),
  wasmHash: kaleidomist.engine.hash(true),
  search: location.search,
}));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function pngBytesAsRgba(file) {
  const png = PNG.sync.read(readFileSync(file));
  return {width: png.width, height: png.height, rgba: png.data};  // pngjs gives RGBA
}

// --- Tests ---

await test('every recorded frame scenario, in WebAssembly and on the canvas', async () => {
  const page = await openPage('?paused&size=64x64');
  for (const sc of goldens) {
    const result = await page.evaluate((sc) => {
      const {engine, view: {canvas}} = kaleidomist;
      engine.init(sc.seed);
      engine.paletteCursor = sc.paletteCursor;
      engine.resize(sc.width, sc.height, sc.pitch);
      canvas.width = sc.width;
      canvas.height = sc.height;
      const context = canvas.getContext('2d');
      const out = [];
      let next = 0;
      let calls = true;
      for (let frame = 1; frame <= sc.frames; ++frame) {
        engine.fillWord(sc.background);
        if (engine.render() !== 1) calls = false;
        if (next < sc.checks.length && sc.checks[next].frame === frame) {
          context.putImageData(engine.toImageData(), 0, 0);
          out.push({frame, words: engine.hash(false), canvasWasm: engine.hash(true),
                    canvasJs: kaleidomist.canvasHash()});
          next += 1;
        }
      }
      // Row padding is never written: the buffer was made zero and only the
      // drawable words are filled.
      const words = engine.words();
      let padding = true;
      for (let y = 0; y < sc.height; ++y) {
        for (let x = sc.width; x < sc.pitch; ++x) padding &&= words[y * sc.pitch + x] === 0;
      }
      return {out, calls, padding, cursor: engine.paletteCursor};
    }, sc);
    check(result.calls, `${sc.name}: a render call did not return 1`);
    check(result.padding, `${sc.name}: the row padding was written`);
    equal(result.cursor, sc.paletteCursorAfter, `${sc.name}: palette cursor after the run`);
    equal(result.out.length, sc.checks.length, `${sc.name}: checked frames`);
    sc.checks.forEach((c, i) => {
      const got = result.out[i];
      equal(got.words, c.hash, `${sc.name} frame ${c.frame}: checksum of the words`);
      equal(got.canvasJs, got.canvasWasm, `${sc.name} frame ${c.frame}: canvas checksum (JavaScript vs WebAssembly)`);
    });
  }
  await page.close();
});

for (const n of args.native) {
  const query = `?seed=${n.seed}&size=${n.size}&frame=${n.frame}&paused&bg=${n.background}`;
  await test(`${query} equals the native frame`, async () => {
    const page = await openPage(query);
    const s = await pageState(page);
    equal(`${s.width}x${s.height}`, n.size, 'canvas size');
    equal(s.frame, n.frame, 'frame shown');
    check(s.paused, 'the page is not paused');
    const native = pngBytesAsRgba(n.png);
    equal(`${native.width}x${native.height}`, n.size, 'native PNG size');
    const nativeHash = fnv1a64(native.rgba);
    if (s.canvasHash !== nativeHash) {
      const pixels = await page.evaluate(() => Array.from(kaleidomist.view.canvas.getContext('2d')
          .getImageData(0, 0, kaleidomist.view.canvas.width, kaleidomist.view.canvas.height).data));
      let differ = 0;
      for (let i = 0; i < pixels.length; ++i) if (pixels[i] !== native.rgba[i]) differ += 1;
      throw new Error(`canvas ${s.canvasHash} vs native ${nativeHash}: ${differ} bytes differ`);
    }
    equal(s.wasmHash, nativeHash, 'WebAssembly checksum of the frame vs native');
    await page.close();
  });
}

await test('keys: Space pauses and holds the frame, . steps one, R inits again, S saves the canvas', async () => {
  const seed = 4242;
  const page = await openPage(`?seed=${seed}&size=320x240`);
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.waitForFunction(() => kaleidomist.view.frame > 20);
  await page.keyboard.press('Space');
  const held = await pageState(page);
  check(held.paused, 'Space did not pause');
  check(/[?&]paused\b/.test(held.search) && held.search.includes(`frame=${held.frame}`),
        `the paused URL does not name the frame: ${held.search}`);
  await sleep(400);
  const later = await pageState(page);
  equal(later.frame, held.frame, 'frame while paused');
  equal(later.canvasHash, held.canvasHash, 'canvas while paused');

  await page.keyboard.press('.');
  const stepped = await pageState(page);
  equal(stepped.frame, held.frame + 1, 'frame after a step');
  check(stepped.canvasHash !== held.canvasHash, 'a step left the canvas as it was');
  // The same frame from a fresh page at that frame number.
  const fresh = await openPage(`?seed=${seed}&size=320x240&frame=${stepped.frame}&paused`);
  equal((await pageState(fresh)).canvasHash, stepped.canvasHash, 'stepped frame vs the same frame from the URL');

  await page.keyboard.press('r');
  const restarted = await pageState(page);
  equal(restarted.frame, 0, 'frame after init again');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
  const three = await pageState(page);
  await fresh.goto(`${base}?seed=${seed}&size=320x240&frame=3&paused`);
  await fresh.waitForFunction(() => window.kaleidomist?.ready === true);
  equal(three.canvasHash, (await pageState(fresh)).canvasHash, 'frame 3 after init again vs frame 3 of a fresh page');
  await fresh.close();

  await page.keyboard.press('s');
  const name = `kaleidomist-${seed}-3.png`;
  const file = path.join(downloads, name);
  for (let i = 0; i < 100 && !existsSync(file); ++i) await sleep(50);
  check(existsSync(file), `no download ${name}; the folder holds ${readdirSync(downloads).join(', ')}`);
  await sleep(100);  // the file is renamed into place once complete
  const shot = pngBytesAsRgba(file);
  equal(`${shot.width}x${shot.height}`, '320x240', 'screenshot size');
  equal(fnv1a64(shot.rgba), three.canvasHash, 'screenshot PNG vs canvas');

  await page.keyboard.press('Space');
  await page.waitForFunction((f) => kaleidomist.view.frame > f + 5, {timeout: 5000}, three.frame);
  check(!(await pageState(page)).paused, 'Space did not resume');
  await page.close();
});

// What the page shows of its state: the settings, the frame, the seek and
// the toasts' lines.
const shown = (page) => page.evaluate(() => ({
  frame: kaleidomist.view.frame,
  paused: kaleidomist.settings.paused,
  seed: kaleidomist.settings.seed,
  background: kaleidomist.settings.background,
  speed: kaleidomist.settings.speed,
  seeking: kaleidomist.seek.active,
  toasts: kaleidomist.toasts.texts,
  rateLine: document.getElementById('readout').textContent.split('\n')[2],
  search: location.search,
  canvas: `${kaleidomist.view.canvas.width}x${kaleidomist.view.canvas.height}`,
}));

const FarSeek = '?seed=3&frame=9999999';
const stoppedAt = (toasts) => {
  const line = toasts.find((t) => t.startsWith('Stopped at frame'));
  const m = line && /^Stopped at frame ([\d,]+) of 9,999,999$/.exec(line);
  return m ? Number(m[1].replaceAll(',', '')) : null;
};

// Each control, used during a seek to a far frame: whether it stops the seek
// (all but the speed do), and what it must have done then, given the frame
// the seek got to.
const seekControls = [
  {control: 'the Pause button', act: (p) => p.click('#pause'),
   then: (s, got) => s.paused && s.frame === got && s.search === `?seed=3&size=800x600&frame=${got}&paused`},
  {control: 'Space', act: (p) => p.keyboard.press('Space'), then: (s, got) => s.paused && s.frame === got},
  {control: 'the Step button', act: (p) => p.click('#step'), then: (s, got) => s.paused && s.frame === got + 1},
  {control: 'Init again', act: (p) => p.click('#restart'), then: (s, got) => !s.paused && s.frame < got},
  {control: 'R', act: (p) => p.keyboard.press('r'), then: (s, got) => !s.paused && s.frame < got},
  {control: 'New', act: (p) => p.click('#newseed'), then: (s, got) => s.seed !== 3 && s.frame < got},
  {control: 'a seed typed in', act: async (p) => {
    await p.click('#seed', {clickCount: 3});
    await p.keyboard.type('77');
    await p.keyboard.press('Enter');
  }, then: (s, got) => s.seed === 77 && s.frame < got},
  {control: 'the background menu', act: (p) => p.select('#background', 'checker'),
   then: (s, got) => s.background === 'checker' && !s.paused && s.frame >= got},
  {control: 'S', act: (p) => p.keyboard.press('s'), then: (s, got) => s.frame >= got},
  {control: 'the speed menu', stays: true, act: (p) => p.select('#speed', '2'), then: (s) => s.speed === 2},
];

await test(`a seek to a far frame (${FarSeek}) stops at any control but the speed, saying where`, async () => {
  for (const row of seekControls) {
    const page = await openPage(FarSeek, {until: () => window.kaleidomist?.seek?.active && kaleidomist.view.frame > 1000});
    const before = await shown(page);
    check(before.search.includes('frame=9999999'), `on the way, the address ${before.search} lost the frame it goes to`);
    await row.act(page);
    const s = await shown(page);
    const got = stoppedAt(s.toasts);
    if (row.stays) {
      check(s.seeking && got === null, `${row.control} stopped the seek: ${s.toasts.join(' | ')}`);
      check(s.toasts.some((t) => t.startsWith('Drawing frame')), `${row.control}: the progress went away`);
    } else {
      check(!s.seeking, `${row.control} did not stop the seek`);
      check(got !== null && got > 1000, `${row.control}: no "Stopped at frame N of 9,999,999" in ${s.toasts.join(' | ')}`);
      check(!s.toasts.some((t) => t.startsWith('Drawing frame')), `${row.control}: the progress stayed`);
      await page.waitForFunction(isReady, {timeout: 5000});
    }
    check(row.then(await shown(page), got), `${row.control}: not done: ${JSON.stringify(await shown(page))}, stopped at ${got}`);
    await page.close();
  }
});

await test('the progress of a seek goes away on arrival', async () => {
  // Every text the toasts held, from the start.
  const logToasts = (page) => page.evaluateOnNewDocument(() => {
    window.toastLog = [];
    document.addEventListener('DOMContentLoaded', () => {
      const toast = document.getElementById('toast');
      new MutationObserver(() => toastLog.push(toast.textContent))
          .observe(toast, {childList: true, subtree: true, characterData: true});
    });
  });
  const page = await openPage('?seed=3&frame=8000&paused', {before: logToasts});
  const log = await page.evaluate(() => toastLog);
  check(log.some((t) => /^Drawing frame [\d,]+ of 8,000, about .* to go/.test(t)),
        `no progress was shown on the way: ${log.join(' | ')}`);
  const s = await shown(page);
  equal(s.frame, 8000, 'frame after the seek');
  equal(s.toasts.join(' | '), '', 'toasts on arrival');
  await page.close();
});

// Sizes in the address: those the page cannot draw give way to the window's
// (800x600), with a note saying why.
const addressSizes = [
  {size: '16384x16384', canvas: '800x600', note: /^URL: ignored size=16384x16384: .*2,048 MiB.*more memory than/},
  {size: '16384x1', canvas: '16384x1', note: null},
  {size: '0x5', canvas: '800x600', note: /^URL: ignored size=0x5$/},
  {size: '16385x10', canvas: '800x600', note: /^URL: ignored size=16385x10$/},
];

await test('a size the page cannot draw gives way to the window\'s, saying why', async () => {
  for (const row of addressSizes) {
    const page = await openPage(`?seed=3&frame=5&paused&size=${row.size}`);
    const s = await shown(page);
    equal(s.canvas, row.canvas, `size=${row.size}: canvas`);
    check(await page.$eval('#error', (e) => e.hidden), `size=${row.size}: the page failed`);
    if (row.note) {
      check(s.toasts.some((t) => row.note.test(t)), `size=${row.size}: no note ${row.note} in ${s.toasts.join(' | ')}`);
    } else {
      equal(s.toasts.join(' | '), '', `size=${row.size}: notes`);
    }
    check(s.search.includes(`size=${row.canvas}&`), `size=${row.size}: the address ${s.search} does not name the size drawn`);
    await page.close();
  }
});

await test('the readout gives no rate before the clock has run a full second, nor counts a seek', async () => {
  for (const query of ['?seed=5', '?seed=5&frame=3000']) {
    const page = await openPage(query);
    equal((await shown(page)).rateLine, '— render calls/s', `${query}: the rate at the start`);
    await page.waitForFunction(() => /^\d+ render calls\/s$/.test(
        document.getElementById('readout').textContent.split('\n')[2]), {timeout: 5000});
    const rate = Number((await shown(page)).rateLine.split(' ')[0]);
    check(rate >= 1 && rate <= 65, `${query}: ${rate} render calls/s after the first second`);
    await page.close();
  }
});

// Puppeteer's name for a key of the table.
const pressName = (key) => (key === ' ' ? 'Space' : key);

await test('the help lists the key table, and each key and button runs its row\'s action', async () => {
  const page = await openPage('?seed=8&size=320x240&paused');
  await page.keyboard.press('?');
  const listed = await page.$$eval('#help-keys dt', (dts) => dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
  equal(JSON.stringify(listed), JSON.stringify(Keys.map((row) => [rowLabel(row), row.help])), 'the help panel');
  await page.keyboard.press('Escape');
  check(await page.$eval('#help', (e) => e.hidden), 'Escape left the help open');

  for (const id of new Set(Keys.map((row) => row.control).filter(Boolean))) {
    const title = await page.$eval(`#${id}`, (e) => e.title);
    check(title.endsWith(`(${controlHint(id)})`), `#${id}'s tooltip "${title}" does not name its keys`);
  }

  // Each action replaced by one that says it ran.
  await page.evaluate(() => {
    window.ran = [];
    for (const {action} of kaleidomist.keys) kaleidomist.controls[action] = () => ran.push(action);
  });
  const ran = () => page.evaluate(() => ran.splice(0).join(' '));
  for (const row of Keys) {
    for (const key of row.keys) {
      await page.keyboard.press(pressName(key));
      equal(await ran(), row.action, `key ${JSON.stringify(key)}`);
    }
    const button = row.control && await page.$eval(`#${row.control}`, (e) => e instanceof HTMLButtonElement);
    if (button) {
      await page.$eval(`#${row.control}`, (e) => e.click());
      equal(await ran(), row.action, `button #${row.control}`);
    }
  }
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyR');
  await page.keyboard.up('Shift');
  equal(await ran(), 'initAgain', 'Shift+R');
  await page.keyboard.down('Control');
  await page.keyboard.press('r');
  await page.keyboard.up('Control');
  equal(await ran(), '', 'Ctrl+R');
  await page.focus('#seed');
  await page.keyboard.press('r');
  equal(await ran(), '', 'R typed into the seed');
  await page.close();
});

await test('V records the canvas to a WebM file', async () => {
  const page = await openPage('?seed=7&size=320x240');
  const supported = await page.evaluate(() => !document.getElementById('record').disabled);
  check(supported, 'this Chromium offers no WebM recording');
  await page.keyboard.press('v');
  await sleep(1200);
  await page.keyboard.press('v');
  await page.waitForFunction(() => kaleidomist.controls.lastRecording !== null, {timeout: 10000});
  const head = await page.evaluate(async () => {
    const bytes = new Uint8Array(await kaleidomist.controls.lastRecording.arrayBuffer());
    return {size: bytes.length, magic: Array.from(bytes.slice(0, 4))};
  });
  check(head.size > 1000, `the recording holds only ${head.size} bytes`);
  equal(head.magic.map((b) => b.toString(16)).join(' '), '1a 45 df a3', 'WebM (EBML) signature');
  await page.close();
});

await test('the canvas follows the viewport, in device pixels, from the next frame', async () => {
  const page = await openPage('?seed=99');
  let s = await pageState(page);
  equal(`${s.width}x${s.height}`, '800x600', 'canvas at 800x600');
  await page.setViewport({width: 640, height: 360, deviceScaleFactor: 1});
  await page.waitForFunction(() => kaleidomist.view.canvas.width === 640, {timeout: 5000});
  const at = (await pageState(page)).frame;
  await page.waitForFunction((f) => kaleidomist.view.frame > f, {timeout: 5000}, at);
  s = await pageState(page);
  equal(`${s.engineWidth}x${s.engineHeight}`, '640x360', 'frame buffer after the resize');
  equal(`${s.width}x${s.height}`, '640x360', 'canvas after the resize');
  await page.setViewport({width: 400, height: 300, deviceScaleFactor: 2});
  await page.waitForFunction(() => kaleidomist.view.canvas.width === 800, {timeout: 5000});
  s = await pageState(page);
  equal(`${s.width}x${s.height}`, '800x600', 'canvas at 400x300 CSS pixels, 2 device pixels each');
  await page.close();
});

await test('without WebAssembly the page says so', async () => {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete globalThis.WebAssembly; });
  await page.goto(`${base}?seed=1`);
  await page.waitForSelector('#error:not([hidden])', {timeout: 5000});
  const text = await page.$eval('#error', (e) => e.textContent);
  check(/WebAssembly/.test(text), `the message does not name WebAssembly: ${text}`);
  await page.close();
});

await test('the page asks for nothing but its own files', async () => {
  equal(foreignRequests.join(' '), '', 'requests beyond the page');
});

if (args.screenshot) {
  await test(`screenshot of the page into ${args.screenshot}`, async () => {
    const page = await openPage('?seed=1766400000&frame=75&paused&bg=trails',
                                {viewport: {width: 880, height: 495, deviceScaleFactor: 1}});
    await page.screenshot({path: args.screenshot, type: 'png'});
    await page.close();
  });
}

await test('no page raised an error', async () => {
  equal(pageErrors.join(' | '), '', 'page errors');
});

if (args.bench) {
  // performance.now() is coarse in a browser (0.1 ms in headless Chromium),
  // so each figure is the median of 21 batches, each timing 40 calls.
  const page = await openPage('?seed=1766400000&size=1920x1080&paused');
  const figures = await page.evaluate(() => {
    const {engine, view: {canvas}} = kaleidomist;
    const context = canvas.getContext('2d');
    const time = (body) => {
      const means = [];
      for (let b = 0; b < 21; ++b) {
        const t0 = performance.now();
        for (let i = 0; i < 40; ++i) body(i);
        means.push((performance.now() - t0) / 40);
      }
      return means.sort((x, y) => x - y)[10];
    };
    // Steady state, and time for the browser to replace its first quick
    // compilation of the module with the optimised one.
    engine.init(1766400000);
    for (let i = 0; i < 2000; ++i) {
      engine.fillWord(0);
      engine.render();
    }
    // The render call alone, each onto the frame before (as with trails):
    // a disc costs the same whatever lies under it.
    const fill = time(() => engine.fillWord(0));
    const render = time(() => engine.render());
    const convert = time(() => engine.toImageData());
    const picture = engine.toImageData();
    const draw = time(() => {
      context.putImageData(picture, 0, 0);
      context.getImageData(0, 0, 1, 1);  // waits for the drawing to land
    });
    // The same conversion in JavaScript: a typed-array view and one pass.
    const words = engine.words();
    const rgba = new Uint32Array(words.length);
    const convertJs = time(() => {
      for (let k = 0; k < words.length; ++k) {
        const v = words[k];
        rgba[k] = 0xFF000000 | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >>> 16) & 0xFF);
      }
    });
    return {render, convert, draw, convertJs, fill};
  });
  const ms = (x) => x.toFixed(3);
  console.log(`bench 1920x1080, ms a frame (median of 21 batches of 40): render call ${ms(figures.render)}, ` +
              `RGBA conversion ${ms(figures.convert)} (in JavaScript ${ms(figures.convertJs)}), ` +
              `putImageData ${ms(figures.draw)}, backdrop fill ${ms(figures.fill)}`);
  await page.close();
}

await browser.close();
server.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
