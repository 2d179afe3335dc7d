// The site served by a real troka-server (tools/web-build.sh's site, the
// native server of TROKA_SERVER_BIN on SQLite in a temporary folder): the
// page on the server's own origin, a stored replay opened from /r/ID.
// Needs the native game's screenshots in TROKA_REFS (tests/web/run.sh).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { ROOT, launch, watch, startTrokaServer, api } = require('./lib');

let server;
let browser;
let profile;

before(async () => {
  server = await startTrokaServer();
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'troka-web-profile-'));
  browser = await launch(profile);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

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
