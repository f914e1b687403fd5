// SPDX-License-Identifier: MIT
// The way to a far frame (web/seek.js) on a clock of its own, each render
// call taking 1 ms: slices, progress, arrival, and a stop or a newer seek on
// the way.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {ProgressAfterMs, Seek, SliceMs} from '../../web/seek.js';

// A seek whose render calls each take 1 ms; between slices it lets the test
// act (atBreath) before going on.
function makeSeek({atBreath = () => {}, failAt = -1} = {}) {
  const log = {draws: 0, shows: [], progress: [], breaths: 0};
  let time = 0;
  const seek = new Seek({
    draw: () => {
      if (log.draws === failAt) throw new Error('no memory');
      log.draws += 1;
      time += 1;
    },
    show: () => log.shows.push(log.draws),
    progress: (p) => log.progress.push(p),
    now: () => time,
    breathe: async () => {
      log.breaths += 1;
      atBreath(seek, log);
    },
  });
  return {seek, log};
}

test('a seek draws its frames in slices, shows each slice, and arrives', async () => {
  const {seek, log} = makeSeek();
  const arrived = seek.run(1000);
  assert.ok(seek.active);
  assert.equal(await arrived, true);
  assert.equal(seek.active, false);
  assert.equal(log.draws, 1000);
  assert.equal(log.shows.at(-1), 1000, 'the last frame is shown');
  // A slice ends at the first multiple of 32 frames past SliceMs.
  const slice = Math.ceil((SliceMs + 1) / 32) * 32;
  assert.deepEqual(log.shows.slice(0, 3), [slice, 2 * slice, 3 * slice]);
  // Progress only once ProgressAfterMs have passed, and then at every slice.
  assert.ok(log.progress.length > 0);
  assert.ok(log.progress.every((p) => p.elapsed > ProgressAfterMs && p.target === 1000));
  assert.equal(log.progress[0].reached, Math.ceil((ProgressAfterMs + 1) / slice) * slice);
});

test('a short seek and a seek to frame 0 show their frame at once', async () => {
  for (const target of [0, 1, 31]) {
    const {seek, log} = makeSeek();
    assert.equal(await seek.run(target), true);
    assert.deepEqual(log.shows, [target]);
    assert.deepEqual(log.progress, []);
  }
});

test('a stop on the way says where it got, and nothing more is drawn', async () => {
  let got = null;
  const {seek, log} = makeSeek({
    atBreath: (s, l) => {
      if (l.breaths === 3) got = s.stop();
    },
  });
  const arrived = seek.run(100000);
  assert.equal(await arrived, false);
  assert.deepEqual(got, {reached: log.shows[2], target: 100000});
  assert.equal(log.draws, got.reached);
  assert.equal(seek.active, false);
  assert.equal(seek.stop(), null, 'a second stop has nothing to stop');
  await seek.done();
});

test('a newer seek replaces one on the way; done() waits for the newest', async () => {
  let newer = null;
  const {seek, log} = makeSeek({
    atBreath: (s, l) => {
      if (l.breaths === 2) {
        l.draws = 0;
        newer = s.run(500);
      }
    },
  });
  const older = seek.run(100000);
  await seek.done();
  assert.equal(await older, false);
  assert.equal(await newer, true);
  assert.equal(log.draws, 500);
  assert.equal(seek.active, false);
});

test('a failing render call ends the seek with the error', async () => {
  const {seek} = makeSeek({failAt: 700});
  await assert.rejects(seek.run(1000), /no memory/);
  assert.equal(seek.active, false);
});
