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

async function openPage(query, viewport = {width: 800, height: 600, deviceScaleFactor: 1}) {
  const page = await browser.newPage();
  watchRequests(page);
  page.on('pageerror', (e) => console.log(`      page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') console.log(`      page console: ${m.text()}`);
  });
  await page.setViewport(viewport);
  await page.goto(`${base}${query}`);
  await page.waitForFunction(() => window.kaleidomist?.ready === true, {timeout: 20000});
  return page;
}

const pageState = (page) => page.evaluate(() => ({
  frame: kaleidomist.state.frame,
  paused: kaleidomist.state.paused,
  width: kaleidomist.canvas.width,
  height: kaleidomist.canvas.height,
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
      const {engine, canvas} = kaleidomist;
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
      const pixels = await page.evaluate(() => Array.from(kaleidomist.canvas.getContext('2d')
          .getImageData(0, 0, kaleidomist.canvas.width, kaleidomist.canvas.height).data));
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
  await page.waitForFunction(() => kaleidomist.state.frame > 20);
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
  await page.waitForFunction((f) => kaleidomist.state.frame > f + 5, {timeout: 5000}, three.frame);
  check(!(await pageState(page)).paused, 'Space did not resume');
  await page.close();
});

await test('V records the canvas to a WebM file', async () => {
  const page = await openPage('?seed=7&size=320x240');
  const supported = await page.evaluate(() => !document.getElementById('record').disabled);
  check(supported, 'this Chromium offers no WebM recording');
  await page.keyboard.press('v');
  await sleep(1200);
  await page.keyboard.press('v');
  await page.waitForFunction(() => kaleidomist.lastRecording !== null, {timeout: 10000});
  const head = await page.evaluate(async () => {
    const bytes = new Uint8Array(await kaleidomist.lastRecording.arrayBuffer());
    return {size: bytes.length, magic: Array.from(bytes.slice(0, 4))};
  });
  check(head.size > 1000, `the recording holds only ${head.size} bytes`);
  equal(head.magic.map((b) => b.toString(16)).join(' '), '1a 45 df a3', 'WebM (EBML) signature');
  await page.close();
});

await test('the canvas follows the viewport, in device pixels, from the next frame', async () => {
  const page = await openPage('?seed=99', {width: 800, height: 600, deviceScaleFactor: 1});
  let s = await pageState(page);
  equal(`${s.width}x${s.height}`, '800x600', 'canvas at 800x600');
  await page.setViewport({width: 640, height: 360, deviceScaleFactor: 1});
  await page.waitForFunction(() => kaleidomist.canvas.width === 640, {timeout: 5000});
  const at = (await pageState(page)).frame;
  await page.waitForFunction((f) => kaleidomist.state.frame > f, {timeout: 5000}, at);
  s = await pageState(page);
  equal(`${s.engineWidth}x${s.engineHeight}`, '640x360', 'frame buffer after the resize');
  equal(`${s.width}x${s.height}`, '640x360', 'canvas after the resize');
  await page.setViewport({width: 400, height: 300, deviceScaleFactor: 2});
  await page.waitForFunction(() => kaleidomist.canvas.width === 800, {timeout: 5000});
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
                                {width: 880, height: 495, deviceScaleFactor: 1});
    await page.screenshot({path: args.screenshot, type: 'png'});
    await page.close();
  });
}

if (args.bench) {
  // performance.now() is coarse in a browser (0.1 ms in headless Chromium),
  // so each figure is the median of 21 batches, each timing 40 calls.
  const page = await openPage('?seed=1766400000&size=1920x1080&paused');
  const figures = await page.evaluate(() => {
    const {engine, canvas} = kaleidomist;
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
