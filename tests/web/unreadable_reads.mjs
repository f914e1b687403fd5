// SPDX-License-Identifier: MIT
// Loaded into the page's server by its test (node --import): every read of a
// file named unreadable.bin fails with EIO, as on a failing disk, so that the
// test can see what the server answers when a read fails. Both ways of
// reading a file are caught: by descriptor (fs.read, under fs.createReadStream)
// and by FileHandle.
import fs, {readlinkSync} from 'node:fs';
import {open} from 'node:fs/promises';
import {fileURLToPath} from 'node:url';

const unreadable = (fd) => readlinkSync(`/proc/self/fd/${fd}`).endsWith('/unreadable.bin');

function failure() {
  return Object.assign(new Error('EIO: i/o error, read'), {code: 'EIO', errno: -5, syscall: 'read'});
}

const probe = await open(fileURLToPath(import.meta.url));
const FileHandle = Object.getPrototypeOf(probe);
await probe.close();

const handleRead = FileHandle.read;
FileHandle.read = function readOrFail(...args) {
  return unreadable(this.fd) ? Promise.reject(failure()) : handleRead.apply(this, args);
};

const fdRead = fs.read;
fs.read = function readOrFail(fd, ...args) {
  if (!unreadable(fd)) return fdRead.call(this, fd, ...args);
  const callback = args.at(-1);
  process.nextTick(() => callback(failure(), 0));
  return undefined;
};
