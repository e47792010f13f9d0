// An exported notebook in headless Chromium, opened from file:// with the
// network shut off: each rope's inline viewer (a frame of its own) draws its
// rope in the strand colours and shows its own numbers, with no error and no
// request beyond the file.
//   node notebook_view.mjs NOTEBOOK.html ROPES_JSON
// ROPES_JSON: [{"w": 0.5, "strands": 3}, ...], the ropes in the notebook's
// order. Prints what each frame showed as JSON; exits 1 on a failed check.
import assert from 'node:assert/strict';
import { pathToFileURL } from 'url';
import { Browser, Page, strandPixels } from '../../web/browser.mjs';

const [file, ropesJson] = process.argv.slice(2);
const ropes = JSON.parse(ropesJson);

// Resolves once the viewer has drawn a frame with its rope shown.
const drawn = `new Promise((resolve, reject) => {
  const ok = () => document.body && document.body.dataset.shown === '0';
  if (ok()) return resolve(true);
  const t = setTimeout(() => reject(new Error('no frame drawn')), 60000);
  addEventListener('torvisk:frame', function f() {
    if (ok()) { clearTimeout(t); removeEventListener('torvisk:frame', f); resolve(true); }
  });
})`;
const shownNumbers = "({ title: document.title, numbers: Object.fromEntries([...document.querySelectorAll('#numbers td')]" +
  '.map((td) => [td.dataset.name, Number(td.textContent)])) })';

const browser = await Browser.launch();
let failed = false;
try {
  // Every frame of a viewer is a target of its own: attached before it runs,
  // so that its errors and requests are all seen.
  const frames = [];
  const framesReady = [];
  browser.on(async (m) => {
    if (m.method !== 'Target.attachedToTarget' || m.params.targetInfo.type !== 'iframe') return;
    const frame = new Page(browser, m.params.sessionId, m.params.targetInfo.targetId);
    frames.push(frame);
    framesReady.push((async () => {
      for (const domain of ['Runtime', 'Log', 'Network']) await frame.send(`${domain}.enable`);
      await frame.send('Runtime.runIfWaitingForDebugger');
    })());
  });
  const page = await browser.newPage(1000, 900);
  await page.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
  await page.open(pathToFileURL(file).href);
  await Promise.all(framesReady);
  assert.equal(frames.length, ropes.length, 'one viewer frame a rope');
  const seen = [];
  for (let k = 0; k < frames.length; ++k) {
    await frames[k].eval(drawn);
    seen.push(await frames[k].eval(shownNumbers));
  }
  // The frames in the notebook's order, each with its own rope.
  for (let k = 0; k < ropes.length; ++k) {
    const { w, strands } = ropes[k];
    const mine = seen.find((s) => s.numbers.w === w && s.numbers.strands === strands);
    assert.ok(mine, `no viewer shows w = ${w}, ${strands} strands: ${JSON.stringify(seen)}`);
    assert.match(mine.title, new RegExp(`w = ${String(w).replace('.', '\\.')}, ${strands} strands`));
  }
  // Each frame's rope drawn, seen on the screen where the frame stands.
  const pixels = [];
  for (let k = 0; k < ropes.length; ++k) {
    const r = await page.eval(`(() => { const f = document.querySelectorAll('iframe.torvisk-rope')[${k}];
      f.scrollIntoView({ block: 'center' }); const b = f.getBoundingClientRect();
      return { x: Math.round(b.x), y: Math.round(b.y), w: Math.round(b.width), h: Math.round(b.height) }; })()`);
    // A frame drawn after the scroll, in the viewer and in the notebook's page.
    await frames[k].eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
    await page.eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
    const counts = strandPixels(await page.screenshot(), r);
    pixels.push(counts);
    assert.ok(counts.helix1 > 1000 && counts.helix2 > 1000, `viewer ${k}: ${JSON.stringify(counts)}`);
  }
  for (const frame of frames) {
    assert.deepEqual(frame.errors, [], 'errors in a viewer');
    const outside = frame.requests.filter((u) => !/^(file|data|blob|about):/.test(u));
    assert.deepEqual(outside, [], 'requests beyond the file');
  }
  // The notebook's own page asks only for files of its template (which may be missing).
  assert.deepEqual(page.requests.filter((u) => !/^(file|data|blob|about):/.test(u)), [], 'requests beyond the files');
  console.log(JSON.stringify({ seen, pixels }));
} catch (e) {
  console.error(e.stack || String(e));
  failed = true;
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
