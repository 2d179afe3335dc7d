// Shared by the browser test and the measuring script: a static server for
// the built site on 127.0.0.1, Debian's chromium, and looks at the screen.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '../..');
const SITE = process.env.TROKA_SITE || path.join(ROOT, 'build-web/site');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.replay': 'application/octet-stream',
};

// Serves the site at /, and extra folders under their own prefixes
// (e.g. {'/replays/': dir}). Only files inside those folders.
function serve(extra = {}) {
  const mounts = Object.entries(extra).concat([['/', SITE]]);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let file = null;
    for (const [prefix, dir] of mounts) {
      if (!url.pathname.startsWith(prefix)) continue;
      let rel = decodeURIComponent(url.pathname.slice(prefix.length));
      if (rel === '' || rel.endsWith('/')) rel += 'index.html';
      const full = path.resolve(dir, rel);
      if (full.startsWith(path.resolve(dir) + path.sep)) file = full;
      break;
    }
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.origin = `http://127.0.0.1:${server.address().port}`;
      resolve(server);
    });
  });
}

function launch(userDataDir) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir,
    args: [
      '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
      '--disable-background-networking', '--disable-component-update', '--disable-default-apps',
      '--disable-sync', '--disable-extensions', '--no-first-run', '--no-default-browser-check',
      '--metrics-recording-only', '--mute-audio', '--disable-features=Translate,MediaRouter',
      // A page in the background must not be slowed down: it is the only one.
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows',
    ],
  });
}

// Watches a page for what must never happen: an uncaught error or an
// abort. Counts the frames the game presents.
async function watch(page) {
  const problems = [];
  page.on('pageerror', (err) => problems.push('page error: ' + err.message));
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push('console error: ' + msg.text());
  });
  await page.evaluateOnNewDocument(() => {
    window.__frames = 0;
    window.__firstFrameAt = 0;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      window.__frames++;
      if (!window.__firstFrameAt) window.__firstFrameAt = performance.now();
      return put.apply(this, args);
    };
  });
  return problems;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One button of the desktop map, held for a few frames of the game's 30.
async function tap(page, key, ms = 120) {
  await page.keyboard.down(key);
  await sleep(ms);
  await page.keyboard.up(key);
  await sleep(80);
}

// How far the game's screen is from a picture of the native game
// (tools/screenshots.sh writes them at twice the size): the share of its
// 8 x 8 blocks whose colours differ on average by more than 24 of 255. The
// star field moves on both, a star or two in a block stays under that.
async function screenDiff(page, refUrl) {
  return page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const ref = document.createElement('canvas');
    ref.width = 320;
    ref.height = 240;
    const rc = ref.getContext('2d');
    rc.imageSmoothingEnabled = false;
    rc.drawImage(img, 0, 0, 320, 240);
    const want = rc.getImageData(0, 0, 320, 240).data;
    const game = document.getElementById('canvas');
    if (game.width !== 320 || game.height !== 240) throw new Error(`the canvas is ${game.width} x ${game.height}`);
    const got = game.getContext('2d').getImageData(0, 0, 320, 240).data;
    let differ = 0;
    for (let by = 0; by < 240; by += 8) {
      for (let bx = 0; bx < 320; bx += 8) {
        let sum = 0;
        for (let y = by; y < by + 8; y++) {
          for (let x = bx; x < bx + 8; x++) {
            const i = (y * 320 + x) * 4;
            sum += Math.abs(want[i] - got[i]) + Math.abs(want[i + 1] - got[i + 1]) + Math.abs(want[i + 2] - got[i + 2]);
          }
        }
        if (sum / 192 > 24) differ++;
      }
    }
    return differ / 1200;
  }, refUrl);
}

// Waits until the game shows the named native screen (nearly: a blinking
// text or pointer may differ).
async function waitForScreen(page, refUrl, timeoutMs = 60000, tolerance = 0.03) {
  const end = Date.now() + timeoutMs;
  let diff = 1;
  while (Date.now() < end) {
    diff = await screenDiff(page, refUrl);
    if (diff <= tolerance) return diff;
    await sleep(250);
  }
  // What was there instead, to look at.
  const label = refUrl.startsWith('data:') ? 'screen' : path.basename(refUrl, '.png');
  const shot = path.join(os.tmpdir(), `troka-web-${label}-${Date.now()}.png`);
  const data = await page.evaluate(() => document.getElementById('canvas').toDataURL());
  fs.writeFileSync(shot, Buffer.from(data.split(',')[1], 'base64'));
  throw new Error(`the screen never matched ${label}: ${(diff * 100).toFixed(1)}% of its blocks differ (the screen: ${shot})`);
}

// Waits until the game's screen holds still (doors opened, a page drawn):
// two looks a few frames apart that match, the moving stars aside.
async function settle(page, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let before = await page.evaluate(() => document.getElementById('canvas').toDataURL());
  let still = 0;
  while (Date.now() < end) {
    await sleep(200);
    if ((await screenDiff(page, before)) <= 0.005) {
      if (++still >= 2) return;
    } else {
      still = 0;
    }
    before = await page.evaluate(() => document.getElementById('canvas').toDataURL());
  }
  throw new Error('the screen never held still');
}

// A port nothing listens on right now.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// A real troka-server (TROKA_SERVER_BIN, built natively) serving a site (the
// built one unless told) on a free port, with SQLite in a folder of its own
// and the native game as the replays' verifier. Resolves once it answers.
// .end() and .start() stop and start it again on the same port and database
// (.restart() both); .stop() ends it for good and removes the folder.
async function startTrokaServer({ site = SITE, args = [] } = {}) {
  const bin = process.env.TROKA_SERVER_BIN;
  if (!bin || !fs.existsSync(bin)) throw new Error(`TROKA_SERVER_BIN: no troka-server at ${bin}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'troka-web-server-'));
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const all = ['--listen', `127.0.0.1:${port}`, '--site', site, '--db', `sqlite:${path.join(dir, 'db')}`,
    '--data', path.join(ROOT, 'data'), '--verify-seconds', '120', '--refusal-hold', '0', ...args];
  if (process.env.TROKA_VERIFIER) all.push('--verifier', process.env.TROKA_VERIFIER);
  let child = null;
  let exited = null;
  let log = '';

  const end = async () => {
    if (child && exited === null) {
      const gone = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await gone;
    }
    child = null;
  };
  const run = async () => {
    exited = null;
    child = spawn(bin, all, { stdio: ['ignore', 'ignore', 'pipe'] });
    child.stderr.on('data', (d) => { log += d; });
    child.on('exit', (code, signal) => { exited = signal || code; });
    for (let i = 0; i < 200 && exited === null; i++) {
      try {
        if ((await fetch(`${origin}/api/daily`)).ok) return;
      } catch (e) {
        // not listening yet
      }
      await sleep(50);
    }
    await end();
    throw new Error(`troka-server did not start (exit ${exited}): ${log}`);
  };
  const stop = async () => {
    await end();
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    await run();
  } catch (e) {
    fs.rmSync(dir, { recursive: true, force: true });
    throw e;
  }
  return { origin, stop, end, start: run, restart: async () => { await end(); await run(); }, log: () => log };
}

// The server's API as a player of the test's own: JSON in and out.
async function api(origin, method, route, { body, player, raw } = {}) {
  const headers = {};
  if (player) headers.Authorization = `Bearer ${player.id}:${player.secret}`;
  let payload;
  if (raw) {
    headers['Content-Type'] = 'application/octet-stream';
    payload = raw;
  } else if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    payload = JSON.stringify(body);
  }
  const r = await fetch(origin + route, { method, headers, body: payload, redirect: 'manual' });
  const text = await r.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch (e) {
    json = null;
  }
  return { status: r.status, json, text, headers: r.headers };
}

module.exports = {
  ROOT, SITE, serve, launch, watch, sleep, tap, screenDiff, waitForScreen, settle, startTrokaServer, api,
};
