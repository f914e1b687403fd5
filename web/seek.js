// SPDX-License-Identifier: MIT
// The way to a far frame: K render calls from init, drawn in slices of about
// SliceMs with the view shown between them and the page left free to take
// events meanwhile, so that the controls can stop it where it got. A newer
// seek replaces an older one.
export const SliceMs = 40;
export const ProgressAfterMs = 300;  // a seek shorter than this shows no progress

export class Seek {
  // draw(): one render call. show(): shows the view. progress({reached,
  // target, elapsed}): between slices, once ProgressAfterMs have passed.
  // now() and breathe() (a promise that lets the page take its events) are
  // the browser's unless given.
  constructor({draw, show, progress = () => {}, now = () => performance.now(),
               breathe = () => new Promise((resolve) => setTimeout(resolve, 0))}) {
    this.hooks = {draw, show, progress, now, breathe};
    this.generation = 0;
    this.current = null;  // {target, reached} of the seek under way
    this.running = Promise.resolve();
  }

  get active() {
    return this.current !== null;
  }

  // Draws `target` frames; resolves to true once the view shows the last, or
  // to false when the seek was stopped or replaced on the way.
  run(target) {
    const generation = ++this.generation;
    const seek = {target, reached: 0};
    this.current = seek;
    const {draw, show, progress, now, breathe} = this.hooks;
    this.running = (async () => {
      try {
        const started = now();
        let sliceStart = started;
        while (seek.reached < target) {
          draw();
          seek.reached += 1;
          if ((seek.reached & 31) === 0 && now() - sliceStart > SliceMs) {
            show();
            const elapsed = now() - started;
            if (elapsed > ProgressAfterMs) progress({reached: seek.reached, target, elapsed});
            await breathe();
            if (generation !== this.generation) return false;
            sliceStart = now();
          }
        }
        this.current = null;
        show();
        return true;
      } finally {
        // A failed render call ends the seek too.
        if (generation === this.generation) this.current = null;
      }
    })();
    return this.running;
  }

  // Stops the seek under way where it got: returns {reached, target}, or
  // null when there was none. Nothing more is drawn for it.
  stop() {
    const seek = this.current;
    if (seek === null) return null;
    this.generation += 1;
    this.current = null;
    return {reached: seek.reached, target: seek.target};
  }

  // Waits until no seek is under way, however many replaced one another.
  async done() {
    while (this.active) await this.running;
  }
}
