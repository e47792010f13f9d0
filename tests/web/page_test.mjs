// Pages of frozen ropes (`torvisk page --frozen` and series) in headless
// Chromium, opened from file:// with the network shut off: no console
// errors, the rope in its strand colours, a drag turns it, the wheel zooms,
// the reset button brings the first picture back, and a series' slider steps
// the numbers shown.
//   node page_test.mjs   (TORVISK: the program)
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'child_process';
import fs from 'fs';
import os from 'os';
import path from 'path';
import { pathToFileURL } from 'url';
import { Browser, changedShare, hueCounts, strandPixels } from './browser.mjs';

const torvisk = process.env.TORVISK;
let dir, browser, single, series;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvisk-page-'));
  single = path.join(dir, 'rope.html');
  series = path.join(dir, 'series.html');
  execFileSync(torvisk, ['page', '--frozen', '--out', single]);
  execFileSync(torvisk, ['page', '--from', '0.2', '--to', '0.8', '--count', '3', '--strands', '3', '--out', series]);
  browser = await Browser.launch();
});
after(async () => {
  try {
    if (browser) await browser.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

function params(w, strands) {
  const [head, row] = execFileSync(torvisk, ['params', '--strands', String(strands), String(w)], { encoding: 'utf8' })
    .trim().split('\n');
  const values = row.split(',').map(Number);
  return Object.fromEntries(head.split(',').map((n, i) => [n, values[i]]));
}

// Resolves once a frame has been drawn for which cond (page script) holds.
function frameWhere(cond) {
  return `new Promise((resolve, reject) => {
    const ok = () => { try { return (${cond}); } catch (e) { return false; } };
    if (ok()) return resolve(true);
    const t = setTimeout(() => reject(new Error('no frame for ' + ${JSON.stringify(cond)})), 60000);
    addEventListener('torvisk:frame', function f() {
      if (ok()) { clearTimeout(t); removeEventListener('torvisk:frame', f); resolve(true); }
    });
  })`;
}
// Two animation frames: whatever the last input asked to draw is drawn.
const settled = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))';

async function open(file) {
  const page = await browser.newPage(800, 600);
  await page.open(pathToFileURL(file).href);
  await page.eval(frameWhere("document.body.dataset.shown === '0'"));
  return page;
}

async function canvasRect(page) {
  return page.eval("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); " +
    'return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) }; })()');
}

function assertQuiet(page) {
  assert.deepEqual(page.errors, [], 'console errors');
  const outside = page.requests.filter((u) => !/^(file|data|blob|about):/.test(u));
  assert.deepEqual(outside, [], 'requests beyond the file');
}

async function tableNumbers(page) {
  return page.eval("Object.fromEntries([...document.querySelectorAll('#numbers td')].map((td) => [td.dataset.name, Number(td.textContent)]))");
}

function assertNumbers(shown, expected, strands) {
  for (const name of ['w', 'R1', 'H', 'Lav', 'K'])
    assert.ok(Math.abs(shown[name] - expected[name]) <= 1e-7 * Math.abs(expected[name]), `${name}: ${shown[name]} against ${expected[name]}`);
  assert.equal(shown.strands, strands);
}

describe('a page of one rope', () => {
  it('opens offline, titled with w and the strands, and shows the rope in its strand colours', async () => {
    const page = await open(single);
    const title = await page.eval('document.title');
    assert.match(title, /w = 0\.707107/);
    assert.match(title, /2 strands/);
    assert.equal(await page.eval("document.querySelector('h1').textContent"), title);
    const shot = await page.screenshot();
    const counts = strandPixels(shot, await canvasRect(page));
    assert.ok(counts.helix1 > 1500 && counts.helix2 > 1500, JSON.stringify(counts));
    assertNumbers(await tableNumbers(page), params(0.707107, 2), 2);
    assertQuiet(page);
    await page.close();
  });

  it('turns with a drag, zooms with the wheel, and Reset view brings the first picture back', async () => {
    const page = await open(single);
    const r = await canvasRect(page);
    const first = await page.screenshot();
    const cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    await page.mouse('mousePressed', cx, cy, { buttons: 1, clickCount: 1 });
    for (let k = 1; k <= 10; ++k) await page.mouse('mouseMoved', cx + 20 * k, cy + 4 * k, { buttons: 1 });
    await page.mouse('mouseReleased', cx + 200, cy + 40, { buttons: 0, clickCount: 1 });
    await page.eval(settled);
    const turned = await page.screenshot();
    assert.ok(changedShare(first, turned, r) > 0.01, 'the drag changes the picture');
    const before = strandPixels(turned, r);
    assert.ok(before.helix1 > 1500 && before.helix2 > 1500, JSON.stringify(before));

    await page.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: cx, y: cy, deltaX: 0, deltaY: -600 });
    await page.eval(settled);
    const zoomed = strandPixels(await page.screenshot(), r);
    assert.ok(zoomed.helix1 + zoomed.helix2 > 1.2 * (before.helix1 + before.helix2), `${JSON.stringify(zoomed)} against ${JSON.stringify(before)}`);

    const b = await page.eval("(() => { const r = document.getElementById('reset').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    await page.mouse('mousePressed', b[0], b[1], { buttons: 1, clickCount: 1 });
    await page.mouse('mouseReleased', b[0], b[1], { buttons: 0, clickCount: 1 });
    await page.eval(settled);
    assert.ok(changedShare(first, await page.screenshot(), r) < 0.002, 'the first picture again');
    assertQuiet(page);
    await page.close();
  });
});

describe('a page of a series', () => {
  it('steps through its ropes with the slider, the numbers and the picture following', async () => {
    const page = await open(series);
    assert.equal(await page.eval("document.getElementById('series').hidden"), false);
    assert.equal(await page.eval("document.getElementById('step').max"), '3');
    assertNumbers(await tableNumbers(page), params(0.2, 3), 3);
    const r = await canvasRect(page);
    const first = await page.screenshot();
    await page.eval("document.getElementById('step').focus()");
    for (const type of ['keyDown', 'keyUp'])
      await page.send('Input.dispatchKeyEvent', { type, key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39 });
    await page.eval(frameWhere("document.body.dataset.shown === '1'"));
    await page.eval(settled);
    assertNumbers(await tableNumbers(page), params(0.4, 3), 3);
    const second = await page.screenshot();
    assert.ok(changedShare(first, second, r) > 0.01, 'another rope');
    const counts = strandPixels(second, r);
    assert.ok(counts.helix1 > 1000 && counts.helix2 > 500, JSON.stringify(counts));
    assertQuiet(page);
    await page.close();
  });
});

// Pixels of the canvas in the hues of the props, however they are shaded:
// the box (222, 80, 119), the handles (61, 148, 173), the cylinder (255, 0,
// 255).
function propPixels(shot, r) {
  return hueCounts(shot, r, { box: [325, 350], handles: [183, 205], cylinder: [290, 310] });
}

describe('the props', () => {
  it('opens with what --hide leaves out, and its switches show and hide each prop', async () => {
    const file = path.join(dir, 'hidden.html');
    execFileSync(torvisk, ['page', '--frozen', '--hide', 'box,tip', '--out', file]);
    const page = await open(file);
    const r = await canvasRect(page);
    const checked = (name) => page.eval(`document.getElementById('show-${name}').checked`);
    assert.equal(await checked('box'), false);
    assert.equal(await checked('handles'), true);
    assert.equal(await checked('tip'), false);
    const start = propPixels(await page.screenshot(), r);
    assert.ok(start.box === 0 && start.cylinder === 0 && start.handles > 50, JSON.stringify(start));
    for (const [name, want] of [['box', (c) => c.box > 50], ['tip', (c) => c.cylinder > 50],
      ['handles', (c) => c.handles === 0]]) {
      await page.eval(`document.getElementById('show-${name}').click()`);
      await page.eval(settled);
      const now = propPixels(await page.screenshot(), r);
      assert.ok(want(now), `${name}: ${JSON.stringify(now)}`);
    }
    const strands = strandPixels(await page.screenshot(), r);
    assert.ok(strands.helix1 > 1500 && strands.helix2 > 1500, JSON.stringify(strands));
    assertQuiet(page);
    await page.close();
  });
});
