// SPDX-License-Identifier: MIT
// The page's keys, in the order its help lists them. This one table drives
// the key handler, the help panel and the key hints in the controls' tooltips.
// Each row: the keys (KeyboardEvent.key values, letters in lower case), the
// action they run (a method of the page's controls), the control that runs
// the same action when clicked or changed (its element id), and what the help
// says.
export const Keys = [
  {keys: [' '], action: 'pause', control: 'pause', help: 'pause or resume'},
  {keys: ['.', 'ArrowRight'], action: 'step', control: 'step', help: 'one frame on (pauses first)'},
  {keys: ['r'], action: 'initAgain', control: 'restart', help: 'init again with this seed'},
  {keys: ['n'], action: 'newSeed', control: 'newseed', help: 'a new random seed'},
  {keys: ['b'], action: 'nextBackground', control: 'background', help: 'next background: black, checker, trails'},
  {keys: ['+', '='], action: 'faster', control: 'speed', help: 'faster (up to 4×)'},
  {keys: ['-'], action: 'slower', control: 'speed', help: 'slower (down to 0.25×)'},
  {keys: ['s'], action: 'screenshot', control: 'shot', help: 'screenshot (PNG)'},
  {keys: ['v'], action: 'record', control: 'record', help: 'start / stop recording (WebM)'},
  {keys: ['f'], action: 'readout', help: 'frame-time readout'},
  {keys: ['h'], action: 'bare', help: 'hide or show the controls'},
  {keys: ['?'], action: 'help', control: 'help-button', help: 'this list of keys'},
  {keys: ['Escape'], action: 'closeHelp', control: 'help-close', help: 'close this list'},
];

const Names = {' ': 'Space', 'ArrowRight': '→', 'Escape': 'Esc', '-': '−'};

// How the help writes a key: Space, →, R.
export function keyLabel(key) {
  return Names[key] ?? (key.length === 1 ? key.toUpperCase() : key);
}

// A row's keys as the help lists them: ". or →".
export function rowLabel(row) {
  return row.keys.map(keyLabel).join(' or ');
}

// The table's name for a key event's key: a letter in lower case, so that
// Shift or Caps Lock does not change what it does.
export function keyOf(event) {
  return event.key.length === 1 ? event.key.toLowerCase() : event.key;
}

const rowsByKey = new Map(Keys.flatMap((row) => row.keys.map((key) => [key, row])));

// The row a key runs, or undefined.
export function rowFor(key) {
  return rowsByKey.get(key);
}

// The keys of the rows a control shares its action with, for its tooltip:
// "Space", or "+ or = / −" for the speed.
export function controlHint(control) {
  return Keys.filter((row) => row.control === control).map(rowLabel).join(' / ');
}
