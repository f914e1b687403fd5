// SPDX-License-Identifier: MIT
// The page's clock: a steady rate of render calls whatever the display's
// refresh, as the host program's play keeps it. Each animation frame asks how
// many render calls are due; after a stall (a hidden tab, a slow frame) at
// most a few are made up and the rest are dropped, so the fountain neither
// races nor falls ever further behind.
export const CallsPerSecond = 60;
export const MaxCatchUp = 4;  // render calls made up after a stall at 1x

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
