// The site served by a real troka-server (tools/web-build.sh's site, the
// native server of TROKA_SERVER_BIN on SQLite in a temporary folder): the
// page on the server's own origin, a stored replay opened from /r/ID, the
// online name kept over a reload, and a live game against a second player
// in a browser profile of their own, then Play Now pairing the two for a
// rated game, and the day's ranked game played live to the board, each
// page worked with the keyboard.
// Needs the native game's screenshots in TROKA_REFS (tests/web/run.sh).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { ROOT, launch, watch, sleep, tap, screenDiff, waitForScreen, settle, startTrokaServer, api } = require('./lib');

const REFS = process.env.TROKA_REFS;
const ONLINE_CFG = '/save/troka/online.cfg';

let server;
let browser;
let profile;

before(async () => {
  assert.ok(REFS && fs.existsSync(path.join(REFS, 'menu-main.png')), 'TROKA_REFS: the native screenshots');
  // Rated games short enough to play here.
  server = await startTrokaServer({ args: ['--rated-turns', '2'] });
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'troka-web-profile-'));
  browser = await launch(profile);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

// The native screens as data: the page's origin is the server's, and a
// picture from elsewhere could not be read back from a canvas.
const ref = (name) => 'data:image/png;base64,' + fs.readFileSync(path.join(REFS, `${name}.png`)).toString('base64');

async function endedMessage(page, timeoutMs) {
  await page.waitForSelector('#ended:not([hidden])', { timeout: timeoutMs });
  return page.$eval('#ended-message', (m) => (m.hidden ? '' : m.textContent));
}

test('a record sent to the server is watched from /r/ID on the server\'s own page', async () => {
  const made = await api(server.origin, 'POST', '/api/players', { body: { name: 'Replayer' } });
  assert.equal(made.status, 201, made.text);
  const sent = await api(server.origin, 'POST', '/api/records/submit', {
    player: made.json, raw: fs.readFileSync(path.join(ROOT, 'tests/replays/free-play.replay')),
  });
  assert.equal(sent.status, 201, sent.text);
  const id = sent.json.replay;

  const page = await browser.newPage();
  const problems = await watch(page);
  await page.goto(`${server.origin}/r/${id}`, { waitUntil: 'load' });
  assert.equal(new URL(page.url()).search, `?replay=/api/replays/${id}`);
  await page.waitForFunction(() => window.__frames > 0, { timeout: 60000 });
  await page.keyboard.down('KeyR'); // four times as fast
  const message = await endedMessage(page, 240000);
  await page.keyboard.up('KeyR');
  assert.equal(message, '', 'the replay played to its end');
  assert.deepEqual(problems, []);

  // One that is not there is named as the page names any unreadable replay
  // (chromium logs the 404 itself).
  await page.goto(`${server.origin}/r/999999`, { waitUntil: 'load' });
  await page.waitForSelector('#message:not([hidden])', { timeout: 60000 });
  assert.match(await page.$eval('#message', (m) => m.textContent),
    /^\/api\/replays\/999999: cannot be read: no such file \(404\)/);
  assert.deepEqual(problems.filter((p) => !/status of 404/.test(p)), []);
  await page.close();
});

// online.cfg as the game last wrote it: {id, name, secret, ...}, or null.
async function onlineConfig(page) {
  const text = await page.evaluate((file) => {
    try {
      return new TextDecoder().decode(Module.FS.readFile(file));
    } catch (e) {
      return null;
    }
  }, ONLINE_CFG);
  if (text === null) return null;
  const c = {};
  for (const line of text.split('\n')) {
    const m = /^([a-z-]+) = (.*)$/.exec(line);
    if (m) c[m[1]] = m[2];
  }
  return c;
}

async function waitForConfig(page, name) {
  for (let i = 0; i < 200; i++) {
    const c = await onlineConfig(page);
    if (c && c.name === name) return c;
    await sleep(100);
  }
  assert.fail(`online.cfg never named ${name}: ${JSON.stringify(await onlineConfig(page))}`);
}

// From the page's start to its main menu.
async function toMainMenu(page) {
  await waitForScreen(page, ref('intro-title'), 120000);
  await tap(page, 'Enter');
  await waitForScreen(page, ref('menu-main'));
}

// Main menu's Online, the item under the others.
async function toOnline(page) {
  for (let i = 0; i < 5; i++) await tap(page, 'ArrowDown');
  await tap(page, 'KeyA');
  await settle(page);
}

// Letters typed on the picker (the page is on it), Enter sends them.
async function typeIn(page, text) {
  await page.keyboard.type(text, { delay: 100 });
  await tap(page, 'Enter');
}

// A page in a browser profile of its own, its name given on the Online
// page, which it is left on.
async function newPlayerPage(name) {
  const page = await (await browser.createBrowserContext()).newPage();
  const problems = await watch(page);
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });
  await toMainMenu(page);
  await toOnline(page);
  await typeIn(page, name);
  await waitForConfig(page, name);
  await settle(page);
  return { page, problems };
}

// The results box, as any game's results screen draws it: its top edge and
// right side white.
function resultsShown(page) {
  return page.evaluate(() => {
    const d = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 320, 240).data;
    const white = (x, y) => d[(y * 320 + x) * 4] > 240 && d[(y * 320 + x) * 4 + 1] > 240 && d[(y * 320 + x) * 4 + 2] > 240;
    for (let x = 30; x < 290; x++) if (!white(x, 60)) return false;
    for (let y = 70; y < 150; y++) if (!white(300, y)) return false;
    return true;
  });
}

let first; // the first player's page, signed in
let firstProblems;

test('the online name: entered on the Online page with the keyboard, kept over a reload', async () => {
  first = await browser.newPage();
  firstProblems = await watch(first);
  await first.goto(`${server.origin}/`, { waitUntil: 'load' });
  await toMainMenu(first);
  await toOnline(first); // a first visit: the name picker
  await typeIn(first, 'wendi');
  const kept = await waitForConfig(first, 'wendi');
  assert.equal(kept['account-server'], server.origin, 'the server is the page\'s own');
  const players = await api(server.origin, 'GET', '/api/my/games', { player: { id: kept.id, secret: kept.secret } });
  assert.equal(players.status, 200, 'the server knows the name kept');

  await first.reload({ waitUntil: 'load' });
  await first.waitForFunction(() => window.__frames > 0, { timeout: 60000 });
  const back = await waitForConfig(first, 'wendi');
  assert.deepEqual(back, kept);
  assert.deepEqual(firstProblems, []);
});

test('a live online game against a second player in another browser profile, played to the results on both', async () => {
  assert.ok(first, 'the first player\'s page');
  const me = await onlineConfig(first);
  const other = await (await browser.createBrowserContext()).newPage();
  const otherProblems = await watch(other);
  await other.goto(`${server.origin}/`, { waitUntil: 'load' });

  // The first player (signed in before the reload: no picker) creates a
  // live game for two, two turns.
  await toMainMenu(first);
  await toOnline(first);
  await tap(first, 'ArrowDown');
  await tap(first, 'ArrowDown');
  await tap(first, 'KeyA'); // Create Game
  await settle(first);
  await tap(first, 'ArrowDown');
  for (let i = 0; i < 18; i++) await tap(first, 'ArrowLeft', 60); // Turn Limit 20 down to 2
  await tap(first, 'ArrowDown'); // Time: Live
  await tap(first, 'ArrowDown');
  await tap(first, 'KeyA'); // Create!
  let code = null;
  for (let i = 0; i < 100 && !code; i++) {
    const mine = await api(server.origin, 'GET', '/api/my/games', { player: me });
    code = mine.json && mine.json.games.length ? mine.json.games[0].code : null;
    if (!code) await sleep(100);
  }
  assert.ok(code, 'the game was created');
  await settle(first); // the code, large
  await tap(first, 'KeyA'); // on to the game, waiting for its seats

  // The second player: a name of their own, then Join Game with the code.
  await toMainMenu(other);
  await toOnline(other);
  await typeIn(other, 'gusto');
  await waitForConfig(other, 'gusto');
  await settle(other);
  for (let i = 0; i < 3; i++) await tap(other, 'ArrowDown');
  await tap(other, 'KeyA'); // Join Game
  await settle(other);
  await typeIn(other, code.toLowerCase());

  // Each shot from the page whose turn it is, once the server says so.
  const pages = { 1: first, 2: other };
  let game = null;
  let tapped = -1;
  for (let poll = 0; poll < 600; poll++) {
    game = (await api(server.origin, 'GET', `/api/games/${code}`)).json;
    if (game.status === 'ended') break;
    // A shot not taken after a while is pressed again (the page may have
    // been showing the other's shot).
    if (game.status === 'running' && (game.shot !== tapped || poll % 12 === 0)) {
      tapped = game.shot;
      await tap(pages[game.current], 'Space');
    }
    await sleep(250);
  }
  assert.equal(game.status, 'ended', `the game: ${JSON.stringify(game)}`);
  const shots = game.history.filter((e) => e.type === 'shot');
  assert.deepEqual(shots.map((e) => e.seat).sort(), [1, 2], 'one shot from each seat');
  assert.ok(shots.every((e) => !e.computer), 'both shots fired by the players, not the server\'s computer');

  // Both pages end on the results, the same on both.
  for (const page of [first, other]) {
    for (let i = 0; i < 200 && !(await resultsShown(page)); i++) await sleep(100);
    assert.ok(await resultsShown(page), 'the results screen');
  }
  const shown = await first.evaluate(() => document.getElementById('canvas').toDataURL());
  assert.ok((await screenDiff(other, shown)) <= 0.03, 'both pages show the same results');
  assert.deepEqual(firstProblems, []);
  assert.deepEqual(otherProblems, []);
});

// White text drawn under the results box, where a rated game's results put
// both ratings (about 180 pixels for two lines; "Ratings to come..." alone
// is about half that).
function linesUnderResults(page) {
  return page.evaluate(() => {
    const d = document.getElementById('canvas').getContext('2d').getImageData(0, 163, 320, 50).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 240 && d[i + 1] > 240 && d[i + 2] > 240) n++;
    return n;
  });
}

// Each shot from the page whose turn it is, once the server says so, to the end.
async function playToTheEnd(code, pages) {
  let game = null;
  let tapped = -1;
  for (let poll = 0; poll < 600; poll++) {
    game = (await api(server.origin, 'GET', `/api/games/${code}`)).json;
    if (game.status === 'ended') break;
    if (game.status === 'running' && (game.shot !== tapped || poll % 12 === 0)) {
      tapped = game.shot;
      await tap(pages[game.current], 'Space');
    }
    await sleep(250);
  }
  return game;
}

test('Play Now pairs the two pages for a rated game, whose results show both ratings', async () => {
  assert.ok(first, 'the first player\'s page');
  const pages = [first];
  const { page: other, problems: otherProblems } = await newPlayerPage('pippa');
  pages.push(other);

  // The first page leaves the last game's results for the Online page.
  await tap(first, 'KeyA');
  await settle(first);
  const players = [await onlineConfig(first), await onlineConfig(other)];
  // Play Now is the item above Server, the last: two UP from the first.
  for (const page of pages) {
    await tap(page, 'ArrowUp');
    await tap(page, 'ArrowUp');
    await tap(page, 'KeyA');
    await sleep(500);
  }
  let code = null;
  for (let i = 0; i < 100 && !code; i++) {
    const q = await api(server.origin, 'GET', '/api/play-now', { player: players[0] });
    code = q.json && q.json.state === 'paired' ? q.json.code : null;
    if (!code) await sleep(100);
  }
  assert.ok(code, 'the two were paired');

  const info = (await api(server.origin, 'GET', `/api/games/${code}`)).json;
  assert.equal(info.rated, true);
  const bySeat = {};
  for (const s of info.seats) bySeat[s.seat] = s.name === 'pippa' ? other : first;
  const game = await playToTheEnd(code, bySeat);
  assert.equal(game.status, 'ended', `the game: ${JSON.stringify(game)}`);
  const end = game.history.find((e) => e.type === 'end');
  assert.equal(end.ratings.length, 2, 'the end carries both ratings');

  // Both pages end on the results, the ratings' lines under the box.
  for (const page of pages) {
    for (let i = 0; i < 200 && !(await resultsShown(page)); i++) await sleep(100);
    assert.ok(await resultsShown(page), 'the results screen');
    let lines = 0;
    for (let i = 0; i < 100 && (lines = await linesUnderResults(page)) < 140; i++) await sleep(100);
    assert.ok(lines >= 140, `both ratings under the results (${lines} white pixels)`);
  }
  assert.deepEqual(firstProblems, []);
  assert.deepEqual(otherProblems, []);
});

test('the ranked daily played live in the page: seen at every check point, H does nothing, then ranked', async () => {
  const { page, problems } = await newPlayerPage('dayla');
  await tap(page, 'KeyA'); // Daily, the first item
  await sleep(1000); // the page asks the server for the day
  await settle(page);
  await tap(page, 'KeyA'); // Play: the day's ranked attempt

  // The Fixed Timer's minute in real time, with a check point every five
  // seconds of it. A shot every four seconds, which has landed before the
  // next (presses that wait fire one after the other, past the minute), and
  // H now and then, which a hint would follow.
  let shown = false;
  for (let s = 0; s < 120 && !(shown = await resultsShown(page)); s++) {
    if (s < 44 && s % 4 === 0) await tap(page, s % 20 === 8 ? 'KeyH' : 'Space');
    await sleep(1000);
  }
  assert.ok(shown, 'the results screen after the minute');
  await tap(page, 'KeyA'); // on to the Daily page, where the game goes

  // Ranked only if the server watched every check point arrive in time and
  // the game sent is the one watched, played without a hint.
  let entry = null;
  for (let i = 0; i < 240 && !entry; i++) {
    const board = await api(server.origin, 'GET', '/api/daily/board');
    entry = board.json && board.json.entries.find((e) => e.name === 'dayla');
    if (!entry) await sleep(500);
  }
  assert.ok(entry, 'the day\'s board holds the game');
  assert.equal(typeof entry.score, 'number', JSON.stringify(entry));
  assert.deepEqual(problems, []);
  await page.close();
});
