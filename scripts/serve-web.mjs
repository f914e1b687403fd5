// SPDX-License-Identifier: MIT
// A static file server for the built web page, on 127.0.0.1 only.
//   node scripts/serve-web.mjs [DIR] [--port N]
// Prints the page's address. Also imported by the browser tests.
import {createReadStream} from 'node:fs';
import {stat} from 'node:fs/promises';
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

// Serves root on 127.0.0.1; resolves to {server, url} once listening. Port 0
// takes any free port.
export function serve(root, port = 0) {
  root = path.resolve(root);
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, 'http://127.0.0.1');
      let file = path.join(root, decodeURIComponent(url.pathname));
      if (file !== root && !file.startsWith(root + path.sep)) throw new Error('outside');
      if ((await stat(file)).isDirectory()) file = path.join(file, 'index.html');
      await stat(file);
      res.writeHead(200, {
        'Content-Type': Types[path.extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      createReadStream(file).pipe(res);
    } catch {
      res.writeHead(404, {'Content-Type': 'text/plain; charset=utf-8'});
      res.end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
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
    console.error(`serve-web: cannot listen on 127.0.0.1:${port}: ${e.message}` +
                  (e.code === 'EADDRINUSE' ? ' (try --port 0 for any free port)' : ''));
    process.exit(1);
  }
}
