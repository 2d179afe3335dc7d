// The built site (tools/web-build.sh) in Debian's chromium: keyboard to the
// menu, a little Free Play, its record kept over a reload, a golden replay
// watched from the address, and the on-screen console on a phone.
// Needs the native game's screenshots in TROKA_REFS (tests/web/run.sh).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { KnownDevices } = require('puppeteer-core');
const { ROOT, serve, launch, watch, sleep, tap, waitForScreen } = require('./lib');

const REFS = process.env.TROKA_REFS;
const SAVE = '/save/troka/2.png';

let server;
let browser;
let profile;
let fixtures;

before(async () => {
  assert.ok(REFS && fs.existsSync(path.join(REFS, 'menu-main.png')), 'TROKA_REFS: the native screenshots');
  fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'troka-web-fixtures-'));
  // Not a replay at all: the page must say so in the game's words.
  fs.writeFileSync(path.join(fixtures, 'garbage.replay'), 'this is not a replay\n');
  server = await serve({
    '/replays/': path.join(ROOT, 'tests/replays'),
    '/refs/': REFS,
    '/fixtures/': fixtures,
  });
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'troka-web-profile-'));
  browser = await launch(profile);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  for (const dir of [profile, fixtures]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const ref = (name) => `${server.origin}/refs/${name}.png`;

async function open(page, query = '') {
  await page.goto(`${server.origin}/index.html${query}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.__frames > 0, { timeout: 60000 });
}

// The save file as the game last wrote it, or null.
function readSave(page) {
  return page.evaluate((file) => {
    try {
      return new TextDecoder().decode(Module.FS.readFile(file));
    } catch (e) {
      return null;
    }
  }, SAVE);
}
// Line 6 of the save: the most points one shot has earned.
const bestShot = (save) => (save === null ? null : parseInt(save.split('\n')[5], 10));

async function endedMessage(page, timeoutMs) {
  await page.waitForSelector('#ended:not([hidden])', { timeout: timeoutMs });
  return page.$eval('#ended-message', (m) => (m.hidden ? '' : m.textContent));
}

test('keyboard: title to menu, Free Play, its replay downloaded, the record kept over a reload, Quit', async () => {
  const page = await browser.newPage();
  const problems = await watch(page);
  await open(page);
  await waitForScreen(page, ref('intro-title'), 120000);
  await tap(page, 'Enter');
  await waitForScreen(page, ref('menu-main'));

  await tap(page, 'KeyA'); // Single Player
  await waitForScreen(page, ref('menu-single'));
  for (let i = 0; i < 3; i++) await tap(page, 'ArrowDown');
  await tap(page, 'KeyA'); // Free Play
  await sleep(2500);

  // Shots from a few places round the edge until one explodes a set; the
  // pause writes the save, so each round looks there.
  let score = 0;
  for (let round = 0; round < 8 && !(score > 0); round++) {
    for (let shot = 0; shot < 4; shot++) {
      await page.keyboard.down('ArrowRight');
      await sleep(150 + 90 * ((round * 4 + shot) % 5));
      await page.keyboard.up('ArrowRight');
      await tap(page, 'Space');
      await sleep(900);
    }
    await tap(page, 'Escape'); // pause
    await sleep(1500);
    score = bestShot(await readSave(page));
    if (!(score > 0)) {
      await tap(page, 'KeyA'); // Return to Game
      await sleep(1500);
    }
  }
  assert.ok(score > 0, `no shot of Free Play exploded a set (best shot saved: ${score})`);
  for (let i = 0; i < 3; i++) await tap(page, 'ArrowDown');
  await tap(page, 'KeyA'); // Quit to Menu
  await waitForScreen(page, ref('menu-main'));

  // The page's link hands over the game just played.
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'troka-web-downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#last-replay');
  const got = path.join(downloads, 'last.replay');
  for (let i = 0; i < 100 && !fs.existsSync(got); i++) await sleep(100);
  assert.ok(fs.existsSync(got), 'the last replay was not downloaded');
  assert.equal(fs.readFileSync(got).subarray(0, 8).toString(), 'TROKARPL');
  fs.rmSync(downloads, { recursive: true, force: true });

  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__frames > 0, { timeout: 60000 });
  await sleep(1000);
  assert.equal(bestShot(await readSave(page)), score, 'the record after a reload');

  // Quit leaves a page that says so, not a frozen canvas.
  await waitForScreen(page, ref('intro-title'), 120000);
  await tap(page, 'Enter');
  await waitForScreen(page, ref('menu-main'));
  for (let i = 0; i < 4; i++) await tap(page, 'ArrowDown');
  await tap(page, 'KeyA');
  assert.equal(await endedMessage(page, 60000), '');
  assert.equal(await page.$eval('#app', (a) => a.hidden), true);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a golden replay from the address plays to its end; a bad one, given or opened, is named', async () => {
  const page = await browser.newPage();
  const problems = await watch(page);
  await open(page, '?replay=replays/free-play.replay');
  await page.keyboard.down('KeyR'); // four times as fast
  const message = await endedMessage(page, 240000);
  await page.keyboard.up('KeyR');
  assert.equal(message, '');
  assert.match(await page.$eval('#ended h1', (h) => h.textContent), /game has ended/);

  await page.goto(`${server.origin}/index.html?replay=fixtures/garbage.replay`, { waitUntil: 'load' });
  const bad = await endedMessage(page, 60000);
  assert.match(bad, /^fixtures\/garbage\.replay: cannot be read: /);

  // The same file opened with the page's button: kept over the reload into it.
  await page.goto(`${server.origin}/index.html`, { waitUntil: 'load' });
  const input = await page.$('#replay-file');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), input.uploadFile(path.join(fixtures, 'garbage.replay'))]);
  assert.match(await endedMessage(page, 60000), /^garbage\.replay: cannot be read: /);

  // Another site's file is not fetched at all.
  await page.goto(`${server.origin}/index.html?replay=http://localhost:9/x.replay`, { waitUntil: 'load' });
  await page.waitForSelector('#message:not([hidden])', { timeout: 60000 });
  assert.match(await page.$eval('#message', (m) => m.textContent), /only a replay from this site/);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a phone: the console under the screen, beside it turned; taps are buttons', async () => {
  const page = await browser.newPage();
  const problems = await watch(page);
  await page.emulate(KnownDevices['Pixel 5']);
  await open(page);

  const names = await page.$$eval('[data-button]', (els) => els.map((e) => e.dataset.button));
  assert.deepEqual(names.slice().sort(), ['A', 'B', 'DOWN', 'DOWNLEFT', 'DOWNRIGHT', 'L', 'LEFT', 'R',
    'RIGHT', 'SELECT', 'START', 'UP', 'UPLEFT', 'UPRIGHT', 'X', 'Y']);
  const box = (sel) => page.$eval(sel, (e) => e.getBoundingClientRect().toJSON());
  const screen = await box('#canvas');
  const dpr = await page.evaluate(() => devicePixelRatio);
  assert.equal(Math.round(screen.width * dpr) % 320, 0, `whole steps: ${screen.width} css px at ${dpr}`);
  assert.ok(screen.width * 2 > 393, 'as wide as the phone allows');
  assert.ok((await box('.dpad')).top >= screen.bottom, 'the console below the screen');

  await waitForScreen(page, ref('intro-title'), 120000);
  const a = await page.$('[data-button="A"]');
  await a.tap();
  await waitForScreen(page, ref('menu-main'));

  // Every button reaches the game as the console's button, down then up.
  await page.evaluate(() => {
    const press = Module._troka_press;
    window.__presses = [];
    Module._troka_press = (b, d) => { window.__presses.push(`${b} ${d}`); press(b, d); };
  });
  // In an order that never leaves the menus: START on the main page would
  // quit, so it comes last, from the Single Player page.
  const buttons = [
    ['UP', 0], ['UPLEFT', 1], ['LEFT', 2], ['DOWNLEFT', 3], ['DOWN', 4], ['DOWNRIGHT', 5],
    ['RIGHT', 6], ['UPRIGHT', 7], ['SELECT', 9], ['L', 10], ['R', 11], ['A', 12], ['X', 14],
    ['A', 12], ['Y', 15], ['B', 13], ['START', 8],
  ];
  for (const [name, number] of buttons) {
    await page.evaluate(() => { window.__presses = []; });
    await (await page.$(`[data-button="${name}"]`)).tap();
    await sleep(120);
    assert.deepEqual(await page.evaluate(() => window.__presses), [`${number} 1`, `${number} 0`], name);
  }
  // ... and the game took them: back on the main page, still running.
  await waitForScreen(page, ref('menu-main'));

  await page.setViewport({ width: 851, height: 393, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true, isLandscape: true });
  await sleep(500);
  const turned = await box('#canvas');
  assert.ok((await box('.dpad')).right <= turned.left, 'd-pad left of the screen');
  assert.ok((await box('.face')).left >= turned.right, 'A B X Y right of the screen');
  assert.deepEqual(problems, []);
  await page.close();
});

test('storage refused: the game still plays and the page says nothing is kept', async () => {
  const page = await browser.newPage();
  const problems = await watch(page);
  // As a private window that refuses IndexedDB.
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'indexedDB', {
      get() {
        return { open() { throw new DOMException('refused', 'SecurityError'); } };
      },
    });
  });
  await open(page);
  await waitForScreen(page, ref('intro-title'), 120000);
  assert.match(await page.$eval('#note', (n) => (n.hidden ? '' : n.textContent)), /will not be kept/);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a missing data file: the fatal screen, as on the desktop', async () => {
  const page = await browser.newPage();
  const problems = await watch(page);
  // The page's data package loaded, then one picture taken away before main.
  await page.evaluateOnNewDocument(() => {
    let module;
    Object.defineProperty(window, 'Module', {
      configurable: true,
      get: () => module,
      set(m) {
        // The game's script assigns the page's Module to itself again.
        if (m === module) return;
        const ready = m.onRuntimeInitialized;
        m.onRuntimeInitialized = () => {
          m.FS.unlink('/data/25.png');
          if (ready) ready();
        };
        module = m;
      },
    });
  });
  await page.goto(`${server.origin}/index.html`, { waitUntil: 'load' });
  await waitForScreen(page, ref('fatal'), 120000);
  // Any button ends the game; the page says so and names the file.
  await tap(page, 'KeyA');
  await page.waitForSelector('#ended:not([hidden])', { timeout: 10000 });
  assert.match(await page.$eval('#ended', (e) => e.textContent), /25\.png/);
  assert.deepEqual(problems, []);
  await page.close();
});
