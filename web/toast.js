// SPDX-License-Identifier: MIT
// Short messages in a corner of the page, one line each: a note goes away by
// itself after a few seconds; a pinned line (a seek's progress) stays and
// changes until its owner removes it. Several show at once, the newest last.
export const NoteMs = 4000;

export class Toasts {
  constructor(element) {
    this.element = element;
  }

  // A line that goes away after `ms`.
  note(text, ms = NoteMs) {
    const line = this.add(text);
    setTimeout(() => this.remove(line), ms);
  }

  // A line that stays: returns {set(text), remove()}.
  pin(text) {
    const line = this.add(text);
    return {set: (t) => { line.textContent = t; }, remove: () => this.remove(line)};
  }

  // The lines shown, oldest first.
  get texts() {
    return Array.from(this.element.children, (line) => line.textContent);
  }

  add(text) {
    const line = document.createElement('div');
    line.textContent = text;
    this.element.append(line);
    this.element.hidden = false;
    return line;
  }

  remove(line) {
    line.remove();
    this.element.hidden = this.element.childElementCount === 0;
  }
}
