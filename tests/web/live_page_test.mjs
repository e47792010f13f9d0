// The page that computes its ropes (`torvisk page`), in headless Chromium
// over the DevTools pipe, opened from file:// with the network shut off:
// its numbers against `torvisk params --derived`, its tubes and .glb against
// `torvisk mesh --scene`, the pictures, the print, the keyboard, a phone, the
// dark scheme and a browser without WebGL.
//   node live_page_test.mjs   (TORVISK: the program; TORVISK_NODE_MODULES: the npm packages)
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'child_process';
import { createRequire } from 'module';
import fs from 'fs';
import os from 'os';
import path from 'path';
import { pathToFileURL } from 'url';
import { Browser, changedShare, decodePng } from './browser.mjs';
import { readGltf, readAccessor } from './gltf_read.mjs';

const torvisk = process.env.TORVISK;
const validator = createRequire(path.join(process.env.TORVISK_NODE_MODULES, 'noop.js'))('gltf-validator');
let dir, browser, live, frozen;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvisk-live-'));
  live = path.join(dir, 'rope.html');
  frozen = path.join(dir, 'frozen.html');
  execFileSync(torvisk, ['page', '--out', live]);
  execFileSync(torvisk, ['page', '--frozen', '--out', frozen]);
  browser = await Browser.launch();
});
after(async () => {
  try {
    if (browser) await browser.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

function run(...args) {
  return execFileSync(torvisk, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The command's CSV: header, then one row of numbers.
function paramsCsv(w, strands) {
  return run('params', '--derived', '--strands', String(strands), String(w));
}
// The rows of many w at once, with the header beside them.
function paramsRows(ws, strands, core = null) {
  const coreArgs = core === null ? [] : ['--core', String(core)];
  const [head, ...lines] = run('params', '--derived', '--strands', String(strands), ...coreArgs, ...ws.map(String)).trim().split('\n');
  const names = head.split(',');
  const rows = lines.map((row) => Object.fromEntries(row.split(',').map((v, i) => [names[i], Number(v)])));
  rows.header = head;
  return rows;
}
function params(w, strands) {
  const [head, row] = paramsCsv(w, strands).trim().split('\n');
  const values = row.split(',').map(Number);
  return Object.fromEntries(head.split(',').map((n, i) => [n, values[i]]));
}

// How far apart two numbers are, in units of the 16th significant digit of b.
function sixteenthDigits(a, b) {
  if (a === b) return 0;
  const unit = 10 ** (Math.floor(Math.log10(Math.abs(b))) - 15);
  return Math.abs(a - b) / unit;
}

async function open(file, { width = 800, height = 600, mobile = false, b = browser } = {}) {
  const page = await b.newPage(width, height);
  if (mobile)
    await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 2, mobile: true });
  await page.open(pathToFileURL(file).href);
  // A frozen page says which rope it shows once it is drawn.
  await page.eval(file === frozen ? `new Promise((r) => { if (document.body.dataset.shown === '0') r(); ` +
    "else addEventListener('torvisk:frame', function f() { if (document.body.dataset.shown === '0') r(); }); })" : 'torvisk.ready');
  await page.eval(settled);
  return page;
}

// Two animation frames: whatever the last input asked to draw is drawn.
const settled = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))';
// Every rope the controls asked for is made and drawn (set() with no change
// settles after them).
const drawn = 'torvisk.set({})';

function assertQuiet(page, file) {
  assert.deepEqual(page.errors, [], 'console errors');
  // Nothing at all on the console, nor a browser's warning but the software
  // GL's own notices (the test's Chromium draws without a GPU).
  const gl = /GL Driver Message|fallback to software WebGL/;
  const said = page.events.filter((m) => m.method === 'Runtime.consoleAPICalled' ||
    (m.method === 'Log.entryAdded' && m.params.entry.level !== 'verbose' && !gl.test(m.params.entry.text)))
    .map((m) => JSON.stringify(m.params).slice(0, 200));
  assert.deepEqual(said, [], 'console messages');
  // Only the page itself, and what it makes of its own (the picture it
  // prints, the files it saves).
  const others = page.requests.filter((u) => u !== pathToFileURL(file).href && !/^(blob|data):/.test(u));
  assert.deepEqual(others.map((u) => u.slice(0, 100)), [], 'requests beyond the file');
}

async function rectOf(page, id) {
  return page.eval(`(() => { const r = document.getElementById('${id}').getBoundingClientRect(); ` +
    'return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) }; })()');
}

// Pixels in the colours of helix 1 (green) and helix 2 (orange), by hue,
// whatever the shading; and the box round every pixel unlike the corner's.
function look(shot, r = { x: 0, y: 0, w: shot.width, h: shot.height }) {
  const counts = { helix1: 0, helix2: 0, left: Infinity, right: -1, top: Infinity, bottom: -1 };
  const at = (x, y) => (y * shot.width + x) * 3;
  const bg = at(r.x + 2, r.y + 2);
  for (let y = r.y; y < r.y + r.h; ++y)
    for (let x = r.x; x < r.x + r.w; ++x) {
      const i = at(x, y);
      const R = shot.rgb[i], G = shot.rgb[i + 1], B = shot.rgb[i + 2];
      if (Math.abs(R - shot.rgb[bg]) + Math.abs(G - shot.rgb[bg + 1]) + Math.abs(B - shot.rgb[bg + 2]) > 30 &&
          (!shot.alpha || shot.alpha[i / 3] > 0)) {
        counts.left = Math.min(counts.left, x);
        counts.right = Math.max(counts.right, x);
        counts.top = Math.min(counts.top, y);
        counts.bottom = Math.max(counts.bottom, y);
      }
      const max = Math.max(R, G, B), min = Math.min(R, G, B);
      if (max < 60 || max - min < 50) continue;
      let hue = max === R ? (G - B) / (max - min) : max === G ? 2 + (B - R) / (max - min) : 4 + (R - G) / (max - min);
      hue = (hue * 60 + 360) % 360;
      if (hue >= 95 && hue <= 145) ++counts.helix1;
      else if (hue >= 10 && hue <= 32) ++counts.helix2;
      else if (hue >= 185 && hue <= 205) counts.handles = (counts.handles || 0) + 1;
      else if (hue >= 285 && hue <= 315 && max > 150) {
        // The cylinder's magenta.
        const m = counts.cylinder || (counts.cylinder = { n: 0, left: x, right: x, top: y, bottom: y });
        ++m.n;
        m.left = Math.min(m.left, x);
        m.right = Math.max(m.right, x);
        m.top = Math.min(m.top, y);
        m.bottom = Math.max(m.bottom, y);
      }
    }
  return counts;
}
const showsRope = (c, least = 1500) => c.helix1 > least && c.helix2 > least;

// The most, over the middle fifth of the view's columns, of the height that
// differs from the background in a column: the rope's thickness, where one
// strand passes over the axis and the other under it.
function ropeThickness(shot, r) {
  const at = (x, y) => (y * shot.width + x) * 3, bg = at(r.x + 2, r.y + 2);
  const differs = (i) => Math.abs(shot.rgb[i] - shot.rgb[bg]) + Math.abs(shot.rgb[i + 1] - shot.rgb[bg + 1]) +
    Math.abs(shot.rgb[i + 2] - shot.rgb[bg + 2]) > 30;
  let most = 0;
  for (let x = r.x + Math.round(r.w * 0.4); x < r.x + r.w * 0.6; ++x) {
    let top = -1, bottom = -1;
    for (let y = r.y; y < r.y + r.h; ++y)
      if (differs(at(x, y))) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top >= 0) most = Math.max(most, bottom - top + 1);
  }
  return most;
}

// How sharp the picture's edges are: over the rows of its middle half, the
// median of the largest step of green between neighbouring pixels. A picture
// drawn at its size keeps the 1x picture's steps; one enlarged from a
// smaller drawing spreads each over the enlargement.
function edgeSharpness(png) {
  const steps = [];
  for (let y = Math.floor(png.height / 4); y < (3 * png.height) / 4; ++y) {
    let most = 0;
    for (let x = 0; x + 1 < png.width; ++x) {
      const i = (y * png.width + x) * 3;
      most = Math.max(most, Math.abs(png.rgb[i + 4] - png.rgb[i + 1]));
    }
    steps.push(most);
  }
  steps.sort((a, b) => a - b);
  return steps[Math.floor(steps.length / 2)];
}

async function key(page, k, { shift = false } = {}) {
  const codes = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Home: 36, Tab: 9 };
  const base = { key: k, code: k.length === 1 ? `Key${k.toUpperCase()}` : k, modifiers: shift ? 8 : 0,
    windowsVirtualKeyCode: codes[k] || k.toUpperCase().charCodeAt(0) };
  await page.send('Input.dispatchKeyEvent', { type: k.length === 1 ? 'keyDown' : 'rawKeyDown', ...base,
    ...(k.length === 1 ? { text: k } : {}) });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

async function click(page, id) {
  await page.eval(`document.getElementById('${id}').scrollIntoView({ block: 'nearest' })`);
  const r = await rectOf(page, id);
  const x = r.x + r.w / 2, y = r.y + r.h / 2;
  await page.mouse('mousePressed', x, y, { buttons: 1, clickCount: 1 });
  await page.mouse('mouseReleased', x, y, { buttons: 0, clickCount: 1 });
}

async function typeInto(page, id, text) {
  await page.eval(`(() => { const b = document.getElementById('${id}'); b.focus(); b.select(); })()`);
  await page.send('Input.insertText', { text });
  await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
}

// Files the page saves, into a folder of their own; resolves with the
// file's path once its download is complete.
async function allowDownloads(folder) {
  fs.mkdirSync(folder, { recursive: true });
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });
}
function nextDownload(folder) {
  return new Promise((resolve) => {
    let name = '';
    const off = browser.on((m) => {
      if (m.method === 'Browser.downloadWillBegin') name = m.params.suggestedFilename;
      if (m.method === 'Browser.downloadProgress' && m.params.state === 'completed') {
        off();
        resolve({ file: path.join(folder, m.params.guid), name });
      }
    });
  });
}

async function assertValid(bytes, what) {
  const report = await validator.validateBytes(new Uint8Array(bytes), { maxIssues: 20 });
  const issues = report.issues.messages.map((m) => `${m.code} ${m.pointer || ''}: ${m.message}`);
  assert.equal(report.issues.numErrors, 0, `${what}: ${issues.join('; ')}`);
  assert.equal(report.issues.numWarnings, 0, `${what}: ${issues.join('; ')}`);
  assert.equal(report.issues.numInfos, 0, `${what}: ${issues.join('; ')}`);
}

function pngOfDataUrl(url) {
  assert.match(url, /^data:image\/png;base64,/);
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

describe('the numbers', () => {
  it('equal `torvisk params --derived` in all 17 digits, within one unit of the 16th, over a table of w and strands', async (t) => {
    const page = await open(live);
    let largest = { apart: 0 };
    const ws = [0.000001, 0.0005, 0.05, 0.3, 0.5, 0.634, 0.7071, 0.707107, 0.9, 0.999999];
    // One strand, two to eight, more, and cores: of a diameter, and touching
    // (which six strands leave room for at every w).
    for (const [strands, core] of [[1, null], [2, null], [3, null], [5, null], [8, null], [12, null], [16, null],
      [6, 1.5], [6, 'touch']]) {
      const rows = paramsRows(ws, strands, core);
      for (const [k, w] of ws.entries()) {
        await page.eval(`torvisk.set({ w: ${w}, strands: ${strands}, core: ${JSON.stringify(core)} })`);
        const shown = await page.eval('torvisk.numbers()');
        const expected = rows[k];
        assert.deepEqual(Object.keys(shown).sort(), Object.keys(expected).sort());
        for (const [name, value] of Object.entries(expected)) {
          const apart = sixteenthDigits(shown[name], value);
          if (apart > largest.apart) largest = { apart, name, w, strands, shown: shown[name], value };
          assert.ok(apart <= 1, `${name} at w ${w}, ${strands} strands, core ${core}: ${shown[name]} against ${value}`);
        }
        // The CSV the page copies has the command's columns.
        assert.equal((await page.eval('torvisk.csv()')).split('\n')[0], rows.header);
      }
    }
    t.diagnostic(`largest difference: ${largest.apart.toPrecision(3)} units of the 16th digit` +
      (largest.name ? ` (${largest.name} at w ${largest.w}, ${largest.strands} strands)` : ''));
    assertQuiet(page, live);
    await page.close();
  });

  it('follow the slider, the w box and the strand count, and the table shows them with their units', async () => {
    const page = await open(live);
    const table = () => page.eval("Object.fromEntries([...document.querySelectorAll('#numbers td[data-name]')]" +
      ".map((td) => [td.dataset.name, [Number(td.textContent), td.nextElementSibling.textContent]]))");
    // The strand count offers one to sixteen.
    assert.deepEqual(await page.eval("[...document.getElementById('strands').options].map((o) => Number(o.value))"),
      [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]);
    const cases = [[0.3, 2], [0.5, 5], [0.9, 8], [0.37, 1], [0.6, 16]];
    for (const [w, strands] of cases) {
      await page.eval(`(() => { const s = document.getElementById('strands'); s.value = '${strands}'; ` +
        "s.dispatchEvent(new Event('change')); })()");
      await typeInto(page, 'w-box', String(w));
      await page.eval(drawn);
      const shown = await table(), expected = params(w, strands);
      for (const name of ['w', 'R1', 'H', 'Lav', 'K', 'pitch_angle_deg', 'torsion', 'packing', 'rope_diameter', 'turns_per_length'])
        assert.ok(Math.abs(shown[name][0] - expected[name]) <= 1e-9 * Math.abs(expected[name]), `${name}: ${shown[name][0]} against ${expected[name]}`);
      assert.equal(shown.H[1], 'd');
      assert.equal(shown.K[1], '1/d');
      assert.equal(shown.pitch_angle_deg[1], '\u00b0');
      assert.equal(await page.eval("document.getElementById('w-slider').getAttribute('aria-valuetext')"), `w = ${w}`);
      assert.equal(await page.eval('document.title'), `Torvisk rope: w = ${w}, ${strands} strand${strands === 1 ? '' : 's'}`);
    }
    // The core's box: touch at six strands, then a core two strands meeting
    // on the axis cannot have, which the box refuses with the library's reason.
    await typeInto(page, 'w-box', '0.5');
    await page.eval(`(() => { const s = document.getElementById('strands'); s.value = '6'; s.dispatchEvent(new Event('change')); })()`);
    await typeInto(page, 'core', 'touch');
    await page.eval(drawn);
    const cored = await page.eval('torvisk.numbers()'), cExpected = paramsRows([0.5], 6, 'touch')[0];
    assert.equal(cored.core_touches, 1);
    assert.ok(sixteenthDigits(cored.core_diameter, cExpected.core_diameter) <= 1);
    assert.equal(await page.eval('document.title'), 'Torvisk rope: w = 0.5, 6 strands, core touch');
    await page.eval(`(() => { const s = document.getElementById('strands'); s.value = '2'; s.dispatchEvent(new Event('change')); })()`);
    await page.eval(drawn);
    await typeInto(page, 'w-box', '0.9');
    await page.eval(drawn);
    assert.equal((await page.eval('torvisk.numbers()')).w, 0.5, 'the rope stays');
    assert.match(await page.eval("document.getElementById('core-note').textContent"), /the 2 strands meet on the axis/);
    await typeInto(page, 'core', '');
    await typeInto(page, 'w-box', '0.9');
    await page.eval(drawn);
    assert.equal((await page.eval('torvisk.numbers()')).w, 0.9);
    assert.equal((await page.eval('torvisk.numbers()')).core_diameter, undefined);
    // The slider steps w by 0.001, and says so.
    await page.eval("document.getElementById('w-slider').focus()");
    await key(page, 'ArrowRight');
    await page.eval(drawn);
    assert.equal((await page.eval('torvisk.numbers()')).w, 0.901);
    assert.equal(await page.eval("document.getElementById('w-slider').getAttribute('aria-valuetext')"), 'w = 0.901');
    assertQuiet(page, live);
    await page.close();
    // A page made with a core starts with it.
    const cored1 = path.join(dir, 'cored.html');
    run('page', '--w', '0.5', '--strands', '6', '--core', '1.5', '--out', cored1);
    const pc = await open(cored1);
    assert.equal((await pc.eval('torvisk.numbers()')).core_diameter, 1.5);
    assert.equal(await pc.eval("document.getElementById('core').value"), '1.5');
    assert.equal(await pc.eval('document.title'), 'Torvisk rope: w = 0.5, 6 strands, core 1.5');
    assertQuiet(pc, cored1);
    await pc.close();
  });

  it('keep the window\'s rules for what the boxes hold, and the script API refuses what is outside the limits', async () => {
    const page = await open(live);
    const note = (id) => page.eval(`document.getElementById('${id}-note').textContent`);
    const used = () => page.eval('torvisk.numbers()');
    await typeInto(page, 'w-box', 'abc');
    assert.match(await note('w'), /"abc" is not a number: w stays 0\.707107/);
    assert.equal(await page.eval("document.getElementById('w-box').value"), '0.707107');
    await typeInto(page, 'w-box', '5');
    await page.eval(drawn);
    assert.equal((await used()).w, 0.999999);
    assert.match(await note('w'), /"5" is outside 0 < w < 1: w = 0\.999999 is used/);
    await typeInto(page, 'w-box', '0');
    await page.eval(drawn);
    assert.equal((await used()).w, 0.000001);
    await typeInto(page, 'grid-density', '2');
    await page.eval(drawn);
    assert.match(await note('grid-density'), /"2" is outside 3 to 1000: the density 3 is used/);
    assert.equal(await page.eval("document.getElementById('grid-density').getAttribute('aria-invalid')"), 'true');
    await typeInto(page, 'rope-length', 'long');
    assert.match(await note('rope-length'), /"long" is not a number: the length stays 40/);
    for (const [change, text] of [
      ['{ w: 1 }', 'torvisk.set(): w=1 is not a number between 0 and 1 (both excluded)'],
      ['{ strands: 17 }', 'torvisk.set(): strands=17 is not a whole number from 1 to 16'],
      ['{ strands: 2.5 }', 'torvisk.set(): strands=2.5 is not a whole number from 1 to 16'],
      ['{ gridDensity: 1001 }', 'torvisk.set(): gridDensity=1001 is not a whole number from 3 to 1000'],
      ['{ ropeLength: 0 }', 'torvisk.set(): ropeLength=0 is not a number from 0.01 to 100000'],
      ['{ colour: 1 }', 'torvisk.set(): no input named colour (w, strands, ropeLength, gridDensity, core)'],
      ['{ core: 0 }', 'torvisk.set(): core=0 is not a number from 0 (excluded) to 100, nor "touch" or null'],
      ['{ strands: 1, core: 2 }', 'torvisk.set(): core=2: one strand has no core'],
      ['{ w: 0.9, core: "touch" }', 'torvisk.set(): core="touch": at w 0.9 the 2 strands meet on the axis: no core fits between them'],
    ])
      assert.equal(await page.eval(`torvisk.set(${change}).then(() => 'settled', (e) => e.message)`), text);
    assertQuiet(page, live);
    await page.close();
  });
});

describe('the tubes and the .glb', () => {
  it('are the mesh command\'s vertices, and the downloaded .glb passes the validator', async () => {
    const folder = path.join(dir, 'glb');
    await allowDownloads(folder);
    const page = await open(live);
    for (const [w, strands, gridDensity, core] of [[0.707107, 2, 40, null], [0.3, 5, 12, null], [0.93, 8, 7, null],
      [0.5, 6, 12, 1.5], [0.37, 1, 9, null]]) {
      await page.eval(`torvisk.set({ w: ${w}, strands: ${strands}, gridDensity: ${gridDensity}, core: ${JSON.stringify(core)} })`);
      const saved = nextDownload(folder);
      await click(page, 'save-glb');
      const { file, name } = await saved;
      assert.equal(name, `torvisk-rope-w${w}-${strands}-strands.glb`);
      const bytes = fs.readFileSync(file);
      await assertValid(bytes, `page .glb at w ${w}`);
      const api = Buffer.from(await page.eval('Array.from(new Uint8Array(torvisk.glb()))'));
      assert.ok(api.equals(bytes), 'torvisk.glb() is the file saved');
      const mine = readGltf(file);
      const theirsFile = path.join(dir, 'mesh.glb');
      run('mesh', '--scene', '--w', String(w), '--strands', String(strands), '--grid-density', String(gridDensity),
        ...(core === null ? [] : ['--core', String(core)]), '--out', theirsFile);
      const theirs = readGltf(theirsFile);
      assert.deepEqual(mine.json.nodes.map((n) => n.name), theirs.json.nodes.map((n) => n.name));
      assert.equal(mine.json.meshes.length, theirs.json.meshes.length);
      let worst = 0;
      mine.json.meshes.forEach((m, k) => {
        const a = readAccessor(mine, m.primitives[0].attributes.POSITION);
        const b = readAccessor(theirs, theirs.json.meshes[k].primitives[0].attributes.POSITION);
        assert.equal(a.length, b.length, `${theirs.json.meshes[k].name}: vertices`);
        for (let i = 0; i < b.length; ++i)
          for (let c = 0; c < 3; ++c) worst = Math.max(worst, Math.abs(a[i][c] - b[i][c]) / Math.max(Math.abs(b[i][c]), 1));
      });
      assert.ok(worst <= 1.2e-7, `w ${w}, ${strands} strands: vertices apart by ${worst} relative`);
    }
    assertQuiet(page, live);
    await page.close();
  });

  it('draws the rope as the frozen page draws it', async () => {
    // The same view on both: the live page's panel is 40 pixels wider. One
    // page open at a time (a page behind another draws no frames).
    const a = await open(frozen, { width: 840 });
    const ra = await rectOf(a, 'canvas'), sa = await a.screenshot();
    await a.close();
    const b = await open(live, { width: 880 });
    const rb = await rectOf(b, 'canvas'), sb = await b.screenshot();
    assert.deepEqual([ra.w, ra.h], [rb.w, rb.h]);
    // Above the caption's line.
    const h = ra.h - 30;
    let changed = 0;
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < ra.w; ++x) {
        const i = ((ra.y + y) * sa.width + ra.x + x) * 3, j = ((rb.y + y) * sb.width + rb.x + x) * 3;
        if (Math.abs(sa.rgb[i] - sb.rgb[j]) + Math.abs(sa.rgb[i + 1] - sb.rgb[j + 1]) + Math.abs(sa.rgb[i + 2] - sb.rgb[j + 2]) > 24) ++changed;
      }
    assert.ok(changed / (ra.w * h) < 0.001, `${changed} pixels differ`);
    assert.ok(showsRope(look(sb, rb)));
    assertQuiet(b, live);
    await b.close();
  });
});

describe('keeping the figure', () => {
  it('saves pictures of 1, 2 and 4 times the view, on the page\'s background or a transparent one', async () => {
    const folder = path.join(dir, 'png');
    await allowDownloads(folder);
    const page = await open(live);
    const view = await rectOf(page, 'view');
    let sharp = 0;
    for (const [scale, background] of [[1, 'page'], [2, 'transparent'], [4, 'page']]) {
      await page.eval(`(() => { for (const [id, v] of [['picture-scale', '${scale}'], ['picture-background', '${background}']]) ` +
        "{ const s = document.getElementById(id); s.value = v; s.dispatchEvent(new Event('change')); } })()");
      const saved = nextDownload(folder);
      await click(page, 'save-picture');
      const { file, name } = await saved;
      assert.equal(name, 'torvisk-rope-w0.707107-2-strands.png');
      const png = decodePng(fs.readFileSync(file));
      assert.deepEqual([png.width, png.height], [view.w * scale, view.h * scale]);
      const seen = look(png);
      assert.ok(showsRope(seen, 1500 * scale * scale), JSON.stringify(seen));
      const corner = png.alpha[0];
      assert.equal(corner, background === 'transparent' ? 0 : 255);
      if (background === 'page') assert.deepEqual([...png.rgb.subarray(0, 3)], [255, 255, 255]);
      // Drawn at that size, not enlarged.
      if (scale === 1) sharp = edgeSharpness(png);
      else if (background === 'page') assert.ok(edgeSharpness(png) > 0.6 * sharp, `${edgeSharpness(png)} against ${sharp} at 1x`);
    }
    // The script's picture is the same drawing.
    const api = pngOfDataUrl(await page.eval('torvisk.picture(1)'));
    assert.deepEqual([api.width, api.height], [view.w, view.h]);
    assert.ok(showsRope(look(api)));
    assert.equal(await page.eval("(() => { const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true }); " +
      "document.getElementById('canvas').dispatchEvent(e); return e.defaultPrevented; })()"), false,
    'the canvas keeps the browser\'s own menu');
    assertQuiet(page, live);
    await page.close();
  });

  it('prints the view as drawn, with the numbers', async () => {
    const page = await open(live);
    await page.eval('torvisk.set({ w: 0.5, strands: 3 })');
    const { data } = await page.send('Page.printToPDF', { printBackground: true });
    const pdf = path.join(dir, 'print.pdf');
    fs.writeFileSync(pdf, Buffer.from(data, 'base64'));
    execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', pdf, path.join(dir, 'print')]);
    const png = decodePng(fs.readFileSync(fs.readdirSync(dir).filter((f) => /^print.*\.png$/.test(f)).map((f) => path.join(dir, f))[0]));
    assert.ok(showsRope(look(png), 300), JSON.stringify(look(png)));
    const text = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' });
    assert.match(text, /Torvisk rope: w = 0\.5, 3 strands/);
    assert.match(text, /pitch angle/);
    assertQuiet(page, live);
    await page.close();
  });

  it('copies the numbers as the CSV of `torvisk params --derived`', async () => {
    await browser.send('Browser.grantPermissions', { permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
    const page = await open(live);
    await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    await page.eval('torvisk.set({ w: 0.9, strands: 5 })');
    await click(page, 'copy-csv');
    await page.eval("new Promise((r) => { const n = document.getElementById('copy-note'); if (n.textContent) r(); " +
      'else new MutationObserver((_, o) => { o.disconnect(); r(); }).observe(n, { childList: true, characterData: true, subtree: true }); })');
    const copied = await page.eval('navigator.clipboard.readText()');
    const [head, row] = copied.trim().split('\n'), [cHead, cRow] = paramsCsv(0.9, 5).trim().split('\n');
    assert.equal(head, cHead);
    row.split(',').forEach((v, k) => assert.ok(sixteenthDigits(Number(v), Number(cRow.split(',')[k])) <= 1, `${head.split(',')[k]}: ${v}`));
    assertQuiet(page, live);
    await page.close();
  });
});

describe('everyone can use it', () => {
  it('takes the keyboard on the view: a visible focus, arrows turn, Shift+arrows move, + zooms, Home resets, F fits', async () => {
    const page = await open(live);
    await key(page, 'Tab');
    assert.equal(await page.eval('document.activeElement.id'), 'canvas');
    assert.equal(await page.eval("getComputedStyle(document.getElementById('canvas')).outlineStyle"), 'solid');
    assert.ok(await page.eval("document.getElementById('canvas').getAttribute('aria-label')"));
    const r = await rectOf(page, 'canvas');
    const inner = { x: r.x + 4, y: r.y + 4, w: r.w - 8, h: r.h - 40 };
    const first = await page.screenshot();
    const after = async (k, opts) => {
      await key(page, k, opts);
      await page.eval(settled);
      return page.screenshot();
    };
    const turned = await after('ArrowLeft');
    assert.ok(changedShare(first, turned, inner) > 0.01, 'Left turns the rope');
    assert.ok(showsRope(look(turned, inner)));
    const home = await after('Home');
    assert.ok(changedShare(first, home, inner) < 0.002, 'Home brings the first picture back');
    const moved = await after('ArrowRight', { shift: true });
    const a = look(first, inner), m = look(moved, inner);
    assert.ok(m.left > a.left + 5, `Shift+Right moves the rope right: ${a.left} to ${m.left}`);
    await after('Home');
    const zoomed = look(await after('+'), inner);
    assert.ok(zoomed.helix1 + zoomed.helix2 > 1.05 * (a.helix1 + a.helix2), 'the rope grows');
    const fitted = look(await after('f'), inner);
    assert.ok(fitted.bottom - fitted.top > 0.85 * inner.h, `F fits the scene to the view's height: ${fitted.top} to ${fitted.bottom}`);
    // Fullscreen and back, the view keeping the keyboard.
    const full = () => page.eval("[document.fullscreenElement && document.fullscreenElement.id, document.getElementById('fullscreen').getAttribute('aria-pressed'), document.activeElement.id]");
    const changed = 'new Promise((r) => document.addEventListener("fullscreenchange", () => r(true), { once: true }))';
    let change = page.eval(changed);
    await click(page, 'fullscreen');
    await change;
    assert.deepEqual(await full(), ['view', 'true', 'canvas']);
    change = page.eval(changed);
    await page.eval('document.exitFullscreen()');
    await change;
    assert.deepEqual((await full()).slice(0, 2), [null, 'false']);
    assertQuiet(page, live);
    await page.close();
  });

  it('on a phone, keeps every control within reach below the view, without scrolling the page', async () => {
    const page = await open(live, { width: 375, height: 667, mobile: true });
    const layout = await page.eval(`(() => {
      const view = document.getElementById('view').getBoundingClientRect();
      const panel = document.getElementById('panel');
      for (const d of document.querySelectorAll('details')) d.open = true;
      const out = [];
      for (const c of panel.querySelectorAll('input, select, button')) {
        c.scrollIntoView({ block: 'nearest' });
        const r = c.getBoundingClientRect();
        out.push({ id: c.id, top: r.top, bottom: r.bottom, left: r.left, right: r.right, name: c.labels && c.labels.length ? c.labels[0].textContent : c.textContent });
      }
      return { view: { top: view.top, bottom: view.bottom }, page: document.scrollingElement.scrollHeight, inner: innerHeight, out };
    })()`);
    assert.ok(layout.page <= layout.inner, `the page scrolls: ${layout.page} > ${layout.inner}`);
    assert.ok(layout.view.bottom - layout.view.top >= 200, 'the view keeps its room');
    for (const c of layout.out) {
      assert.ok(c.top >= layout.view.bottom - 1 && c.bottom <= 667 + 1 && c.left >= 0 && c.right <= 375, `${c.id} out of reach: ${JSON.stringify(c)}`);
      assert.ok(c.name.trim(), `${c.id} has no name`);
    }
    assertQuiet(page, live);
    await page.close();
  });

  it('follows a dark scheme, the rope keeping its colours', async () => {
    const page = await browser.newPage(800, 600);
    await page.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: 'dark' }] });
    await page.open(pathToFileURL(live).href);
    await page.eval('torvisk.ready');
    await page.eval(settled);
    const r = await rectOf(page, 'canvas');
    const shot = await page.screenshot();
    const i = ((r.y + 5) * shot.width + r.x + 5) * 3;
    assert.ok(shot.rgb[i] + shot.rgb[i + 1] + shot.rgb[i + 2] < 3 * 60, 'a dark background');
    assert.ok(showsRope(look(shot, r)));
    assertQuiet(page, live);
    await page.close();
  });

  it('without WebGL still computes, shows the numbers and takes the controls, and says what is missing', async () => {
    const b = await Browser.launch(['--disable-webgl', '--disable-3d-apis']);
    try {
      const page = await open(live, { b });
      assert.match(await page.eval("document.getElementById('message').textContent"), /WebGL is off or missing/);
      assert.equal(await page.eval("document.getElementById('message').hidden"), false);
      await page.eval(`(() => { const s = document.getElementById('strands'); s.value = '5'; s.dispatchEvent(new Event('change')); })()`);
      await page.eval(drawn);
      await typeInto(page, 'w-box', '0.3');
      await page.eval(drawn);
      const shown = await page.eval("Number(document.querySelector('#numbers td[data-name=R1]').textContent)");
      assert.ok(Math.abs(shown - params(0.3, 5).R1) < 1e-9);
      assert.ok((await page.eval('torvisk.glb().byteLength')) > 1000);
      assert.equal(await page.eval("document.getElementById('save-picture').disabled"), true);
      assertQuiet(page, live);
      await page.close();
    } finally {
      await b.close();
    }
  });
});

describe('a scene to read', () => {
  it('starts with the look and the axes the command gives, with a scale bar in tube diameters', async () => {
    const end = path.join(dir, 'end.html'), side = path.join(dir, 'side.html');
    run('page', '--look', 'end', '--out', end);
    run('page', '--look', 'side', '--axes', '--out', side);
    // Above the caption and the scale bar.
    const above = (r) => ({ ...r, h: r.h - 40 });
    const pe = await open(end);
    const re = above(await rectOf(pe, 'canvas')), e = look(await pe.screenshot(), re);
    assert.equal(await pe.eval("document.getElementById('scale').hidden"), true);
    assertQuiet(pe, end);
    await pe.close();
    const ps = await open(side, { width: 1400, height: 900 });
    const rs = above(await rectOf(ps, 'canvas')), s = look(await ps.screenshot(), rs);
    // Down the axis from the far end the cylinder is a disc in front of the
    // strands; across the axis the rope lies along the view's width, which
    // the scene fills.
    const ratio = (c) => (c.right - c.left + 1) / (c.bottom - c.top + 1);
    assert.ok(e.cylinder && Math.abs(ratio(e.cylinder) - 1) < 0.05, `end look: ${JSON.stringify(e)}`);
    assert.ok(e.helix1 + e.helix2 < e.cylinder.n / 10, `end look: ${JSON.stringify(e)}`);
    assert.ok(ratio(s) > 2.5, `side look: ${JSON.stringify(s)}`);
    assert.ok(s.right - s.left > 0.85 * rs.w, `side look: ${JSON.stringify(s)}`);
    assert.equal(await ps.eval("document.getElementById('scale').hidden"), false);
    assert.equal(await ps.eval("document.getElementById('axes').getAttribute('aria-pressed')"), 'true');
    // The bar's pixels a diameter: the rope across the view (two strands of
    // R1 = 0.5, 2 tube diameters thick) is that many pixels high.
    const perDiameter = () => ps.eval("document.getElementById('scale-bar').getBoundingClientRect().width / " +
      "parseFloat(document.getElementById('scale-label').textContent)");
    const before = await perDiameter();
    const thick = ropeThickness(await ps.screenshot(), rs);
    assert.ok(Math.abs(thick / (2 * before) - 1) < 0.05, `the rope is ${thick} pixels high, the bar says ${2 * before}`);
    // ... and follow the zoom: one notch in is 1 / 0.95.
    await ps.eval("document.getElementById('canvas').focus()");
    await key(ps, '+');
    await ps.eval(settled);
    assert.ok(Math.abs(await perDiameter() / before - 1 / 0.95) < 0.01);
    assert.match(await ps.eval("document.getElementById('caption').textContent"), /^w = 0\.707107, 2 strands$/);
    assertQuiet(ps, side);
    await ps.close();
  });

  it('leaves the props out of the view, its fit and the .glb when asked: the rope alone fills the end look', async () => {
    const end = path.join(dir, 'end.html');
    run('page', '--look', 'end', '--out', end);
    const page = await open(end);
    for (const id of ['show-box', 'show-handles', 'show-tip']) await click(page, id);
    await page.eval("document.getElementById('canvas').focus()");
    await key(page, 'f');
    await page.eval(settled);
    const r = await rectOf(page, 'canvas'), seen = look(await page.screenshot(), { ...r, h: r.h - 40 });
    assert.equal(seen.cylinder, undefined, JSON.stringify(seen));
    assert.equal(seen.handles, undefined, JSON.stringify(seen));
    assert.ok(showsRope(seen) && seen.bottom - seen.top > 0.85 * (r.h - 40), JSON.stringify(seen));
    const file = path.join(dir, 'alone.glb');
    fs.writeFileSync(file, Buffer.from(await page.eval('Array.from(new Uint8Array(torvisk.glb()))')));
    const glb = readGltf(file);
    assert.deepEqual(glb.json.meshes.map((m) => m.name), ['strand 1', 'strand 2']);
    await assertValid(glb.bytes, 'the rope alone');
    assertQuiet(page, end);
    await page.close();
  });

  it('opens with the props --hide leaves out, its switches unchecked: with props the rope alone fills the end look', async () => {
    const checked = (page) => page.eval("['show-box', 'show-handles', 'show-tip']" +
      '.map((id) => document.getElementById(id).checked)');
    const some = path.join(dir, 'no-box.html');
    run('page', '--hide', 'box', '--out', some);
    const ps = await open(some);
    assert.deepEqual(await checked(ps), [false, true, true]);
    assertQuiet(ps, some);
    await ps.close();
    const alone = path.join(dir, 'alone.html');
    run('page', '--look', 'end', '--hide', 'props', '--out', alone);
    const page = await open(alone);
    assert.deepEqual(await checked(page), [false, false, false]);
    const r = await rectOf(page, 'canvas'), seen = look(await page.screenshot(), { ...r, h: r.h - 40 });
    assert.equal(seen.cylinder, undefined, JSON.stringify(seen));
    assert.equal(seen.handles, undefined, JSON.stringify(seen));
    assert.ok(showsRope(seen) && seen.bottom - seen.top > 0.85 * (r.h - 40), JSON.stringify(seen));
    const file = path.join(dir, 'alone-at-start.glb');
    fs.writeFileSync(file, Buffer.from(await page.eval('Array.from(new Uint8Array(torvisk.glb()))')));
    assert.deepEqual(readGltf(file).json.meshes.map((m) => m.name), ['strand 1', 'strand 2']);
    assertQuiet(page, alone);
    await page.close();
  });
});
