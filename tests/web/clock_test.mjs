// SPDX-License-Identifier: MIT
// The page's clock (web/clock.js) fed with the animation-frame times of
// displays of several refresh rates, of stalls and of speed changes: the
// render calls it asks for, counted, not timed; and the readout's count of
// the calls in the last second.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {CallRate, FrameClock, MaxCatchUp} from '../../web/clock.js';

// Render calls over `seconds` of animation frames at `hz`, the first at
// `start`.
function callsOver(clock, hz, seconds, start = 0) {
  let calls = 0;
  const frames = Math.round(hz * seconds);
  for (let i = 0; i < frames; ++i) calls += clock.due(start + (i * 1000) / hz);
  return calls;
}

// The calls due from a restart at 0 to the last of those frames: one at 0
// and one a period after another.
function expectedOver(hz, seconds, perSecond) {
  const last = ((Math.round(hz * seconds) - 1) * 1000) / hz;
  return Math.floor((last * perSecond) / 1000) + 1;
}

test('60 render calls a second whatever the refresh', () => {
  for (const hz of [30, 50, 60, 75, 120, 144, 240]) {
    const clock = new FrameClock();
    clock.restart(0);
    const calls = callsOver(clock, hz, 10);
    const expected = expectedOver(hz, 10, 60);
    assert.ok(Math.abs(calls - expected) <= 1, `${hz} Hz: ${calls} calls, not ${expected}`);
  }
});

test('speed scales the rate', () => {
  for (const speed of [0.25, 0.5, 2, 4]) {
    const clock = new FrameClock(speed);
    clock.restart(0);
    const calls = callsOver(clock, 60, 10);
    const expected = expectedOver(60, 10, 60 * speed);
    assert.ok(Math.abs(calls - expected) <= 1, `${speed}x: ${calls} calls, not ${expected}`);
  }
});

test('a stall makes up at most a few calls, then the rate goes on', () => {
  const clock = new FrameClock();
  clock.restart(0);
  callsOver(clock, 60, 1);
  assert.equal(clock.due(5000), MaxCatchUp);  // four seconds without a frame
  assert.equal(clock.due(5001), 0);
  const after = callsOver(clock, 60, 2, 5000 + 1000 / 60);
  assert.ok(Math.abs(after - 120) <= 1, `${after} calls in the 2 s after the stall`);
});

test('a restart makes the first call due at once', () => {
  const clock = new FrameClock();
  clock.restart(1234.5);
  assert.equal(clock.due(1234.5), 1);
  assert.equal(clock.due(1234.6), 0);
});

// Calls every 20 ms (50 a second) from `from` (excluded) to `to`.
function addCalls(rate, from, to) {
  for (let t = from + 20; t <= to; t += 20) rate.add(t);
}

test('the call rate: nothing before a full second, then the calls of the last second', () => {
  const rate = new CallRate();
  rate.add(0);
  assert.equal(rate.perSecond(5000), null, 'not counting before a restart');
  rate.restart(100);
  addCalls(rate, 100, 1100);
  assert.equal(rate.perSecond(100), null);
  assert.equal(rate.perSecond(1099), null, 'a part of a second is not a second');
  assert.equal(rate.perSecond(1100), 50);
  assert.equal(rate.perSecond(1600), 25, 'the calls of the last second only');
  assert.equal(rate.perSecond(2100), 0, 'a stall counts as none');
});

test('the call rate starts again at a restart and stops at a stop', () => {
  const rate = new CallRate();
  rate.restart(0);
  for (let t = 0; t < 1000; t += 1) rate.add(t);  // a seek's thousand calls
  rate.restart(1000);
  assert.equal(rate.perSecond(1500), null);
  addCalls(rate, 1000, 2000);
  assert.equal(rate.perSecond(2000), 50, 'the calls before the restart are gone');
  rate.stop();
  rate.add(2001);
  assert.equal(rate.perSecond(3000), null);
});
