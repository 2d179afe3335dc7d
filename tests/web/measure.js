// Figures for docs/web.md, not a test: the site's size gzipped, the time
// from loading the page to the title screen, and frames per second over
// 20 s of Free Play, in headless chromium served from 127.0.0.1.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { SITE, serve, launch, watch, sleep, tap, screenDiff } = require('./lib');

function siteSize() {
  let raw = 0;
  let gz = 0;
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const f = path.join(dir, e.name);
      if (e.isDirectory()) { walk(f); continue; }
      const bytes = fs.readFileSync(f);
      raw += bytes.length;
      gz += zlib.gzipSync(bytes, { level: 9 }).length;
    }
  };
  walk(SITE);
  return { raw, gz };
}

(async () => {
  const mb = (n) => (n / 1e6).toFixed(2) + ' MB';
  const size = siteSize();
  console.log(`site: ${mb(size.raw)}, gzipped ${mb(size.gz)}`);

  // The title is recognised by the desktop build's picture of it.
  const refs = process.env.TROKA_REFS;
  const server = await serve(refs ? { '/refs/': refs } : {});
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'troka-web-measure-'));
  const browser = await launch(profile);
  try {
    const page = await browser.newPage();
    const problems = await watch(page);
    const firsts = [];
    const titles = [];
    for (let i = 0; i < 3; i++) {
      await page.goto(`${server.origin}/index.html`, { waitUntil: 'load' });
      await page.waitForFunction(() => window.__firstFrameAt > 0, { timeout: 120000 });
      firsts.push(await page.evaluate(() => window.__firstFrameAt));
      if (!refs) continue;
      // Polled every 100 ms: the figure is that much too late at most.
      while ((await screenDiff(page, `${server.origin}/refs/intro-title.png`)) > 0.03) await sleep(100);
      titles.push(await page.evaluate(() => performance.now()));
    }
    const show = (label, list) => {
      list.sort((a, b) => a - b);
      console.log(`${label}: ${list.map((t) => (t / 1000).toFixed(2)).join(', ')} s (median ${(list[1] / 1000).toFixed(2)} s)`);
    };
    show('page load to first frame (the loading screen)', firsts);
    if (refs) show('page load to the title screen (after the intro)', titles);

    await sleep(1500);
    await tap(page, 'Enter');
    await sleep(2500);
    await tap(page, 'KeyA');
    await sleep(2500);
    for (let i = 0; i < 3; i++) await tap(page, 'ArrowDown');
    await tap(page, 'KeyA');
    await sleep(3000);
    const start = await page.evaluate(() => [window.__frames, performance.now()]);
    const until = Date.now() + 20000;
    let n = 0;
    while (Date.now() < until) {
      await page.keyboard.down('ArrowRight');
      await sleep(200 + 100 * (n++ % 4));
      await page.keyboard.up('ArrowRight');
      await tap(page, 'Space');
      await sleep(600);
    }
    const end = await page.evaluate(() => [window.__frames, performance.now()]);
    const fps = ((end[0] - start[0]) * 1000) / (end[1] - start[1]);
    console.log(`frames per second over ${((end[1] - start[1]) / 1000).toFixed(1)} s of Free Play: ${fps.toFixed(1)}`);
    if (problems.length) console.log('problems:\n' + problems.join('\n'));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
})().catch((err) => {
  console.error(err);
  process.exit(1);
});
