// Frame times while turning: the page that computes its rope against the
// page of the same rope frozen, in headless Chromium (software GL), both
// views of the same size, at the default density unless told. A drag of small steps, each step waiting for its
// frame; medians of interleaved rounds, and their ratio.
//   node bench/web/page_turning.mjs [ROUNDS] [-- page options...]
//   (TORVISK: the program, default build/src/cli/torvisk)
import { execFileSync } from 'child_process';
import fs from 'fs';
import os from 'os';
import path from 'path';
import { pathToFileURL } from 'url';
import { Browser } from '../../tests/web/browser.mjs';

const torvisk = process.env.TORVISK || 'build/src/cli/torvisk';
const args = process.argv.slice(2);
const split = args.indexOf('--');
const rounds = Number(args[0] && split !== 0 ? args[0] : 5);
const options = split >= 0 ? args.slice(split + 1) : [];
const steps = 60;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvisk-turning-'));
const live = path.join(dir, 'live.html'), frozen = path.join(dir, 'frozen.html');
execFileSync(torvisk, ['page', ...options, '--out', live]);
execFileSync(torvisk, ['page', '--frozen', ...options, '--out', frozen]);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The next frame either page reports, as a time of the page's clock.
const nextFrame = 'new Promise((r) => addEventListener("torvisk:frame", () => r(performance.now()), { once: true }))';

async function turning(browser, file, width) {
  const page = await browser.newPage(width, 600);
  await page.open(pathToFileURL(file).href);
  await page.eval(file === live ? 'torvisk.ready' : 'new Promise((r) => { if (document.body.dataset.shown === "0") r(); ' +
    'else addEventListener("torvisk:frame", function f() { if (document.body.dataset.shown === "0") r(); }); })');
  const r = await page.eval("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()");
  const cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2;
  await page.mouse('mousePressed', cx, cy, { buttons: 1, clickCount: 1 });
  const times = [];
  let last = null;
  for (let k = 1; k <= steps; ++k) {
    const frame = page.eval(nextFrame);
    await page.mouse('mouseMoved', cx + 3 * k, cy + (k % 7), { buttons: 1 });
    const t = await frame;
    if (last !== null) times.push(t - last);
    last = t;
  }
  await page.mouse('mouseReleased', cx + 3 * steps, cy, { buttons: 0, clickCount: 1 });
  const size = [r[2], r[3]];
  await page.close();
  return { median: median(times), size };
}

const browser = await Browser.launch();
try {
  const results = { live: [], frozen: [] };
  let size;
  for (let k = 0; k < rounds; ++k)
    for (const [name, file, width] of k % 2 ? [['frozen', frozen, 840], ['live', live, 880]] : [['live', live, 880], ['frozen', frozen, 840]]) {
      const r = await turning(browser, file, width);
      results[name].push(r.median);
      size = r.size;
    }
  const l = median(results.live), f = median(results.frozen);
  console.log(`view ${size[0]}x${size[1]}, ${rounds} rounds of ${steps} drag steps${options.length ? ', ' + options.join(' ') : ''}`);
  console.log(`frame while turning, median: page that computes ${l.toFixed(2)} ms, frozen page ${f.toFixed(2)} ms, ratio ${(l / f).toFixed(3)}`);
  console.log(`rounds (ms): computes ${results.live.map((x) => x.toFixed(2)).join(' ')}; frozen ${results.frozen.map((x) => x.toFixed(2)).join(' ')}`);
} finally {
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
