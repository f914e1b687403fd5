// SPDX-License-Identifier: MIT
// The page's clock: a steady rate of render calls whatever the display's
// refresh, as the host program's play keeps it. Each animation frame asks how
// many render calls are due; after a stall (a hidden tab, a slow frame) at
// most a few are made up and the rest are dropped, so the fountain neither
// races nor falls ever further behind.
export const CallsPerSecond = 60;
export const MaxCatchUp = 4;  // render calls made up after a stall at 1x

// The speeds the page offers, as multiples of CallsPerSecond.
export const Speeds = [0.25, 0.5, 1, 2, 4];

export class FrameClock {
  constructor(speed = 1) {
    this.speed = speed;
    this.next = 0;  // when the next render call is due, in ms
  }

  get period() {
    return 1000 / (CallsPerSecond * this.speed);
  }

  // Starts counting from `now`: the first call is due at once.
  restart(now) {
    this.next = now;
  }

  setSpeed(speed, now) {
    this.speed = speed;
    this.restart(now);
  }

  // How many render calls are due at `now`; moves the clock past them.
  due(now) {
    const catchUp = Math.max(MaxCatchUp, Math.ceil(MaxCatchUp * this.speed));
    let calls = 0;
    while (now >= this.next && calls < catchUp) {
      calls += 1;
      this.next += this.period;
    }
    if (now >= this.next) this.next = now + this.period;  // too far behind: drop the rest
    return calls;
  }
}

// The render calls the clock made in the last second, for the readout. A
// figure is given only once the clock has run a full second since it was
// last restarted (a resume, a seek's arrival, a new speed): before that,
// null, since a part of a second counted as a whole one would understate the
// rate, and calls made outside the clock (a seek, a step) are not counted.
export class CallRate {
  constructor() {
    this.stamps = [];
    this.since = null;  // when counting began, or null when not counting
  }

  restart(now) {
    this.stamps.length = 0;
    this.since = now;
  }

  stop() {
    this.stamps.length = 0;
    this.since = null;
  }

  add(now) {
    if (this.since === null) return;
    this.stamps.push(now);
    this.forget(now);
  }

  // Calls in the second up to `now`, or null before a full second.
  perSecond(now) {
    if (this.since === null || now - this.since < 1000) return null;
    this.forget(now);
    return this.stamps.length;
  }

  forget(now) {
    let old = 0;
    while (old < this.stamps.length && now - this.stamps[old] >= 1000) old += 1;
    if (old > 0) this.stamps.splice(0, old);
  }
}
