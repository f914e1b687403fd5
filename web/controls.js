// SPDX-License-Identifier: MIT
// The page's controls, as the host program's play window has them: each
// action is a method named as the key table (keys.js) names it, run alike by
// its key and by its button or menu. An action that changes the picture
// first stops a seek under way where it got (and says how far), then acts
// on the frame reached; the speed, the readout, the help and hiding the
// controls leave a seek alone.
import {parseSeed, writeAddress} from './address.js';
import {CallsPerSecond, Speeds} from './clock.js';
import {Backgrounds} from './engine.js';
import {controlHint, Keys, keyOf, rowFor, rowLabel} from './keys.js';
import {CanvasRecorder, recordingSupported} from './recorder.js';

const $ = (id) => document.getElementById(id);

const count = (n) => n.toLocaleString('en-US');

function duration(ms) {
  const s = Math.ceil(ms / 1000);
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.round(s / 60)} min`;
  return `${Math.floor(s / 3600)} h ${Math.round((s % 3600) / 60)} min`;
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

const isField = (target) => target instanceof HTMLInputElement || target instanceof HTMLSelectElement;

export class Controls {
  // fail(message): the page cannot go on (a frame the memory cannot hold).
  constructor({settings, view, clock, seek, toasts, fail}) {
    this.settings = settings;
    this.view = view;
    this.clock = clock;
    this.seek = seek;
    this.toasts = toasts;
    this.fail = fail;
    this.progress = null;  // the seek's progress line, while shown
    this.recorder = null;
    this.lastScreenshot = null;
    this.lastRecording = null;
  }

  // --- The address and the way to a frame ---

  // The address for what is shown. While a seek is under way the address
  // keeps naming where it goes (a reload goes there too); it is written on
  // arrival, or where a control stopped it.
  writeAddress() {
    if (this.seek.active) return;
    const {engine} = this.view;
    const shown = {frame: this.view.frame, width: engine.width, height: engine.height};
    history.replaceState(null, '', `${location.pathname}${writeAddress(this.settings, shown)}`);
  }

  // Frame `target` of the current seed, drawn from init on; resolves to true
  // once the view shows it, to false when it was stopped, replaced or failed.
  async goTo(target) {
    this.seek.stop();
    this.dropProgress();
    try {
      this.view.restart();
      const arrived = await this.seek.run(target);
      if (arrived) {
        this.dropProgress();
        this.restartClock();
        this.writeAddress();
      }
      return arrived;
    } catch (e) {
      this.dropProgress();
      this.fail(e.message ?? String(e));
      return false;
    }
  }

  showProgress({reached, target, elapsed}) {
    const left = ((target - reached) * elapsed) / reached;
    const text = `Drawing frame ${count(reached)} of ${count(target)}, ` +
                 `about ${duration(left)} to go (Space stops here)`;
    if (this.progress === null) this.progress = this.toasts.pin(text);
    else this.progress.set(text);
  }

  dropProgress() {
    this.progress?.remove();
    this.progress = null;
  }

  // Stops a seek under way where it got, shows that frame and says how far
  // it got.
  stopSeek() {
    const got = this.seek.stop();
    if (got === null) return;
    this.dropProgress();
    this.view.present();
    this.toasts.note(`Stopped at frame ${count(got.reached)} of ${count(got.target)}`);
    this.restartClock();
    this.writeAddress();
  }

  restartClock() {
    const now = performance.now();
    this.clock.restart(now);
    if (this.settings.paused) this.view.rate.stop();
    else this.view.rate.restart(now);
  }

  // --- The actions, by their names in the key table ---

  setPaused(paused) {
    this.settings.paused = paused;
    this.restartClock();
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    $('pause').setAttribute('aria-pressed', String(paused));
    document.body.classList.toggle('paused', paused);
    this.writeAddress();
    this.view.showReadout();
  }

  pause() {
    this.stopSeek();
    this.setPaused(!this.settings.paused);
  }

  step() {
    this.stopSeek();
    if (!this.settings.paused) this.setPaused(true);
    this.view.renderOne();
    this.view.present();
    this.writeAddress();
  }

  initAgain() {
    this.stopSeek();
    this.view.restart();
    this.view.present();
    this.restartClock();
    this.writeAddress();
  }

  setSeed(seed) {
    this.stopSeek();
    this.settings.seed = seed;
    $('seed').value = String(seed);
    this.initAgain();
  }

  newSeed() {
    this.setSeed(Math.floor(Math.random() * 0x100000000) >>> 0);
  }

  setBackground(name) {
    this.stopSeek();
    this.settings.background = name;
    $('background').value = name;
    // A paused view shows its frame drawn again onto the new backdrop; a
    // running one takes it from the next frame on (trails from black).
    if (this.settings.paused) this.goTo(this.view.frame);
    else this.view.fillBackground();
    this.writeAddress();
  }

  nextBackground() {
    const {background} = this.settings;
    this.setBackground(Backgrounds[(Backgrounds.indexOf(background) + 1) % Backgrounds.length]);
  }

  setSpeed(speed) {
    this.settings.speed = speed;
    $('speed').value = String(speed);
    this.clock.setSpeed(speed, performance.now());
    this.restartClock();  // the rate too: a figure at the new speed only
    this.writeAddress();
  }

  faster() {
    this.setSpeed(Speeds[Math.min(Speeds.length - 1, Speeds.indexOf(this.settings.speed) + 1)]);
  }

  slower() {
    this.setSpeed(Speeds[Math.max(0, Speeds.indexOf(this.settings.speed) - 1)]);
  }

  // The canvas as a PNG named as play names its screenshots.
  screenshot() {
    this.stopSeek();
    const name = `kaleidomist-${this.settings.seed}-${this.view.frame}.png`;
    this.view.canvas.toBlob((blob) => {
      if (!blob) {
        this.toasts.note('The screenshot could not be made');
        return;
      }
      this.lastScreenshot = blob;
      download(blob, name);
      this.toasts.note(`Saved ${name}`);
    }, 'image/png');
  }

  record() {
    if (this.recorder) {
      this.recorder.stop();
      return;
    }
    this.stopSeek();
    if (!recordingSupported()) {
      this.toasts.note('This browser cannot record the canvas to WebM');
      return;
    }
    const name = `kaleidomist-${this.settings.seed}-${this.view.frame}.webm`;
    this.recorder = new CanvasRecorder(this.view.canvas, CallsPerSecond, (blob) => {
      this.recorder = null;
      this.lastRecording = blob;
      $('record').textContent = 'Record';
      $('record').classList.remove('recording');
      download(blob, name);
      this.toasts.note(`Saved ${name} (${(blob.size / 1e6).toFixed(1)} MB)`);
    });
    $('record').textContent = 'Stop';
    $('record').classList.add('recording');
    this.toasts.note(`Recording: press ${controlHint('record')} or Stop to save the video`);
  }

  readout() {
    this.view.readoutShown = !this.view.readoutShown;
  }

  bare() {
    document.body.classList.toggle('bare');
  }

  help() {
    $('help').hidden = !$('help').hidden;
  }

  closeHelp() {
    $('help').hidden = true;
  }

  // --- Wiring ---

  onKey(e) {
    const row = rowFor(keyOf(e));
    if (row?.action === 'closeHelp' && !$('help').hidden) {
      this.closeHelp();
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (isField(e.target)) {  // typing a seed, choosing from a menu
      if (e.key === 'Escape') e.target.blur();
      return;
    }
    if (!row) return;
    e.preventDefault();
    this[row.action]();
  }

  wire() {
    // The help's list of keys and the key hints in the tooltips, from the
    // key table.
    const list = $('help-keys');
    for (const row of Keys) {
      const dt = document.createElement('dt');
      dt.textContent = rowLabel(row);
      const dd = document.createElement('dd');
      dd.textContent = row.help;
      list.append(dt, dd);
    }
    for (const id of new Set(Keys.map((row) => row.control).filter(Boolean))) {
      const element = $(id);
      element.title = `${element.title} (${controlHint(id)})`;
    }
    for (const row of Keys) {
      const element = row.control && $(row.control);
      if (element instanceof HTMLButtonElement) element.addEventListener('click', () => this[row.action]());
    }

    const seed = $('seed');
    seed.value = String(this.settings.seed);
    seed.addEventListener('change', () => {
      const value = parseSeed(seed.value.trim());
      if (value === null) {
        seed.setCustomValidity('a whole number from 0 to 4294967295');
        seed.reportValidity();
        return;
      }
      seed.setCustomValidity('');
      this.setSeed(value);
    });
    const background = $('background');
    background.value = this.settings.background;
    background.addEventListener('change', () => this.setBackground(background.value));
    const speed = $('speed');
    for (const s of Speeds) speed.add(new Option(`${s}×`, String(s)));
    speed.value = String(this.settings.speed);
    speed.addEventListener('change', () => this.setSpeed(Number(speed.value)));
    if (!recordingSupported()) {
      $('record').disabled = true;
      $('record').title = 'This browser cannot record a canvas to WebM';
    }
    document.addEventListener('keydown', (e) => this.onKey(e));
    // Space is the pause key even on a focused button, which would otherwise
    // also be clicked when the key comes up.
    document.addEventListener('keyup', (e) => {
      if (e.key === ' ' && e.target instanceof HTMLButtonElement) e.preventDefault();
    });
  }
}
