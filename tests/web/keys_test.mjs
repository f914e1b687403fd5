// SPDX-License-Identifier: MIT
// The page's key table (web/keys.js), which its key handler, help panel and
// tooltips read: each key does one thing, each action exists, and a key
// event finds its row whatever Shift or Caps Lock did to a letter.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {Controls} from '../../web/controls.js';
import {controlHint, Keys, keyOf, rowFor, rowLabel} from '../../web/keys.js';

test('each key is bound once, and each row runs an action the controls have', () => {
  const seen = new Map();
  for (const row of Keys) {
    assert.ok(row.keys.length > 0 && row.help, `${row.action}: a row needs keys and help`);
    assert.equal(typeof Controls.prototype[row.action], 'function', `no action ${row.action}`);
    for (const key of row.keys) {
      assert.ok(!seen.has(key), `${JSON.stringify(key)} runs both ${seen.get(key)} and ${row.action}`);
      assert.ok(key.length > 1 || key === key.toLowerCase(), `${key}: letters are named in lower case`);
      seen.set(key, row.action);
    }
  }
});

test('a key event finds its row: letters in either case, named keys as they are', () => {
  const cases = [
    ['r', 'initAgain'], ['R', 'initAgain'], [' ', 'pause'], ['.', 'step'], ['ArrowRight', 'step'],
    ['+', 'faster'], ['=', 'faster'], ['-', 'slower'], ['?', 'help'], ['Escape', 'closeHelp'],
    ['x', undefined], ['ArrowLeft', undefined], ['Enter', undefined],
  ];
  for (const [key, action] of cases) assert.equal(rowFor(keyOf({key}))?.action, action, key);
});

test('the labels the help and the tooltips show', () => {
  const label = (action) => rowLabel(Keys.find((row) => row.action === action));
  assert.equal(label('pause'), 'Space');
  assert.equal(label('step'), '. or →');
  assert.equal(label('initAgain'), 'R');
  assert.equal(label('slower'), '−');
  assert.equal(label('closeHelp'), 'Esc');
  assert.equal(controlHint('speed'), '+ or = / −');
  assert.equal(controlHint('pause'), 'Space');
  assert.equal(controlHint('no-such-control'), '');
});
