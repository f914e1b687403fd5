// SPDX-License-Identifier: MIT
// The page's server (scripts/serve-web.mjs) run as a program with 256
// descriptors at most, before a folder that holds what an unlucky or hostile
// one may: links out of it, a FIFO, a directory named index.html, a file
// whose reads fail. Each request is answered as the table says, no
// descriptor is left open, FIFOs hold nothing up, and dropped downloads
// close their files.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import {mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync,
        writeFileSync} from 'node:fs';
import http from 'node:http';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const serverScript = path.join(here, '../../scripts/serve-web.mjs');
const DescriptorLimit = 256;
const BigSize = 8 << 20;  // far more than the socket buffers hold

const top = mkdtempSync(path.join(tmpdir(), 'km-serve-'));
const site = path.join(top, 'site');
const files = {
  'index.html': '<!doctype html><title>page</title>\n',
  'app.js': 'export const answer = 42;\n',
  'empty.txt': '',
  'unreadable.bin': 'x'.repeat(1024),
  'sub2/index.html': '<!doctype html><title>sub</title>\n',
  'a b%20c.txt': 'spaces and a percent\n',
};

function makeFolder() {
  mkdirSync(path.join(site, 'sub2'), {recursive: true});
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(site, name), text);
  writeFileSync(path.join(site, 'big.bin'), Buffer.alloc(BigSize, 7));
  mkdirSync(path.join(site, 'sub/index.html'), {recursive: true});  // a directory by that name
  execFileSync('mkfifo', [path.join(site, 'fifo')]);
  mkdirSync(path.join(top, 'outside'));
  writeFileSync(path.join(top, 'outside/secret.txt'), 'secret\n');
  writeFileSync(path.join(top, 'secret.txt'), 'secret\n');
  mkdirSync(path.join(top, 'site-private'));  // a sibling whose name begins with the folder's
  writeFileSync(path.join(top, 'site-private/file'), 'secret\n');
  symlinkSync('app.js', path.join(site, 'link-inside.js'));
  symlinkSync('sub2', path.join(site, 'link-inside-dir'));
  symlinkSync('../secret.txt', path.join(site, 'link-out'));
  symlinkSync('/etc/passwd', path.join(site, 'link-absolute'));
  symlinkSync('../outside', path.join(site, 'link-out-dir'));
  symlinkSync('../site-private/file', path.join(site, 'link-prefix'));
  symlinkSync('../outside/secret.txt', path.join(site, 'sub2/link-up'));
}

let server = null;  // {child, url, port, output}

before(async () => {
  makeFolder();
  const child = spawn('bash', ['-c', `ulimit -n ${DescriptorLimit} && exec "$@"`, 'bash', process.execPath,
                               '--import', path.join(here, 'unreadable_reads.mjs'), serverScript, site,
                               '--port', '0'], {stdio: ['ignore', 'pipe', 'pipe']});
  let output = '';
  const url = await new Promise((resolve, reject) => {
    const take = (chunk) => {
      output += chunk;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
      if (m) resolve(m[1]);
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.once('exit', (code) => reject(new Error(`the server ended (${code}): ${output}`)));
  });
  server = {child, url, port: Number(new URL(url).port), output: () => output};
});

after(() => {
  server?.child.kill();
  rmSync(top, {recursive: true, force: true});
});

// One request on a connection of its own; the path is sent as it stands.
function request(method, target, {timeout = 5000} = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({host: '127.0.0.1', port: server.port, method, path: target, agent: false,
                              signal: AbortSignal.timeout(timeout)}, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({status: res.statusCode, headers: res.headers,
                                   body: Buffer.concat(chunks).toString('latin1')}));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end();
  });
}

const descriptors = () => readdirSync(`/proc/${server.child.pid}/fd`).length;

// Waits until the server holds no more descriptors than `most` (a closed
// connection is let go of soon, not at once).
async function descriptorsBackTo(most, what) {
  for (let i = 0; i < 100 && descriptors() > most; ++i) await new Promise((r) => setTimeout(r, 30));
  assert.ok(descriptors() <= most, `${what}: the server holds ${descriptors()} descriptors, ${most} before`);
}

function assertAlive(what) {
  assert.equal(server.child.exitCode, null, `${what}: the server ended: ${server.output()}`);
}

const Page = files['index.html'];

// method, path, status, and for 200 the file whose bytes and dates are sent.
const cases = [
  ['GET', '/', 200, 'index.html'],
  ['GET', '/index.html', 200, 'index.html'],
  ['HEAD', '/app.js', 200, 'app.js'],
  ['GET', '/app.js', 200, 'app.js'],
  ['GET', '/app.js?v=2#x', 200, 'app.js'],
  ['GET', '/empty.txt', 200, 'empty.txt'],
  ['GET', '/a%20b%2520c.txt', 200, 'a b%20c.txt'],
  ['GET', '/sub2', 200, 'sub2/index.html'],
  ['GET', '/sub2/', 200, 'sub2/index.html'],
  ['GET', '/link-inside.js', 200, 'app.js'],
  ['GET', '/link-inside-dir/', 200, 'sub2/index.html'],
  ['GET', '/missing.js', 404],
  ['GET', '/app.js/', 404],
  ['GET', '/sub/', 404],  // its index.html is a directory
  ['GET', '/sub/index.html', 404],
  ['HEAD', '/sub/index.html', 404],
  ['GET', '/fifo', 404],
  ['GET', '/link-out', 404],
  ['GET', '/link-absolute', 404],
  ['GET', '/link-out-dir/secret.txt', 404],
  ['GET', '/link-prefix', 404],
  ['GET', '/sub2/link-up', 404],
  ['GET', '/../secret.txt', 404],
  ['GET', '/%2e%2e/secret.txt', 404],
  ['GET', '/..%2fsecret.txt', 404],
  ['GET', '/sub2/..%2f..%2fsecret.txt', 404],
  ['GET', '/..%2fsite-private/file', 404],
  ['GET', '/%E0%A4%A', 400],
  ['GET', '/app.js%00', 400],
  ['GET', '/unreadable.bin', 500],
  ['HEAD', '/unreadable.bin', 200, 'unreadable.bin'],  // nothing is read for a HEAD
  ['POST', '/', 405],
  ['PUT', '/app.js', 405],
  ['DELETE', '/app.js', 405],
  ['PATCH', '/app.js', 405],
  ['OPTIONS', '*', 405],
  ['TRACE', '/', 405],
];

test('each request is answered as the table says, and leaves no descriptor open', async () => {
  await request('GET', '/');
  const held = descriptors();
  for (const [method, target, status, file] of cases) {
    const what = `${method} ${target}`;
    const res = await request(method, target);
    assert.equal(res.status, status, `${what}: status`);
    assert.equal(res.headers['x-content-type-options'], 'nosniff', `${what}: nosniff`);
    if (status === 405) assert.equal(res.headers.allow, 'GET, HEAD', `${what}: Allow`);
    if (status === 200) {
      const full = path.join(site, file);
      const bytes = readFileSync(full, 'latin1');
      assert.equal(res.headers['content-length'], String(bytes.length), `${what}: Content-Length`);
      assert.equal(res.headers['last-modified'], statSync(full).mtime.toUTCString(), `${what}: Last-Modified`);
      assert.equal(res.body, method === 'HEAD' ? '' : bytes, `${what}: body`);
    } else {
      assert.ok(!res.body.includes('secret'), `${what}: a secret in ${res.body}`);
    }
  }
  assert.equal((await request('GET', '/')).headers['content-type'], 'text/html; charset=utf-8');
  assert.equal((await request('GET', '/app.js')).headers['content-type'], 'text/javascript; charset=utf-8');
  await descriptorsBackTo(held, 'after the table');
  assertAlive('after the table');
});

test('FIFOs do not hold the server up', async () => {
  const fifos = await Promise.all(Array.from({length: 8}, () => request('GET', '/fifo', {timeout: 3000})));
  assert.deepEqual(fifos.map((r) => r.status), Array(8).fill(404));
  const page = await request('GET', '/', {timeout: 3000});
  assert.equal(page.body, Page);
});

test('dropped downloads close their files', async () => {
  await request('GET', '/');
  const held = descriptors();
  const drops = 2 * DescriptorLimit;
  for (let batch = 0; batch < drops; batch += 32) {
    await Promise.all(Array.from({length: 32}, () => new Promise((resolve, reject) => {
      const req = http.get({host: '127.0.0.1', port: server.port, path: '/big.bin', agent: false}, (res) => {
        res.once('data', () => {
          req.destroy();
          resolve();
        });
      });
      req.on('error', (e) => (e.code === 'ECONNRESET' ? resolve() : reject(e)));
    })));
  }
  await descriptorsBackTo(held, `after ${drops} dropped downloads`);
  assertAlive('after the dropped downloads');
  const big = await request('GET', '/big.bin');
  assert.equal(big.body.length, BigSize);
});
