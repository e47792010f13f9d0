// The viewer of a torvisk page: reads the ropes embedded in the page (glTF
// binaries in base64), shows one at a time to turn with the mouse or a
// finger, and steps through a series with the slider. Needs nothing from
// the network.
import { Box3, Color, DirectionalLight, HemisphereLight, PerspectiveCamera, Scene, Sphere, Vector3, WebGLRenderer } from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const data = JSON.parse(document.getElementById('torvisk-ropes').textContent);
const view = document.getElementById('view');
const canvas = document.getElementById('canvas');
const message = document.getElementById('message');

function say(text) {
  message.textContent = text;
  message.hidden = false;
}

// Up to eight significant digits, as a person reads them.
function numberText(v) {
  return Number.isInteger(v) ? String(v) : String(Number(v.toPrecision(8)));
}

function fillNumbers(rope) {
  const rows = [
    ['w', rope.w, 'shape ratio H / Lav'],
    ['R1', rope.R1, 'radius of the strands\u2019 centre lines'],
    ['H', rope.H, 'pitch'],
    ['Lav', rope.Lav, 'length of one turn'],
    ['K', rope.K, 'curvature of a centre line'],
    ['strands', data.strands, ''],
    ['rope length', data.ropeLength, 'all strands together'],
    ['grid density', data.gridDensity, 'sides of a tube'],
  ];
  const body = document.querySelector('#numbers tbody');
  body.replaceChildren(
    ...rows.map(([name, value, about]) => {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.textContent = name;
      th.title = about;
      const td = document.createElement('td');
      td.textContent = numberText(value);
      td.dataset.name = name;
      tr.append(th, td);
      return tr;
    }),
  );
}

// The props the switches can leave out, by the names of their materials
// (the colour slots) in the ropes' scenes.
const PARTS = { box: ['box'], handles: ['handle'], tip: ['cylinder', 'arrow'] };
const hidden = new Set((Array.isArray(data.hide) ? data.hide : []).filter((k) => PARTS[k]));

// Shows or leaves out each mesh of a rope's scene as the switches say.
function showParts(model) {
  const out = new Set([...hidden].flatMap((k) => PARTS[k]));
  model.traverse((o) => {
    if (o.isMesh && o.material) o.visible = !out.has(o.material.name);
  });
}

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes.buffer;
}

function start() {
  let renderer;
  try {
    renderer = new WebGLRenderer({ canvas, antialias: true });
  } catch (e) {
    say('This browser cannot show 3D graphics here (WebGL is off or missing).');
    return;
  }
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  const scene = new Scene();
  scene.background = new Color(0xffffff);
  const camera = new PerspectiveCamera(30, 1, 0.01, 1000);
  scene.add(new HemisphereLight(0xffffff, 0x808080, 1.6));
  // A light that moves with the eye, above and to the left of it.
  const lamp = new DirectionalLight(0xffffff, 2.2);
  lamp.position.set(-1, 1.5, 2);
  camera.add(lamp);
  scene.add(camera);

  // Every rope of the page is framed alike, so a series keeps its scale.
  const box = new Box3();
  for (const rope of data.ropes) {
    box.expandByPoint(new Vector3(...rope.min));
    box.expandByPoint(new Vector3(...rope.max));
  }
  const sphere = box.getBoundingSphere(new Sphere());
  const fit = sphere.radius / Math.sin((camera.fov / 2) * (Math.PI / 180));
  camera.near = fit / 100;
  camera.far = fit * 100;
  camera.position.copy(sphere.center).add(new Vector3(0, 0.35, 1).normalize().multiplyScalar(fit * 1.05));
  camera.updateProjectionMatrix();
  const controls = new OrbitControls(camera, canvas);
  controls.target.copy(sphere.center);
  controls.update();
  controls.saveState();

  let shown = -1;
  let pending = false;
  function draw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      renderer.render(scene, camera);
      document.body.dataset.frames = String(Number(document.body.dataset.frames || 0) + 1);
      document.body.dataset.shown = String(shown);
      window.dispatchEvent(new CustomEvent('torvisk:frame', { detail: { rope: shown } }));
    });
  }
  controls.addEventListener('change', draw);

  function resize() {
    const w = Math.max(1, view.clientWidth), h = Math.max(1, view.clientHeight);
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    draw();
  }
  new ResizeObserver(resize).observe(view);
  resize();

  document.getElementById('reset').addEventListener('click', () => {
    controls.reset();
    draw();
  });

  const models = new Map();
  for (const name of Object.keys(PARTS)) {
    const box = document.getElementById(`show-${name}`);
    box.checked = !hidden.has(name);
    box.addEventListener('change', () => {
      if (box.checked) hidden.delete(name);
      else hidden.add(name);
      for (const m of models.values()) if (m) showParts(m);
      draw();
    });
  }

  const loader = new GLTFLoader();
  let wanted = 0;
  function show(j) {
    wanted = j;
    const rope = data.ropes[j];
    fillNumbers(rope);
    const label = document.getElementById('step-label');
    if (label) label.textContent = `rope ${j + 1} of ${data.ropes.length}: w = ${numberText(rope.w)}`;
    const put = (model) => {
      if (wanted !== j) return;
      for (const [k, m] of models) if (m) m.visible = k === j;
      if (!model.parent) scene.add(model);
      model.visible = true;
      shown = j;
      draw();
    };
    const known = models.get(j);
    if (known) return put(known);
    if (models.has(j)) return;  // still being read
    models.set(j, null);
    loader.parse(bytesOf(rope.glb), '', (gltf) => {
      showParts(gltf.scene);
      models.set(j, gltf.scene);
      put(gltf.scene);
    }, (error) => {
      models.delete(j);
      say('The rope could not be read: ' + (error && error.message ? error.message : error));
      console.error(error);
    });
  }

  if (data.ropes.length > 1) {
    const step = document.getElementById('step');
    step.max = String(data.ropes.length - 1);
    step.value = '0';
    step.addEventListener('input', () => show(Number(step.value)));
    document.getElementById('series').hidden = false;
  }
  show(0);
}

start();
