// SPDX-License-Identifier: MIT
// The page's address (web/address.js): the settings a query names, the
// values it ignores, and the query written back for what is shown.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {readAddress, writeAddress} from '../../web/address.js';

const Now = 1766400000123;  // ms since 1970: the default seed is its seconds
const Defaults = {seed: 1766400000, fixedSize: null, startFrame: 0, paused: false, background: 'black', speed: 1};

test('the settings a query names, and what it ignores', () => {
  const cases = [
    ['', {}, []],
    ['?seed=0', {seed: 0}, []],
    ['?seed=4294967295', {seed: 4294967295}, []],
    ['?seed=4294967296', {}, ['ignored seed=4294967296']],
    ['?seed=-1', {}, ['ignored seed=-1']],
    ['?seed=1e3', {}, ['ignored seed=1e3']],
    ['?seed=', {}, ['ignored seed=']],
    ['?size=1x1', {fixedSize: {width: 1, height: 1}}, []],
    ['?size=16384x16384', {fixedSize: {width: 16384, height: 16384}}, []],
    ['?size=16385x10', {}, ['ignored size=16385x10']],
    ['?size=0x5', {}, ['ignored size=0x5']],
    ['?size=640X480', {}, ['ignored size=640X480']],
    ['?size=640x', {}, ['ignored size=640x']],
    ['?frame=9999999', {startFrame: 9999999}, []],
    ['?frame=4294967295', {startFrame: 4294967295}, []],
    ['?frame=1.5', {}, ['ignored frame=1.5']],
    ['?paused', {paused: true}, []],
    ['?paused=no', {paused: true}, []],
    ['?bg=checker', {background: 'checker'}, []],
    ['?bg=trails', {background: 'trails'}, []],
    ['?bg=white', {}, ['ignored bg=white']],
    ['?speed=0.25', {speed: 0.25}, []],
    ['?speed=4', {speed: 4}, []],
    ['?speed=3', {}, ['ignored speed=3']],
    ['?speed=x', {}, ['ignored speed=x']],
    ['?seed=x&size=y&bg=z', {}, ['ignored seed=x', 'ignored size=y', 'ignored bg=z']],
  ];
  for (const [query, settings, warnings] of cases) {
    assert.deepEqual(readAddress(query, Now), {settings: {...Defaults, ...settings}, warnings}, query);
  }
});

test('a paused address names the frame and size shown; a running one neither, but a fixed size', () => {
  const shown = {frame: 812, width: 800, height: 600};
  const cases = [
    [{}, '?seed=7'],
    [{paused: true}, '?seed=7&size=800x600&frame=812&paused'],
    [{fixedSize: {width: 64, height: 48}}, '?seed=7&size=64x48'],
    [{fixedSize: {width: 64, height: 48}, paused: true}, '?seed=7&size=64x48&frame=812&paused'],
    [{background: 'trails', speed: 0.5}, '?seed=7&bg=trails&speed=0.5'],
  ];
  for (const [settings, query] of cases) {
    assert.equal(writeAddress({...Defaults, seed: 7, ...settings}, shown), query, JSON.stringify(settings));
  }
});

test('an address written is read back as the same settings, at the frame shown', () => {
  for (const frame of [0, 1, 9999999, 10000000, 4294967295]) {
    const settings = {...Defaults, seed: 4294967295, paused: true, background: 'checker', speed: 0.25};
    const query = writeAddress(settings, {frame, width: 16384, height: 1});
    const read = readAddress(query, Now);
    assert.deepEqual(read.warnings, [], query);
    assert.deepEqual(read.settings, {...settings, startFrame: frame, fixedSize: {width: 16384, height: 1}}, query);
  }
});
