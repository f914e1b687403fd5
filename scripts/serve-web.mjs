// SPDX-License-Identifier: MIT
// A static file server for the built web page, on 127.0.0.1 only.
//   node scripts/serve-web.mjs DIR [--port N]
// Prints the page's address. Also imported by the browser tests.
//
// It serves regular files inside DIR and nothing else: a path that leaves
// the folder, by "..", by an encoded slash or by a symbolic link, is not
// found, nor is a directory, a FIFO or a device. A FIFO is never waited on
// (it is opened without blocking, then refused). A read that fails before
// the answer has begun gives 500, and after it ends the connection; a
// download the client drops closes its file at once. Only GET and HEAD are
// answered (405 with Allow otherwise).
import {constants} from 'node:fs';
import {open, realpath} from 'node:fs/promises';
import {createServer} from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
};

const Methods = ['GET', 'HEAD'];

// On every answer: the type given is the type meant.
const Always = {'X-Content-Type-Options': 'nosniff'};

// Error codes of a path that is not there to serve, as 404; anything else
// the file system says is the server's trouble, 500.
const NotThere = new Set(['ENOENT', 'ENOTDIR', 'ELOOP', 'ENAMETOOLONG', 'EISDIR']);

class Refusal extends Error {
  constructor(status, text) {
    super(text);
    this.status = status;
  }
}

function answer(req, res, status, text, headers = {}) {
  for (const name of res.getHeaderNames()) res.removeHeader(name);
  const body = `${text}\n`;
  res.writeHead(status, {
    ...Always,
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    ...headers,
  });
  res.end(req.method === 'HEAD' ? undefined : body);
}

// The real path of `p` (symbolic links resolved), which must lie in `root`.
async function realInside(root, p) {
  const inside = (q) => q === root || q.startsWith(root + path.sep);
  if (!inside(p)) throw new Refusal(404, 'not found');
  const real = await realpath(p);
  if (!inside(real)) throw new Refusal(404, 'not found');
  return real;
}

// The file a request names, inside `root` (a real path). Throws a Refusal.
async function resolve(root, requestUrl) {
  let name;
  try {
    name = decodeURIComponent(new URL(requestUrl, 'http://127.0.0.1').pathname);
  } catch {
    throw new Refusal(400, 'bad request: the path is not valid percent-encoded UTF-8');
  }
  if (name.includes('\0')) throw new Refusal(400, 'bad request: a NUL in the path');
  return realInside(root, path.join(root, name));
}

// Opens a regular file without following a link and without waiting on a
// FIFO; a directory means its index.html. Resolves to {handle, stat, file}.
async function openRegular(root, file, directory = true) {
  const handle = await open(file, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
  let stat;
  try {
    stat = await handle.stat();
  } finally {
    if (!stat?.isFile()) await handle.close();
  }
  if (stat.isFile()) return {handle, stat, file};
  if (stat.isDirectory() && directory) {
    return openRegular(root, await realInside(root, path.join(file, 'index.html')), false);
  }
  throw new Refusal(404, 'not found');
}

async function handle(root, req, res) {
  if (!Methods.includes(req.method)) {
    answer(req, res, 405, 'method not allowed', {Allow: Methods.join(', ')});
    return;
  }
  let opened;
  try {
    opened = await openRegular(root, await resolve(root, req.url));
  } catch (e) {
    if (e instanceof Refusal) answer(req, res, e.status, e.message);
    else if (NotThere.has(e.code)) answer(req, res, 404, 'not found');
    else answer(req, res, 500, `cannot open the file: ${e.code ?? e.message}`);
    return;
  }
  const {handle: file, stat} = opened;
  // Set, not written: they go out with the first bytes read, so that a read
  // that fails before any can still be answered with 500.
  res.statusCode = 200;
  const headers = {
    ...Always,
    'Content-Type': Types[path.extname(opened.file)] ?? 'application/octet-stream',
    'Content-Length': stat.size,
    'Last-Modified': stat.mtime.toUTCString(),
    'Cache-Control': 'no-cache',
  };
  for (const [name, value] of Object.entries(headers)) res.setHeader(name, value);
  if (req.method === 'HEAD' || stat.size === 0) {
    await file.close();
    res.end();
    return;
  }
  const stream = file.createReadStream({start: 0, end: stat.size - 1, autoClose: true});
  // A dropped download ends the read, which closes the file.
  res.on('close', () => stream.destroy());
  stream.on('error', (e) => {
    if (res.headersSent) res.destroy();
    else answer(req, res, 500, `cannot read the file: ${e.code ?? e.message}`);
  });
  stream.pipe(res);
}

// Serves root on 127.0.0.1; resolves to {server, url} once listening. Port 0
// takes any free port.
export async function serve(root, port = 0) {
  const realRoot = await realpath(root);
  const server = createServer((req, res) => {
    handle(realRoot, req, res).catch((e) => {
      if (res.headersSent) res.destroy();
      else answer(req, res, 500, `server error: ${e.message}`);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let port = 8000;
  let root = null;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port' && i + 1 < args.length) port = Number(args[++i]);
    else root = args[i];
  }
  if (root === null || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: node scripts/serve-web.mjs DIR [--port N]');
    process.exit(2);
  }
  try {
    const {url} = await serve(root, port);
    console.log(`Kaleidomist page: ${url}  (Ctrl+C stops the server)`);
  } catch (e) {
    const hint = e.code === 'EADDRINUSE' ? ' (try --port 0 for any free port)' : '';
    const what = e.syscall === 'listen' ? `cannot listen on 127.0.0.1:${port}` : `cannot serve ${root}`;
    console.error(`serve-web: ${what}: ${e.message}${hint}`);
    process.exit(1);
  }
}
