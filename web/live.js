// The viewer of a page that computes its rope: the program's rope model,
// built to WebAssembly and carried in the page, makes the numbers and the
// .glb of any w, strand count, rope length and grid density; three.js draws
// the .glb as a frozen page draws its ropes. The reader turns it with the
// mouse, a finger or the keyboard, and keeps a picture, the model and the
// numbers. Needs nothing from the network.
//
// Script API (window.torvisk), for pages that embed this one and for tests:
//   set({w, strands, ropeLength, gridDensity})  changes the inputs given; a
//       promise of the inputs used, settled when that rope is drawn (or its
//       numbers shown, without WebGL), so set({}) settles once every change
//       asked for before is drawn; refused with an Error naming the field
//       when a value is outside its limits
//   numbers()        the columns of `torvisk params --derived` as numbers
//   csv()            the same as CSV text, header and one row
//   picture(scale, {background: 'page' | 'transparent'})  a PNG data URL of
//       the view at scale times its size, as drawn
//   glb()            the rope's scene as .glb bytes (an ArrayBuffer)
//   ready            a promise, settled when the first rope is drawn
import {
  Box3, Color, ConeGeometry, CylinderGeometry, DirectionalLight, Group, HemisphereLight, Matrix4, Mesh,
  MeshBasicMaterial, PerspectiveCamera, Quaternion, Scene, Sphere, Vector3, WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import TorviskModel from 'torvisk-page-model';

const start = JSON.parse(document.getElementById('torvisk-start').textContent);
const $ = (id) => document.getElementById(id);
const view = $('view');
const canvas = $('canvas');
const message = $('message');

function say(text) {
  message.textContent = text;
  message.hidden = false;
}

// Up to ten significant digits, as a person reads them.
const shown = (v) => (Number.isInteger(v) ? String(v) : String(Number(v.toPrecision(10))));

// ---- The model --------------------------------------------------------------

// The rope's inputs: its fields as the library's table orders them, then
// the core (null for none, a diameter, or 'touch').
const FIELDS = ['w', 'strands', 'ropeLength', 'gridDensity', 'core'];
// The columns of `torvisk params --derived --strands N`; the core's two
// only with a core.
const COLUMNS = ['w', 'R1', 'R2', 'H', 'Lav', 'K', 'points', 'strands', 'pitch_angle_deg', 'torsion', 'packing',
  'rope_diameter', 'turns_per_length', 'twist_per_turn', 'writhe_per_turn', 'core_diameter', 'core_touches'];
const CORE_COLUMNS = 2;
// The core as the model takes it: its kind (0 none, 1 a diameter, 2
// touching the strands) and diameter; a value of no kind is a diameter the
// checks refuse.
function coreArgs(core) {
  if (core === null || core === undefined) return [0, 0];
  if (core === 'touch') return [2, 0];
  return [1, typeof core === 'number' ? core : NaN];
}
const coreOf = (kind, diameter) => (kind === 2 ? 'touch' : kind === 1 ? diameter : null);
const coreText = (core) => (core === null ? '' : String(core));
const LOOKS = ['start', 'side', 'end', 'oblique'];
// The props the view and the .glb can leave out: their bit for the model,
// and the names of their materials (the colour slots) in the scene.
const HIDDEN = {
  box: { bit: 1, parts: ['box'] },
  handles: { bit: 2, parts: ['handle'] },
  tip: { bit: 4, parts: ['cylinder', 'arrow'] },
};
const hidden = new Set((Array.isArray(start.hide) ? start.hide : []).filter((k) => HIDDEN[k]));
const hiddenBits = () => [...hidden].reduce((m, k) => m | HIDDEN[k].bit, 0);

// The rope model's calls, over its module's memory.
class RopeModel {
  constructor(m) {
    this.m = m;
    // Each field's limit, as the library's table of the rope's fields has
    // it, and the core's diameter's.
    const l = this.doubles(m._torvisk_field_limits(), FIELDS.length * 5);
    this.limits = Object.fromEntries(FIELDS.map((f, k) => [f, {
      lo: l[5 * k], hi: l[5 * k + 1], loExcluded: !!l[5 * k + 2], hiExcluded: !!l[5 * k + 3], whole: !!l[5 * k + 4],
    }]));
  }

  doubles(ptr, n) { return Array.from(this.m.HEAPF64.subarray(ptr / 8, ptr / 8 + n)); }

  // The inputs' first refusal, or null: the field at fault, and for a core
  // the rope cannot have, the library's reason.
  check(i) {
    return this.answer(this.m._torvisk_check(i.w, i.strands, i.ropeLength, i.gridDensity, ...coreArgs(i.core)));
  }

  answer(f) {
    if (f === 0) return null;
    if (f < 0) throw new Error(this.m.UTF8ToString(this.m._torvisk_message()));
    if (f <= FIELDS.length) return { field: FIELDS[f - 1] };
    return { field: 'core', why: this.m.UTF8ToString(this.m._torvisk_message()) };
  }

  // Makes the rope: null when made, else as check() (nothing made then).
  refusal(i) {
    return this.answer(this.m._torvisk_make(i.w, i.strands, i.ropeLength, i.gridDensity, ...coreArgs(i.core)));
  }

  // The rope last made: its numbers, its inputs as made, its box, its .glb to draw.
  rope() {
    const values = this.doubles(this.m._torvisk_numbers(), COLUMNS.length);
    const u = this.doubles(this.m._torvisk_used(), 6);
    const columns = u[4] ? COLUMNS : COLUMNS.slice(0, -CORE_COLUMNS);
    const b = this.doubles(this.m._torvisk_bounds(), 6);
    return {
      numbers: Object.fromEntries(columns.map((c, k) => [c, values[k]])),
      csv: this.m.UTF8ToString(this.m._torvisk_csv()),
      used: { w: u[0], strands: u[1], ropeLength: u[2], gridDensity: u[3], core: coreOf(u[4], u[5]) },
      box: new Box3(new Vector3(b[0], b[1], b[2]), new Vector3(b[3], b[4], b[5])),
    };
  }

  // hide: parts left out, as in HIDDEN.
  glb(quantized, hide = 0) {
    const at = this.m._torvisk_glb(quantized ? 1 : 0, hide), size = this.m._torvisk_glb_size();
    if (!at || !size) throw new Error('the rope could not be written as .glb');
    return this.m.HEAPU8.slice(at, at + size).buffer;
  }

  look(name) { return this.doubles(this.m._torvisk_look(Math.max(0, LOOKS.indexOf(name))), 16); }
  clampW(w) { return this.m._torvisk_clamp_w(w); }
  clampGridDensity(g) { return this.m._torvisk_clamp_grid_density(g); }
  ropeLengthUsed(r, g) { return this.m._torvisk_rope_length_used(r, g); }
}

// ---- Texts the boxes take -----------------------------------------------------

// A number as a person types it: digits with '.' or ',' (one), an optional
// sign and exponent; nothing else.
function typedNumber(text) {
  if (!/^\s*[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?\s*$/.test(text)) return null;
  const v = Number(text.trim().replace(',', '.'));
  return Number.isFinite(v) ? v : null;
}
function typedWhole(text) {
  if (!/^\s*[+-]?\d+\s*$/.test(text)) return null;
  const v = Number(text.trim());
  return Number.isSafeInteger(v) ? v : null;
}

// A limit in words, after "is not": "a number between 0 and 1 (both
// excluded)", "a whole number from 3 to 1000".
function limitWords(l) {
  const kind = l.whole ? 'a whole number' : 'a number';
  if (l.loExcluded && l.hiExcluded) return `${kind} between ${l.lo} and ${l.hi} (both excluded)`;
  return `${kind} from ${l.lo}${l.loExcluded ? ' (excluded)' : ''} to ${l.hi}${l.hiExcluded ? ' (excluded)' : ''}`;
}

function refusalText(refused, value, limits) {
  const v = typeof value === 'number' ? String(value) : JSON.stringify(value);
  const at = `torvisk.set(): ${refused.field}=${v}`;
  if (refused.why) return `${at}: ${refused.why}`;
  if (refused.field === 'core') return `${at} is not ${limitWords(limits.core)}, nor "touch" or null`;
  return `${at} is not ${limitWords(limits[refused.field])}`;
}

// ---- The page -----------------------------------------------------------------

let model = null;        // RopeModel, once the module runs
let rope = null;         // the rope shown: numbers, csv, used, box
let inputs = { w: start.w, strands: start.strands, ropeLength: start.ropeLength, gridDensity: start.gridDensity,
  core: start.core === undefined ? null : start.core };
let graphics = null;     // the 3D view, when WebGL is there
let readyResolve;
const ready = new Promise((resolve) => { readyResolve = resolve; });

function setNote(id, text, bad) {
  const note = $(id);
  note.textContent = text;
  note.classList.toggle('bad', !!bad);
}
function markBox(box, noteId, text) {
  box.setAttribute('aria-invalid', text ? 'true' : 'false');
  setNote(noteId, text, !!text);
}

const UNITS = { length: 'd', perLength: '1/d', degrees: '\u00b0' };
const ROWS = [
  ['w', 'w', '', 'shape ratio H / Lav'],
  ['R1', 'R1', UNITS.length, 'radius of the strands\u2019 centre lines'],
  ['H', 'H', UNITS.length, 'pitch: rise of one turn'],
  ['Lav', 'Lav', UNITS.length, 'length of one turn of a strand'],
  ['K', 'K', UNITS.perLength, 'curvature of a centre line'],
  ['pitch_angle_deg', 'pitch angle', UNITS.degrees, 'asin w: a strand against the plane across the axis'],
  ['torsion', 'torsion', UNITS.perLength, 'torsion of a centre line'],
  ['packing', 'packing', '', 'share of the enclosing cylinder the tubes fill'],
  ['rope_diameter', 'rope diameter', UNITS.length, '2 R1 + 1'],
  ['turns_per_length', 'turns per length', UNITS.perLength, '1 / H'],
  ['twist_per_turn', 'twist per turn', 'turns', 'of a strand\u2019s Frenet frame: w'],
  ['writhe_per_turn', 'writhe per turn', 'turns', 'of a strand about the axis: 1 - w'],
  ['strands', 'strands', '', ''],
  ['core_diameter', 'core diameter', UNITS.length, 'the straight core strand on the axis'],
  ['core_touches', 'core touches', '', '1 where the core holds the strands apart, 0 where the strands touch'],
  ['points', 'points', 'a strand', 'samples of each centre line'],
];

function fillNumbers() {
  const body = document.querySelector('#numbers tbody');
  body.replaceChildren(...ROWS.filter(([key]) => key in rope.numbers).map(([key, name, unit, about]) => {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = name;
    if (about) th.title = about;
    const td = document.createElement('td');
    td.textContent = shown(rope.numbers[key]);
    td.dataset.name = key;
    const u = document.createElement('td');
    u.className = 'unit';
    u.textContent = unit;
    tr.append(th, td, u);
    return tr;
  }));
}

// As the command's title has it: "6 strands, core 1.5".
const strandsText = (n, core = null) => `${n} strand${n === 1 ? '' : 's'}${core === null ? '' : `, core ${coreText(core)}`}`;
function titleOf(used) { return `Torvisk rope: w = ${String(used.w)}, ${strandsText(used.strands, used.core)}`; }

function showInputs() {
  const u = rope.used;
  document.title = titleOf(u);
  $('title').textContent = document.title;
  $('caption').textContent = `w = ${String(u.w)}, ${strandsText(u.strands, u.core)}`;
  const slider = $('w-slider');
  slider.value = String(Math.min(999, Math.max(1, Math.trunc(1000 * u.w))));
  slider.setAttribute('aria-valuetext', `w = ${String(u.w)}`);
  // A box the reader is in, or one that tells why its text was not taken,
  // keeps its text.
  const follow = (id, value) => {
    const box = $(id);
    if (document.activeElement !== box && box.getAttribute('aria-invalid') !== 'true') box.value = value;
  };
  follow('w-box', String(u.w));
  $('strands').value = String(u.strands);
  follow('grid-density', String(u.gridDensity));
  follow('rope-length', String(inputs.ropeLength));
  follow('core', coreText(u.core));
}

// ---- Making ropes, one at a time ----------------------------------------------

// Wanted inputs wait here while a rope is being made and drawn; the last
// wish wins, and every promise waiting is settled by the rope that follows.
let busy = false;
let wanted = null;
let waiting = [];

// The inputs the last wish asks for: those of a rope waiting its turn, or
// of the one shown.
const latest = () => wanted || inputs;

function request(change) {
  const next = { ...latest(), ...change };
  // A change outside the limits is refused at once and leaves the wishes
  // before it as they were.
  const refused = model.check(next);
  if (refused) return Promise.reject(Object.assign(new Error(refusalText(refused, next[refused.field], model.limits)),
    { refused }));
  wanted = next;
  const p = new Promise((resolve, reject) => waiting.push({ resolve, reject }));
  if (!busy) run();
  return p;
}

async function run() {
  busy = true;
  while (wanted) {
    const next = wanted, settle = waiting;
    wanted = null;
    waiting = [];
    try {
      await makeAndShow(next);
      for (const s of settle) s.resolve({ ...rope.used });
    } catch (e) {
      for (const s of settle) s.reject(e);
    }
  }
  busy = false;
}

async function makeAndShow(next) {
  const before = inputs;
  let refused;
  try {
    refused = model.refusal(next);
  } catch (e) {
    // Not made (the browser's memory, most likely): the rope before comes back.
    try {
      model.refusal(before);
    } catch {}  // and where even that fails, the view keeps what it drew
    setNote('grid-density-note', 'This rope could not be made here: ' + e.message, true);
    throw e;
  }
  if (refused) throw Object.assign(new Error(refusalText(refused, next[refused.field], model.limits)), { refused });
  inputs = next;
  rope = model.rope();
  fillNumbers();
  showInputs();
  const u = rope.used;
  setNote('rope-length-note', u.ropeLength !== inputs.ropeLength ?
    `Length used: ${shown(u.ropeLength)} (the longest rope at grid density ${u.gridDensity})` : '', false);
  if (graphics) await graphics.show(model.glb(true), rope);
  document.body.dataset.rope = String(Number(document.body.dataset.rope || 0) + 1);
  window.dispatchEvent(new CustomEvent('torvisk:rope', { detail: { ...rope.used } }));
}

// ---- The controls, with the window's rules for what a box holds ------------------

function wire() {
  const slider = $('w-slider'), wBox = $('w-box'), strands = $('strands');
  const ropeBox = $('rope-length'), gridBox = $('grid-density');
  const { lo: sLo, hi: sHi } = model.limits.strands;
  strands.replaceChildren(...Array.from({ length: sHi - sLo + 1 }, (_, k) => {
    const o = document.createElement('option');
    o.value = o.textContent = String(sLo + k);
    return o;
  }));
  // The controls clamp what they take, as the window does; only a core the
  // rope cannot have is refused, and the core's box says why.
  const ask = (change) => request(change).then(() => {
    if ($('core').getAttribute('aria-invalid') === 'true' && !('core' in change)) markBox($('core'), 'core-note', '');
  }, (e) => {
    if (e.refused && e.refused.field === 'core') markBox($('core'), 'core-note', e.refused.why || e.message);
  });

  slider.addEventListener('input', () => {
    markBox(wBox, 'w-note', '');
    wBox.value = String(Number(slider.value) / 1000);
    ask({ w: Number(slider.value) / 1000 });
  });
  const takeW = () => {
    const text = wBox.value, v = typedNumber(text);
    if (v === null) {
      wBox.value = String(latest().w);
      markBox(wBox, 'w-note', `"${text}" is not a number: w stays ${String(latest().w)}`);
      return;
    }
    const w = model.clampW(v);
    markBox(wBox, 'w-note', w !== v ? `"${text}" is outside 0 < w < 1: w = ${String(w)} is used` : '');
    if (w !== latest().w) ask({ w });
  };
  wBox.addEventListener('keydown', (e) => { if (e.key === 'Enter') takeW(); });
  wBox.addEventListener('change', takeW);
  wBox.addEventListener('input', () => markBox(wBox, 'w-note', ''));

  strands.addEventListener('change', () => ask({ strands: Number(strands.value) }));

  // The core: empty for none, a diameter, or "touch" (the strands resting on it).
  const coreBox = $('core');
  const takeCore = () => {
    const text = coreBox.value.trim();
    const v = text === '' ? null : /^touch$/i.test(text) ? 'touch' : typedNumber(text);
    const { lo, hi } = model.limits.core;
    if (v === null && text !== '') {
      markBox(coreBox, 'core-note', `"${text}" is not a diameter from ${lo} (excluded) to ${hi} nor "touch": the core stays ${coreText(latest().core) || 'none'}`);
      return;
    }
    if (typeof v === 'number' && !(v > lo && v <= hi)) {
      markBox(coreBox, 'core-note', `"${text}" is outside ${lo} (excluded) to ${hi}: the core stays ${coreText(latest().core) || 'none'}`);
      return;
    }
    markBox(coreBox, 'core-note', '');
    ask({ core: v });
  };
  coreBox.addEventListener('keydown', (e) => { if (e.key === 'Enter') takeCore(); });
  coreBox.addEventListener('change', takeCore);
  coreBox.value = coreText(inputs.core);

  const takeRope = () => {
    const text = ropeBox.value, v = typedNumber(text);
    const { lo, hi } = model.limits.ropeLength;
    if (v === null) {
      ropeBox.value = String(latest().ropeLength);
      markBox(ropeBox, 'rope-length-note', `"${text}" is not a number: the length stays ${String(latest().ropeLength)}`);
      return;
    }
    const limited = !(v >= lo) ? lo : v > hi ? hi : v;
    if (limited !== v) ropeBox.value = String(limited);
    markBox(ropeBox, 'rope-length-note', limited !== v ? `"${text}" is outside ${lo} to ${hi}: ${String(limited)} is used` : '');
    ask({ ropeLength: limited });
  };
  const takeGrid = () => {
    const text = gridBox.value, v = typedWhole(text);
    const g = v === null ? 10 : model.clampGridDensity(v);
    const { lo, hi } = model.limits.gridDensity;
    if (v === null) markBox(gridBox, 'grid-density-note', `"${text}" is not a whole number: the density 10 is used`);
    else if (g !== v) {
      gridBox.value = String(g);
      markBox(gridBox, 'grid-density-note', `"${text}" is outside ${lo} to ${hi}: the density ${g} is used`);
    } else markBox(gridBox, 'grid-density-note', '');
    ask({ gridDensity: g });
  };
  for (const [box, take] of [[ropeBox, takeRope], [gridBox, takeGrid]]) {
    box.addEventListener('keydown', (e) => { if (e.key === 'Enter') take(); });
    box.addEventListener('change', take);
  }
  ropeBox.value = String(inputs.ropeLength);
  gridBox.value = String(inputs.gridDensity);

  // What the view shows and the .glb holds.
  for (const name of Object.keys(HIDDEN)) {
    const box = $(`show-${name}`);
    box.checked = !hidden.has(name);
    box.addEventListener('change', () => {
      if (box.checked) hidden.delete(name);
      else hidden.add(name);
      if (graphics) graphics.showParts();
    });
  }
  $('copy-csv').addEventListener('click', copyCsv);
  $('save-glb').addEventListener('click', () => {
    try {
      saveFile(new Blob([model.glb(false, hiddenBits())], { type: 'model/gltf-binary' }), fileName('glb'));
      setNote('keep-note', `Saved the model as ${fileName('glb')}.`);
    } catch (e) {
      setNote('keep-note', 'The model could not be saved: ' + e.message, true);
    }
  });
}

function fileName(ext) {
  const u = rope.used;
  return `torvisk-rope-w${String(u.w)}-${u.strands}-strands.${ext}`;
}

let lastUrl = null;
function saveFile(blob, name) {
  if (lastUrl) URL.revokeObjectURL(lastUrl);
  lastUrl = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = lastUrl;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
}

async function copyCsv() {
  const text = rope.csv;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // The older way, where the clipboard API is refused (a page opened from a file, say).
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.append(area);
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    if (!ok) {
      setNote('copy-note', 'This browser did not let the page copy; the numbers as CSV: ' + text.replace('\n', ' / '), true);
      return;
    }
  }
  setNote('copy-note', `Copied the numbers of w = ${String(rope.used.w)} (${strandsText(rope.used.strands)}) as CSV.`);
}

// ---- The 3D view ---------------------------------------------------------------

function viewBackground() {
  return getComputedStyle(view).getPropertyValue('--view').trim() || '#ffffff';
}

// The axis of a look: the turn that shows the scene (glTF's axes, y up) the
// way the look's view matrix shows the model, to a camera that looks along -z
// with +y up. The start look is the page's own start-up view.
function lookTurn(name) {
  if (name === 'start') return new Quaternion();
  const m = model.look(name);
  // Rows 0 and 1 of the view matrix: the picture's right and up, in the
  // model's axes; the eye sits on their cross product.
  const right = new Vector3(m[0], m[4], m[8]), up = new Vector3(m[1], m[5], m[9]);
  const back = new Vector3().crossVectors(right, up);
  // Model (x, y, z) is glTF (x, z, -y).
  const g = (v) => new Vector3(v.x, v.z, -v.y);
  const basis = new Matrix4().makeBasis(g(right), g(up), g(back)).transpose();
  return new Quaternion().setFromRotationMatrix(basis);
}

class Graphics {
  constructor() {
    // The context asked for here, with the attributes three.js asks for,
    // so that a browser without WebGL is known without an error of its own.
    // The drawing is kept after each frame, for the browser's Save image.
    const context = canvas.getContext('webgl2', {
      alpha: true, depth: true, stencil: false, antialias: true, premultipliedAlpha: true,
      preserveDrawingBuffer: true, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
    });
    if (!context) throw new Error('no WebGL 2 context');
    this.renderer = new WebGLRenderer({ canvas, context, antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.scene = new Scene();
    this.background = new Color(viewBackground());
    this.scene.background = this.background;
    this.camera = new PerspectiveCamera(30, 1, 0.01, 1000);
    this.scene.add(new HemisphereLight(0xffffff, 0x808080, 1.6));
    // A light that moves with the eye, above and to the left of it.
    const lamp = new DirectionalLight(0xffffff, 2.2);
    lamp.position.set(-1, 1.5, 2);
    this.camera.add(lamp);
    this.scene.add(this.camera);
    this.turn = new Group();  // the look's turn of the whole scene
    this.scene.add(this.turn);
    this.axes = makeAxes();
    this.axes.visible = false;
    this.turn.add(this.axes);
    this.model = null;
    this.look = LOOKS.includes(start.look) ? start.look : 'start';
    this.frames = 0;
    this.pending = false;
    this.loader = new GLTFLoader();
    this.controls = new OrbitControls(this.camera, canvas);
    // The right button is the browser's: its menu saves the picture.
    this.controls.mouseButtons = { LEFT: 0, MIDDLE: 1, RIGHT: -1 };
    view.addEventListener('contextmenu', (e) => e.stopPropagation(), true);
    this.controls.addEventListener('change', () => this.draw());
    canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
    canvas.addEventListener('keydown', (e) => this.key(e));
    new ResizeObserver(() => this.resize()).observe(view);
    matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
      this.background.set(viewBackground());
      this.draw();
    });
    this.resize();
  }

  resize() {
    const w = Math.max(1, view.clientWidth), h = Math.max(1, view.clientHeight);
    this.renderer.setSize(w, h, false);
    this.camera.aspect = w / h;
    this.camera.updateProjectionMatrix();
    this.draw();
  }

  draw() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.renderer.render(this.scene, this.camera);
      this.overlay();
      this.frames += 1;
      document.body.dataset.frames = String(this.frames);
      window.dispatchEvent(new CustomEvent('torvisk:frame', { detail: { frames: this.frames } }));
    });
  }

  // The scene's box and bounding sphere, turned by the look.
  extent() {
    const box = rope.box.clone().applyMatrix4(new Matrix4().makeRotationFromQuaternion(this.turn.quaternion));
    return { box, sphere: box.getBoundingSphere(new Sphere()) };
  }

  // The look's framing: the start look as a frozen page frames its rope,
  // seen a little from above at a distance that holds its bounding sphere;
  // the others fitted.
  frame() {
    const { sphere } = this.extent();
    const fit = sphere.radius / Math.sin((this.camera.fov / 2) * (Math.PI / 180));
    this.camera.near = fit / 100;
    this.camera.far = fit * 100;
    this.camera.updateProjectionMatrix();
    this.controls.target.copy(sphere.center);
    const from = this.look === 'start' ? new Vector3(0, 0.35, 1) : new Vector3(0, 0, 1);
    this.camera.position.copy(sphere.center).add(from.normalize().multiplyScalar(fit * 1.05));
    this.camera.up.set(0, 1, 0);
    this.controls.update();
    if (this.look !== 'start') this.fit();
    this.fitDistance = fit;
  }

  // Points of the scene drawn, in the world's axes: every vertex of a
  // small rope, an even share of them of a large one.
  scenePoints() {
    const points = [];
    const p = new Vector3();
    this.scene.updateMatrixWorld(true);
    this.model.traverseVisible((o) => {
      const a = o.isMesh && o.geometry.attributes.position;
      if (!a) return;
      const step = Math.max(1, Math.ceil(a.count / 50000));
      for (let i = 0; i < a.count; i += step) points.push(p.fromBufferAttribute(a, i).applyMatrix4(o.matrixWorld).clone());
    });
    return points;
  }

  // The whole scene in the view from where it is seen now, centred, with a
  // margin of 4% of the view's shorter side. A point at (x, y) across the
  // line of sight and z along it (towards the eye) lies in the view when
  // |x - cx| <= tx (D - z) and |y - cy| <= ty (D - z), for the eye at (cx,
  // cy, D): each side is a linear bound on cx + tx D or tx D - cx, so the
  // nearest eye is their sum's bound halved, and centred between them.
  fit() {
    const points = this.scenePoints();
    if (!points.length) return;
    const q = this.camera.quaternion;
    const right = new Vector3(1, 0, 0).applyQuaternion(q), up = new Vector3(0, 1, 0).applyQuaternion(q);
    const back = new Vector3(0, 0, 1).applyQuaternion(q);
    const w = Math.max(1, view.clientWidth), h = Math.max(1, view.clientHeight), margin = 0.04 * Math.min(w, h);
    const ty = Math.tan((this.camera.fov / 2) * (Math.PI / 180)) * (1 - (2 * margin) / h);
    const tx = Math.tan((this.camera.fov / 2) * (Math.PI / 180)) * this.camera.aspect * (1 - (2 * margin) / w);
    let A = -Infinity, B = -Infinity, C = -Infinity, E = -Infinity;
    for (const p of points) {
      const x = p.dot(right), y = p.dot(up), z = p.dot(back);
      A = Math.max(A, x + tx * z);
      B = Math.max(B, -x + tx * z);
      C = Math.max(C, y + ty * z);
      E = Math.max(E, -y + ty * z);
    }
    const distance = Math.max((A + B) / (2 * tx), (C + E) / (2 * ty));
    const cx = (A - B) / 2, cy = (C - E) / 2;
    // Turned about a point at the depth of the rope's axis.
    const depth = this.axisMiddle().dot(back);
    const target = right.clone().multiplyScalar(cx).addScaledVector(up, cy).addScaledVector(back, depth);
    this.controls.target.copy(target);
    this.camera.position.copy(right).multiplyScalar(cx).addScaledVector(up, cy).addScaledVector(back, distance);
    this.controls.update();
    this.draw();
  }

  setLook(name) {
    this.look = name;
    this.turn.quaternion.copy(lookTurn(name));
    this.frame();
    this.draw();
  }

  reset() {
    this.setLook(this.look);
    $('look').value = this.look;
  }

  // Shows the rope's .glb in place of the one before. The first rope is
  // framed by the look; a new rope keeps the view's turn, and its zoom and
  // pan relative to the rope.
  show(glb, r) {
    return new Promise((resolve, reject) => {
      this.loader.parse(glb, '', (gltf) => {
        const first = !this.model;
        if (this.model) {
          this.turn.remove(this.model);
          this.model.traverse((o) => {
            if (o.geometry) o.geometry.dispose();
            if (o.material) o.material.dispose();
          });
        }
        this.model = gltf.scene;
        this.turn.add(this.model);
        this.showParts();
        placeAxes(this.axes, r);
        if (first) {
          this.turn.quaternion.copy(lookTurn(this.look));
          this.frame();
        } else {
          const oldFit = this.fitDistance, oldCentre = this.centre;
          const { sphere } = this.extent();
          const fit = sphere.radius / Math.sin((this.camera.fov / 2) * (Math.PI / 180));
          const k = fit / oldFit;
          const target = this.controls.target.clone().sub(oldCentre).multiplyScalar(k).add(sphere.center);
          const eye = this.camera.position.clone().sub(this.controls.target).multiplyScalar(k);
          this.controls.target.copy(target);
          this.camera.position.copy(target).add(eye);
          this.camera.near = fit / 100;
          this.camera.far = fit * 100;
          this.camera.updateProjectionMatrix();
          this.controls.update();
          this.fitDistance = fit;
        }
        this.centre = this.extent().sphere.center;
        this.drawn(resolve);
      }, (error) => reject(error instanceof Error ? error : new Error(String(error))));
    });
  }

  // Resolves once a frame with the scene as it stands is drawn: not only
  // handed to the GL, whose work runs on behind the script (seconds for the
  // densest rope in software), but done, which reading a pixel waits for.
  drawn(resolve) {
    const after = this.frames;
    const wait = () => {
      if (this.frames > after) {
        window.removeEventListener('torvisk:frame', wait);
        const gl = this.renderer.getContext();
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
        resolve();
      }
    };
    window.addEventListener('torvisk:frame', wait);
    this.draw();
  }

  // The keys of the window's view: arrows turn as a 10-pixel drag, Shift and
  // arrows move as one, + and - zoom a wheel notch, Home resets, F fits, 1 to
  // 4 choose the looks.
  key(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const c = this.controls, h = canvas.clientHeight || 1, step = 10;
    const turn = (2 * Math.PI * step) / h;
    const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (arrows[e.key]) {
      const [dx, dy] = arrows[e.key];
      if (e.shiftKey) c.pan(dx * step, dy * step);
      else {
        c.rotateLeft(dx * turn);
        c.rotateUp(dy * turn);
      }
    } else if (e.key === '+' || e.key === '=') c.dollyIn(Math.pow(0.95, c.zoomSpeed));
    else if (e.key === '-' || e.key === '_') c.dollyOut(Math.pow(0.95, c.zoomSpeed));
    else if (e.key === 'Home') this.reset();
    else if (e.key === 'f' || e.key === 'F') this.fit();
    else if (/^[1-4]$/.test(e.key)) {
      this.setLook(LOOKS[Number(e.key) - 1]);
      $('look').value = this.look;
    } else return;
    e.preventDefault();
    this.draw();
  }

  // The props shown or left out, as the reader's switches say.
  showParts() {
    if (!this.model) return;
    const out = new Set([...hidden].flatMap((k) => HIDDEN[k].parts));
    this.model.traverse((o) => {
      if (o.isMesh && o.material) o.visible = !out.has(o.material.name);
    });
    this.draw();
  }

  setAxes(on) {
    this.axes.visible = on;
    $('scale').hidden = !on;
    $('axis-labels').hidden = !on;
    this.draw();
  }

  // The middle of the rope's axis, in the world's axes.
  axisMiddle() {
    return new Vector3(0, (rope.box.min.y + rope.box.max.y) / 2, 0).applyQuaternion(this.turn.quaternion);
  }

  // Pixels a tube diameter at the depth of the middle of the rope's axis.
  pixelsPerDiameter() {
    const forward = new Vector3(0, 0, -1).applyQuaternion(this.camera.quaternion);
    const depth = Math.max(1e-9, this.axisMiddle().sub(this.camera.position).dot(forward));
    return view.clientHeight / (2 * depth * Math.tan((this.camera.fov / 2) * (Math.PI / 180)));
  }

  // The scale bar: the longest of 1, 2, 5 times a power of ten diameters
  // that fits in a fifth of the view's width, true at the rope's axis.
  scaleBar() {
    const ppd = this.pixelsPerDiameter(), room = view.clientWidth / 5;
    let n = 1;
    for (let p = 1e-3; p <= 1e6; p *= 10)
      for (const m of [1, 2, 5]) if (m * p * ppd <= room) n = m * p;
    n = Number(n.toPrecision(1));
    return { pixels: n * ppd, text: `${n} tube diameter${n === 1 ? '' : 's'}` };
  }

  // Where the axes' labels stand on the view, in its pixels.
  axisLabels() {
    const out = [];
    for (const tip of this.axes.userData.tips) {
      const p = tip.getWorldPosition(new Vector3()).project(this.camera);
      out.push({ axis: tip.userData.axis, x: (p.x + 1) / 2 * view.clientWidth, y: (1 - p.y) / 2 * view.clientHeight,
        behind: p.z > 1 });
    }
    return out;
  }

  overlay() {
    if (!this.axes.visible) return;
    const s = this.scaleBar();
    $('scale-bar').style.width = `${Math.round(s.pixels)}px`;
    $('scale-label').textContent = s.text;
    for (const l of this.axisLabels()) {
      const el = document.querySelector(`.axis-label[data-axis="${l.axis}"]`);
      el.style.left = `${l.x}px`;
      el.style.top = `${l.y}px`;
      el.hidden = l.behind;
    }
  }

  // The view as drawn, at scale times its size, with the caption, and the
  // axes' labels and scale bar when they are shown, on the page's background
  // or a transparent one: a canvas.
  picture(scale, transparent) {
    const w = view.clientWidth, h = view.clientHeight;
    const W = Math.round(w * scale), H = Math.round(h * scale);
    const gl = this.renderer.getContext();
    const most = Math.min(gl.getParameter(gl.MAX_RENDERBUFFER_SIZE), ...gl.getParameter(gl.MAX_VIEWPORT_DIMS));
    if (W > most || H > most)
      throw new Error(`${W} x ${H} pixels is more than this browser draws (at most ${most} a side): choose a smaller size`);
    const ratio = this.renderer.getPixelRatio();
    const out = document.createElement('canvas');
    out.width = W;
    out.height = H;
    const ctx = out.getContext('2d');
    try {
      this.renderer.setPixelRatio(scale);
      this.renderer.setSize(w, h, false);
      this.scene.background = transparent ? null : this.background;
      this.renderer.setClearColor(0x000000, transparent ? 0 : 1);
      this.renderer.render(this.scene, this.camera);
      ctx.drawImage(canvas, 0, 0, W, H);
    } finally {
      this.scene.background = this.background;
      this.renderer.setClearColor(0x000000, 1);
      this.renderer.setPixelRatio(ratio);
      this.renderer.setSize(w, h, false);
      this.renderer.render(this.scene, this.camera);
    }
    const style = getComputedStyle(view);
    ctx.fillStyle = ctx.strokeStyle = style.getPropertyValue('--text').trim() || '#222';
    ctx.font = `${13 * scale}px ${getComputedStyle(document.body).fontFamily}`;
    ctx.textBaseline = 'bottom';
    ctx.fillText($('caption').textContent, 10 * scale, H - 8 * scale);
    if (this.axes.visible) {
      // Laid out as the view lays it out: the bar centred over its label,
      // the wider of the two 12 pixels from the right edge.
      const s = this.scaleBar(), bar = s.pixels * scale;
      const box = Math.max(bar, ctx.measureText(s.text).width), middle = W - 12 * scale - box / 2;
      const x0 = middle - bar / 2, x1 = middle + bar / 2, y = H - 8 * scale - 17 * scale;
      ctx.lineWidth = 2 * scale;
      ctx.beginPath();
      ctx.moveTo(x0, y - 6 * scale);
      ctx.lineTo(x0, y);
      ctx.lineTo(x1, y);
      ctx.lineTo(x1, y - 6 * scale);
      ctx.stroke();
      ctx.textAlign = 'center';
      ctx.fillText(s.text, middle, H - 8 * scale);
      ctx.font = `italic ${13 * scale}px ${getComputedStyle(document.body).fontFamily}`;
      ctx.textBaseline = 'middle';
      for (const l of this.axisLabels()) if (!l.behind) ctx.fillText(l.axis, l.x * scale, l.y * scale);
    }
    return out;
  }
}

// The model's axes from the rope's start on its axis, in the model's frame
// (glTF's root turn): x and y out past the box, z along the rope to past
// its top; grey, with a cone at each tip.
function makeAxes() {
  const axes = new Group();
  axes.quaternion.set(-Math.SQRT1_2, 0, 0, Math.SQRT1_2);
  const material = new MeshBasicMaterial({ color: 0x777777 });
  axes.userData.tips = [];
  for (const [axis, dir] of [['x', [1, 0, 0]], ['y', [0, 1, 0]], ['z', [0, 0, 1]]]) {
    const arm = new Group();
    arm.quaternion.setFromUnitVectors(new Vector3(0, 1, 0), new Vector3(...dir));
    const rod = new Mesh(new CylinderGeometry(0.04, 0.04, 1, 12), material);
    const cone = new Mesh(new ConeGeometry(0.15, 0.5, 16), material);
    const tip = new Group();
    tip.userData.axis = axis;
    arm.add(rod, cone, tip);
    arm.userData = { rod, cone, tip };
    axes.add(arm);
    axes.userData.tips.push(tip);
  }
  return axes;
}

function placeAxes(axes, r) {
  const across = Math.max(3.5, r.numbers.R1 + 1.5);
  const along = r.box.max.y + 1;
  axes.children.forEach((arm, k) => {
    const length = k < 2 ? across : along;
    const { rod, cone, tip } = arm.userData;
    rod.scale.set(1, length, 1);
    rod.position.set(0, length / 2, 0);
    cone.position.set(0, length + 0.25, 0);
    tip.position.set(0, length + 0.9, 0);
  });
}

// ---- Keep: pictures, print, fullscreen -------------------------------------------

function savePicture() {
  const scale = Number($('picture-scale').value);
  const transparent = $('picture-background').value === 'transparent';
  try {
    const picture = graphics.picture(scale, transparent);
    picture.toBlob((blob) => {
      if (!blob) return setNote('keep-note', 'The picture could not be made here.', true);
      saveFile(blob, fileName('png'));
      setNote('keep-note', `Saved ${fileName('png')}, ${picture.width} x ${picture.height} pixels.`);
    }, 'image/png');
  } catch (e) {
    setNote('keep-note', e.message, true);
  }
}

// What prints is the view as drawn, at twice its size for the paper.
function preparePrint() {
  if (!graphics) return;
  try {
    $('print-picture').src = graphics.picture(2, false).toDataURL('image/png');
    $('print-picture').alt = document.title;
  } catch {
    $('print-picture').src = graphics.picture(1, false).toDataURL('image/png');
  }
}

function wireView() {
  $('reset').addEventListener('click', () => graphics.reset());
  $('fit').addEventListener('click', () => graphics.fit());
  $('look').value = graphics.look;
  $('look').addEventListener('change', () => graphics.setLook($('look').value));
  const axes = $('axes');
  axes.addEventListener('click', () => {
    const on = axes.getAttribute('aria-pressed') !== 'true';
    axes.setAttribute('aria-pressed', String(on));
    graphics.setAxes(on);
  });
  if (start.axes) {
    axes.setAttribute('aria-pressed', 'true');
    graphics.setAxes(true);
  }
  $('save-picture').addEventListener('click', savePicture);
  $('print').addEventListener('click', () => {
    preparePrint();
    window.print();
  });
  window.addEventListener('beforeprint', preparePrint);
  const full = $('fullscreen');
  if (!document.fullscreenEnabled) full.disabled = true;
  full.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else view.requestFullscreen().catch((e) => setNote('keep-note', 'Fullscreen was refused: ' + e.message, true));
  });
  document.addEventListener('fullscreenchange', () => {
    full.setAttribute('aria-pressed', String(document.fullscreenElement === view));
    if (document.fullscreenElement === view) canvas.focus({ preventScroll: true });
  });
}

function withoutView(what) {
  for (const id of ['reset', 'fit', 'axes', 'fullscreen', 'look', 'save-picture', 'print', 'picture-scale',
    'picture-background'])
    $(id).disabled = true;
  canvas.removeAttribute('tabindex');
  say(what);
}

// ---- Start -------------------------------------------------------------------------

window.torvisk = {
  ready,
  set(change = {}) {
    if (!model) return Promise.reject(new Error('torvisk.set(): the rope model is not running here'));
    for (const k of Object.keys(change))
      if (!FIELDS.includes(k)) return Promise.reject(new Error(`torvisk.set(): no input named ${k} (${FIELDS.join(', ')})`));
    return request(change);
  },
  numbers: () => (rope ? { ...rope.numbers } : null),
  csv: () => (rope ? rope.csv : null),
  picture(scale = 1, options = {}) {
    if (!graphics) throw new Error('torvisk.picture(): there is no 3D view here (WebGL is off or missing)');
    if (![1, 2, 4].includes(scale) && !(scale > 0 && scale <= 8)) throw new Error('torvisk.picture(): scale is a number above 0, at most 8');
    return graphics.picture(scale, options.background === 'transparent').toDataURL('image/png');
  },
  glb() {
    if (!model || !rope) throw new Error('torvisk.glb(): no rope is made here');
    return model.glb(false, hiddenBits());
  },
};

// On a narrow screen the panel's sections start folded, but for the rope's
// own inputs, so that every control is a tap away below the view.
if (matchMedia('(max-width: 640px)').matches)
  for (const id of ['numbers-section', 'view-section', 'keep-section']) $(id).open = false;

async function main() {
  if (typeof WebAssembly !== 'object') {
    say('This page computes its ropes with WebAssembly, which this browser does not have here: no rope can be shown.');
    return;
  }
  try {
    model = new RopeModel(await TorviskModel());
  } catch (e) {
    say('This page computes its ropes with WebAssembly, which this browser refuses here: no rope can be shown. (' +
      (e && e.message ? e.message : e) + ')');
    return;
  }
  try {
    graphics = new Graphics();
  } catch (e) {
    graphics = null;
    withoutView('This browser cannot draw the rope in 3D here: WebGL is off or missing. ' +
      'The numbers, the controls, Download .glb and Copy numbers still work.');
  }
  wire();
  if (graphics) wireView();
  try {
    await request({});
  } catch (e) {
    say('The rope could not be made: ' + e.message);
    return;
  }
  document.body.dataset.ready = '1';
  readyResolve();
}

main();
