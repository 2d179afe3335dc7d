// The browser's network layer (src/platform/web/web_net.cpp) on its own, in
// a page served by a real troka-server: requests and their answers, byte for
// byte, failures, event streams that survive the server going away, and the
// table of cases the desktop's layer is held to as well
// (tests/online/net_cases.json, played by tests/online/net_peer.py).
// The page is tests/web/net_probe.cpp (target troka_net_probe).
'use strict';

const { spawn } = require('child_process');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const { ROOT, launch, watch, sleep, startTrokaServer, api } = require('./lib');

const PROBE = process.env.TROKA_NET_PROBE || path.join(ROOT, 'build-web/net-probe');
const CASES = path.join(ROOT, 'tests/online/net_cases.json');

let server;
let browser;
let profile;
let page;
let problems;
let peer;
let peerOrigin;

before(async () => {
  assert.ok(fs.existsSync(path.join(PROBE, 'index.wasm')), `no probe in ${PROBE}: build target troka_net_probe`);
  // A player may make 1 signed request a second (bursts of 4): a 429 is easy to get.
  server = await startTrokaServer({ site: PROBE, args: ['--rate-player', '1'] });
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'troka-web-profile-'));
  browser = await launch(profile);
  peerOrigin = await startPeer();
  page = await browser.newPage();
  problems = await watch(page);
  await page.goto(`${server.origin}/index.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.probeReady, { timeout: 60000 });
});

after(async () => {
  if (peer) peer.kill();
  if (browser) await browser.close();
  if (server) await server.stop();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

const text = (hex) => Buffer.from(hex, 'hex').toString('utf8');
// What chromium logs of refused connections and error statuses is expected
// here; anything else is a fault.
const faults = () => problems.filter((p) => !/Failed to load resource|net::ERR_CONNECTION_REFUSED/.test(p));

// Starts requests in the page and polls each until it is over (a bounded
// number of polls, as the game's frames would).
function requests(list) {
  return page.evaluate(async (list) => {
    const handles = list.map((q) => Module.ccall('probe_start', 'number',
      ['string', 'string', 'string', 'string', 'string', 'number'],
      [q.method || 'GET', q.url, q.body || '', q.type || '', q.auth || '', q.timeoutMs || 10000]));
    const answers = handles.map(() => null);
    for (let poll = 0; poll < 1000 && answers.includes(null); poll++) {
      handles.forEach((h, i) => {
        if (answers[i]) return;
        const a = JSON.parse(Module.ccall('probe_take', 'string', ['number'], [h]));
        if (a.state !== 0) answers[i] = a;
      });
      await new Promise((r) => setTimeout(r, 20));
    }
    return answers;
  }, list);
}
const request = async (q) => (await requests([q]))[0];
const openCount = () => page.evaluate(() => Module.ccall('probe_open_count', 'number', [], []));
const bearer = (p) => `Bearer ${p.id}:${p.secret}`;

// A server that takes connections and never says a word.
function silentServer() {
  return new Promise((resolve) => {
    const sockets = [];
    const s = net.createServer((c) => sockets.push(c));
    s.listen(0, '127.0.0.1', () => {
      s.url = `http://127.0.0.1:${s.address().port}/`;
      s.done = () => { sockets.forEach((c) => c.destroy()); s.close(); };
      resolve(s);
    });
  });
}

test('requests: JSON and bytes both ways, statuses, Retry-After, failures, cancelling', async () => {
  const o = server.origin;
  assert.equal(await page.evaluate(() => Module.ccall('probe_origin', 'string', [], [])), o, 'the page\'s own origin');

  const made = await request({ method: 'POST', url: `${o}/api/players`, type: 'application/json',
    body: Buffer.from('{"name":"Prober"}').toString('hex') });
  assert.equal(made.state, 1, text(made.error));
  assert.equal(made.status, 201);
  const player = JSON.parse(text(made.body));
  assert.equal(player.name, 'Prober');

  // A replay (NULs and all) goes up and comes back the same.
  const replay = fs.readFileSync(path.join(ROOT, 'tests/replays/free-play.replay'));
  const sent = await request({ method: 'POST', url: `${o}/api/records/submit`, type: 'application/octet-stream',
    auth: bearer(player), body: replay.toString('hex') });
  assert.equal(sent.status, 201, text(sent.body));
  const back = await request({ url: `${o}/api/replays/${JSON.parse(text(sent.body)).replay}` });
  assert.ok(Buffer.from(back.body, 'hex').equals(replay), 'the replay fetched is the one sent');

  // An error status is an answer, not a failure.
  const cases = [
    { q: { url: `${o}/api/my/games`, auth: bearer(player) }, status: 200 },
    { q: { url: `${o}/api/my/games` }, status: 401 },
    { q: { url: `${o}/api/my/games`, auth: `Bearer ${player.id}:wrong` }, status: 401 },
    { q: { url: `${o}/api/games/NOSUCH` }, status: 404 },
    { q: { method: 'POST', url: `${o}/api/players`, type: 'application/json', body: Buffer.from('[').toString('hex') },
      status: 400 },
  ];
  const answers = await requests(cases.map((c) => c.q));
  cases.forEach((c, i) => {
    assert.equal(answers[i].state, 1, `${c.q.url}: ${text(answers[i].error)}`);
    assert.equal(answers[i].status, c.status, c.q.url);
  });
  assert.match(text(answers[1].body), /"error"/);

  // A player's burst used up: 429 with the seconds to wait.
  const fresh = (await api(o, 'POST', '/api/players', { body: { name: 'Hasty' } })).json;
  const burst = await requests(Array.from({ length: 10 }, () => ({ url: `${o}/api/my/games`, auth: bearer(fresh) })));
  const limited = burst.filter((a) => a.status === 429);
  assert.ok(limited.length > 0, `no 429 in ${burst.map((a) => a.status)}`);
  assert.ok(limited.every((a) => a.retryAfter >= 1), `Retry-After: ${limited.map((a) => a.retryAfter)}`);

  // Nobody there; somebody who never answers; and a request nobody wants.
  const silent = await silentServer();
  const closed = await new Promise((r) => { const s = net.createServer(); s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => r(p)); }); });
  const [refused, mute] = await requests([
    { url: `http://127.0.0.1:${closed}/api/daily` },
    { url: silent.url, timeoutMs: 1000 },
  ]);
  assert.equal(refused.state, 2);
  assert.equal(text(refused.error), 'cannot connect');
  assert.equal(mute.state, 2);
  assert.equal(text(mute.error), 'timed out');

  const dropped = await page.evaluate((url) => {
    const h = Module.ccall('probe_start', 'number', ['string', 'string', 'string', 'string', 'string', 'number'],
      ['GET', url, '', '', '', 10000]);
    const during = Module.ccall('probe_open_count', 'number', [], []);
    Module.ccall('probe_cancel', null, ['number'], [h]);
    return { during, after: JSON.parse(Module.ccall('probe_take', 'string', ['number'], [h])) };
  }, silent.url);
  assert.equal(dropped.during, 1);
  assert.equal(dropped.after.state, 2, 'a cancelled request is forgotten');
  silent.done();
  assert.equal(await openCount(), 0);
  assert.deepEqual(faults(), []);
});

// Takes the stream's events until it has `count` of `type` (any type when
// none is given), polling a bounded number of times.
async function eventsUntil(stream, got, { count, type }) {
  const enough = (events) => events.filter((e) => !type || e.type === type).length >= count;
  const more = await page.evaluate(async (stream, have, count, type) => {
    const text = (hex) => new TextDecoder().decode(Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16)));
    const out = [];
    for (let poll = 0; poll < 1500; poll++) {
      for (;;) {
        const e = Module.ccall('probe_next', 'string', ['number'], [stream]);
        if (!e) break;
        const { id, type, data } = JSON.parse(e);
        out.push({ id, type: text(type), data: text(data) });
      }
      if (have.concat(out).filter((e) => !type || e.type === type).length >= count) break;
      await new Promise((r) => setTimeout(r, 20));
    }
    return out;
  }, stream, got, count, type || '');
  const all = got.concat(more.map((e) => ({ ...e, data: JSON.parse(e.data) })));
  assert.ok(enough(all), `the stream stopped at ${JSON.stringify(all.map((e) => [e.id, e.type]))}`);
  return all;
}
const connected = (stream) => page.evaluate((s) => {
  const c = JSON.parse(Module.ccall('probe_connected', 'string', ['number'], [s]));
  return { connected: c.connected, error: c.error };
}, stream);
async function waitConnected(stream, want) {
  for (let i = 0; i < 500; i++) {
    if ((await connected(stream)).connected === want) return;
    await sleep(20);
  }
  assert.fail(`the stream never became ${want ? 'connected' : 'disconnected'}`);
}
const ids = (events) => events.map((e) => e.id);

test('event streams: catch up, live, across a restart and a refusal, from a given event', async () => {
  const o = server.origin;
  const a = (await api(o, 'POST', '/api/players', { body: { name: 'Streamer' } })).json;
  const b = (await api(o, 'POST', '/api/players', { body: { name: 'Joiner' } })).json;
  const made = await api(o, 'POST', '/api/games', { player: a, body: { players: 2, turns: 4, turnSeconds: 600 } });
  assert.equal(made.status, 201, made.text);
  const code = made.json.code;
  const url = `${o}/api/games/${code}/events`;
  const seatOf = { 1: a };
  // The seat to play fires at the middle of the first side.
  const shoot = async () => {
    const g = (await api(o, 'GET', `/api/games/${code}`)).json;
    const r = await api(o, 'POST', `/api/games/${code}/shots`, {
      player: seatOf[g.current], body: { shot: g.shot, side: 0, position: 5 } });
    assert.equal(r.status, 200, r.text);
  };

  const stream = await page.evaluate((u) => Module.ccall('probe_open', 'number', ['string', 'number'], [u, 0]), url);
  let events = await eventsUntil(stream, [], { count: 1 });
  assert.deepEqual(events.map((e) => [e.id, e.type]), [[1, 'join']], 'what happened before it opened');
  await waitConnected(stream, true);
  const joined = await api(o, 'POST', `/api/games/${code}/join`, { player: b });
  seatOf[joined.json.seat] = b;
  events = await eventsUntil(stream, events, { count: 1, type: 'start' });
  assert.deepEqual(events.map((e) => e.type), ['join', 'join', 'start']);
  await shoot();
  events = await eventsUntil(stream, events, { count: 1, type: 'shot' });

  // The server goes and comes back: the stream reconnects with Last-Event-ID.
  await server.restart();
  await shoot();
  events = await eventsUntil(stream, events, { count: 2, type: 'shot' });
  await waitConnected(stream, true);

  // The server refuses the stream for a while: it is asked for again, a
  // second apart, from the last event seen.
  await server.end();
  const asked = [];
  const refuser = http.createServer((req, res) => {
    asked.push({ url: req.url, last: req.headers['last-event-id'] });
    res.writeHead(503, { 'Content-Type': 'application/json' });
    res.end('{"error":"not now"}');
  });
  await new Promise((r) => refuser.listen(Number(new URL(o).port), '127.0.0.1', r));
  const last = events[events.length - 1].id;
  for (let i = 0; i < 400 && asked.length < 2; i++) await sleep(25);
  await waitConnected(stream, false);
  const why = text((await connected(stream)).error);
  await new Promise((r) => { refuser.closeAllConnections(); refuser.close(r); });
  assert.ok(asked.length >= 2 && asked.every((a) => a.url === `/api/games/${code}/events` && a.last === String(last)),
    `asked: ${JSON.stringify(asked)}`);
  assert.equal(why, 'not now', 'the server\'s reason');
  await server.start();
  await shoot();
  events = await eventsUntil(stream, events, { count: 3, type: 'shot' });
  assert.deepEqual(ids(events), events.map((e, i) => i + 1), 'every event once, in order');
  assert.ok(events.every((e) => typeof e.data === 'object'), 'each event\'s data is its JSON');

  // Opened from a given event: only what came after it.
  const later = await page.evaluate((u) => Module.ccall('probe_open', 'number', ['string', 'number'], [u, 3]), url);
  const rest = await eventsUntil(later, [], { count: events.length - 3 });
  assert.deepEqual(ids(rest), ids(events).slice(3));

  assert.equal(await openCount(), 2);
  await page.evaluate((s, t) => {
    Module.ccall('probe_close', null, ['number'], [s]);
    Module.ccall('probe_close', null, ['number'], [t]);
  }, stream, later);
  assert.equal(await openCount(), 0);
  assert.deepEqual(faults(), []);
});

// ---- The table both layers are held to ----

// Starts tests/online/net_peer.py; resolves to its origin.
function startPeer() {
  return new Promise((resolve, reject) => {
    peer = spawn('python3', [path.join(ROOT, 'tests/online/net_peer.py'), CASES], { stdio: ['ignore', 'pipe', 'inherit'] });
    peer.on('error', reject);
    peer.stdout.once('data', (d) => resolve(`http://127.0.0.1:${parseInt(String(d), 10)}`));
  });
}
const peerAsked = async (origin, name) => (await (await fetch(`${origin}/asked/${name}`)).json());

test('the table of cases: requests end as it says', async () => {
  const cases = JSON.parse(fs.readFileSync(CASES, 'utf8'));
  const origin = peerOrigin;
  const url = (c) => (c.path ? server.origin + c.path : `${origin}/c/${c.name}`);
  for (const c of cases.requests) {
    const a = await request({ method: c.method, url: url(c), type: c.type,
      body: Buffer.from(c.body || '').toString('hex'), timeoutMs: c.timeoutMs });
    const want = c.want;
    const body = Buffer.from(a.body, 'hex');
    assert.ok(a, `${c.name}: still waiting`);
    assert.equal(a.state, want.state === 'answered' ? 1 : 2, `${c.name}: ${text(a.error)}`);
    if (want.state === 'answered') {
      assert.equal(a.status, want.status, c.name);
    } else {
      // Nothing half-read is handed on.
      assert.equal(a.status, 0, c.name);
      assert.equal(a.bodyBytes, 0, c.name);
      assert.equal(text(a.error), want.error, c.name);
    }
    if ('bodyBytes' in want) assert.equal(a.bodyBytes, want.bodyBytes, c.name);
    if ('reason' in want) assert.equal(JSON.parse(body.toString('utf8')).error, want.reason, c.name);
    if ('retryAfter' in want) assert.equal(a.retryAfter, want.retryAfter, c.name);
  }
  assert.equal(await openCount(), 0);
});

test('the table of cases: streams hand out what it says', async () => {
  const cases = JSON.parse(fs.readFileSync(CASES, 'utf8'));
  const origin = peerOrigin;
  const url = (c) => (c.path ? server.origin + c.path : `${origin}/c/${c.name}`);
  for (const c of cases.streams) {
    const says = c.says || [];
    const asks = c.asked || [];
    // The page polls as the game's frames would, noting each reason it gives
    // while not connected.
    const seen = await page.evaluate(async (u, last, count, says) => {
      const text = (hex) => new TextDecoder().decode(Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16)));
      const stream = Module.ccall('probe_open', 'number', ['string', 'number'], [u, last]);
      const events = [];
      const said = new Set();
      for (let poll = 0; poll < 1000; poll++) {
        for (;;) {
          const e = Module.ccall('probe_next', 'string', ['number'], [stream]);
          if (!e) break;
          const { id, type, data } = JSON.parse(e);
          events.push([id, text(type), text(data)]);
        }
        const c = JSON.parse(Module.ccall('probe_connected', 'string', ['number'], [stream]));
        if (!c.connected && text(c.error) !== 'connecting') said.add(text(c.error));
        if (events.length >= count && says.every((w) => said.has(w))) break;
        await new Promise((r) => setTimeout(r, 20));
      }
      return { stream, events, said: [...said] };
    }, url(c), c.lastEventId || 0, c.events.length, says);
    // The stream goes on by itself meanwhile: wait for the connections the
    // case wants to have been asked for.
    let asked = [];
    for (let i = 0; i < 200 && asks.length; i++) {
      asked = await peerAsked(origin, c.name);
      if (asked.length >= asks.length) break;
      await sleep(20);
    }
    await page.evaluate((s) => Module.ccall('probe_close', null, ['number'], [s]), seen.stream);
    for (const w of says) assert.ok(seen.said.includes(w), `${c.name}: said ${JSON.stringify(seen.said)}, not ${w}`);
    assert.deepEqual(seen.events, c.events, c.name);
    assert.equal(asked.length, asks.length, `${c.name}: ${JSON.stringify(asked)}`);
    asks.forEach((want, i) => {
      // Where to resume from goes in the header, never in the address.
      assert.equal(asked[i].target, `/c/${c.name}`, c.name);
      for (const [header, value] of Object.entries(want)) {
        assert.equal(asked[i].headers[header], value === null ? undefined : value, `${c.name} ${i}: ${header}`);
      }
    });
  }
  assert.equal(await openCount(), 0);
});
