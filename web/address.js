// SPDX-License-Identifier: MIT
// The page's address: the settings a link carries, read from the query and
// written back as they change, so that a link shows the same run. Every
// parameter is optional:
//   seed=N        the clock reading the scene starts from (default: now)
//   size=WxH      a fixed frame size instead of the window's
//   frame=K       start at frame K (K render calls after init)
//   paused        start paused
//   bg=NAME       black, checker or trails
//   speed=X       render calls at X times 60 a second
// A value the page cannot use is ignored, with a warning for the page to
// show; the setting keeps its default.
import {Speeds} from './clock.js';
import {Backgrounds, MaxSide} from './engine.js';

// A whole number from 0 to 4294967295: a seed, or a frame number (which a
// paused page writes into its address, however far it has run).
function parseWord(text) {
  if (!/^\d{1,10}$/.test(text)) return null;
  const n = Number(text);
  return n <= 0xFFFFFFFF ? n : null;
}

export const parseSeed = parseWord;
export const parseFrame = parseWord;

export function parseSize(text) {
  const m = /^(\d{1,5})x(\d{1,5})$/.exec(text);
  if (!m) return null;
  const width = Number(m[1]);
  const height = Number(m[2]);
  return width >= 1 && height >= 1 && width <= MaxSide && height <= MaxSide ? {width, height} : null;
}

const parseBackground = (text) => (Backgrounds.includes(text) ? text : null);
const parseSpeed = (text) => (Speeds.includes(Number(text)) ? Number(text) : null);

// The settings a query names, and a warning for each value ignored. `now` (in
// ms since 1970) gives the default seed.
export function readAddress(search, now = Date.now()) {
  const params = new URLSearchParams(search);
  const warnings = [];
  const param = (name, parse, fallback) => {
    if (!params.has(name)) return fallback;
    const value = parse(params.get(name));
    if (value === null) {
      warnings.push(`ignored ${name}=${params.get(name)}`);
      return fallback;
    }
    return value;
  };
  const settings = {
    seed: param('seed', parseSeed, Math.floor(now / 1000) >>> 0),
    fixedSize: param('size', parseSize, null),
    startFrame: param('frame', parseFrame, 0),
    paused: params.has('paused'),
    background: param('bg', parseBackground, 'black'),
    speed: param('speed', parseSpeed, 1),
  };
  return {settings, warnings};
}

// The query for the settings and what is shown: a paused frame is linked
// exactly, by its number and the size it was drawn at.
export function writeAddress(settings, shown) {
  const p = new URLSearchParams();
  p.set('seed', String(settings.seed));
  const size = settings.fixedSize ?? (settings.paused ? shown : null);
  if (size) p.set('size', `${size.width}x${size.height}`);
  if (settings.paused) p.set('frame', String(shown.frame));
  if (settings.background !== 'black') p.set('bg', settings.background);
  if (settings.speed !== 1) p.set('speed', String(settings.speed));
  let query = p.toString();
  if (settings.paused) query += '&paused';
  return `?${query}`;
}
