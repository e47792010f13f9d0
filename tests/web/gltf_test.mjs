// glTF files of `torvisk mesh` and the ropes inside `torvisk page`: valid by
// the Khronos validator, and each strand read back the same solid as the STL
// file of the same rope.
//   node gltf_test.mjs   (TORVISK: the program; TORVISK_NODE_MODULES: the npm packages)
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'child_process';
import { createRequire } from 'module';
import fs from 'fs';
import os from 'os';
import path from 'path';
import { readGltf, readAccessor, trianglesOf, readStl, solidOf, pageData, linearOf } from './gltf_read.mjs';

const torvisk = process.env.TORVISK;
const validator = createRequire(path.join(process.env.TORVISK_NODE_MODULES, 'noop.js'))('gltf-validator');

// The window's swatch colours.
const colours = {
  box: [222, 80, 119], 'helix 1': [0, 128, 0], 'helix 2': [249, 88, 19],
  handle: [61, 148, 173], cylinder: [255, 0, 255], arrow: [255, 0, 0], core: [150, 156, 168],
};

let dir;
before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torvisk-gltf-')); });
after(() => fs.rmSync(dir, { recursive: true, force: true }));

function run(...args) {
  return execFileSync(torvisk, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

async function assertValid(bytes, what) {
  const report = await validator.validateBytes(new Uint8Array(bytes), { maxIssues: 20 });
  const issues = report.issues.messages.map((m) => `${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer || ''}: ${m.message}`);
  assert.equal(report.issues.numErrors, 0, `${what}: ${issues.join('; ')}`);
  assert.equal(report.issues.numWarnings, 0, `${what}: ${issues.join('; ')}`);
}

function params(w, strands) {
  const [head, row] = run('params', '--strands', String(strands), String(w)).trim().split('\n');
  const names = head.split(','), values = row.split(',').map(Number);
  return Object.fromEntries(names.map((n, i) => [n, values[i]]));
}

// q turning v.
function turn(q, v) {
  const [x, y, z, w] = q;
  const c = [y * v[2] - z * v[1], z * v[0] - x * v[2], x * v[1] - y * v[0]];
  const d = [y * c[2] - z * c[1], z * c[0] - x * c[2], x * c[1] - y * c[0]];
  return [0, 1, 2].map((k) => v[k] + 2 * (w * c[k] + d[k]));
}
function placed(node, v) {
  const s = node.scale || [1, 1, 1], t = node.translation || [0, 0, 0];
  const r = turn(node.rotation || [0, 0, 0, 1], [v[0] * s[0], v[1] * s[1], v[2] * s[2]]);
  return r.map((x, k) => x + t[k]);
}
// Each node under the root with its mesh, and its points in the scene.
function placedMeshes(gltf) {
  const root = gltf.json.nodes[gltf.json.scenes[0].nodes[0]];
  return root.children.map((i) => {
    const node = gltf.json.nodes[i];
    const mesh = gltf.json.meshes[node.mesh];
    const points = readAccessor(gltf, mesh.primitives[0].attributes.POSITION).map((p) => placed(root, placed(node, p)));
    return { node, mesh, points };
  });
}
function range(points, k) {
  let lo = Infinity, hi = -Infinity;
  for (const p of points) {
    lo = Math.min(lo, p[k]);
    hi = Math.max(hi, p[k]);
  }
  return [lo, hi];
}
function materialOf(gltf, mesh) {
  const m = mesh.primitives[0].material;
  assert.notEqual(m, undefined, `${mesh.name} has no material`);
  return gltf.json.materials[m];
}
function assertColour(material, name) {
  assert.equal(material.name, name);
  const f = material.pbrMetallicRoughness.baseColorFactor;
  colours[name].forEach((c, k) => assert.ok(Math.abs(f[k] - linearOf(c)) < 1e-6, `${name} colour ${f}`));
}
// Strand k of a rope of n: its triangles are the k-th n-th of the STL's.
function stlStrands(stl, counts) {
  let at = 0;
  return counts.map((n) => stl.slice(at, (at += n)));
}

describe('torvisk mesh as glTF', () => {
  const cases = [
    { name: 'two strands, binary', w: 0.707107, strands: 2, file: 'two.glb', args: [] },
    { name: 'five strands, text with a data URI, in millimetres', w: 0.3, strands: 5, file: 'five.gltf',
      args: ['--grid-density', '12', '--scale', '0.001'] },
    { name: 'eight strands with the scene', w: 0.95, strands: 8, file: 'eight.glb',
      args: ['--grid-density', '7', '--rope-length', '20', '--scene'] },
    { name: 'strands of more than 65535 vertices', w: 0.5, strands: 2, file: 'wide.glb',
      args: ['--grid-density', '260', '--rope-length', '10'] },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const out = path.join(dir, c.file), stlFile = path.join(dir, c.file + '.stl');
      const common = ['--w', String(c.w), '--strands', String(c.strands), ...c.args.filter((a) => a !== '--scene')];
      run('mesh', ...common, ...c.args.filter((a) => a === '--scene'), '--out', out);
      run('mesh', ...common, '--out', stlFile);
      const gltf = readGltf(out);
      await assertValid(gltf.bytes, c.file);

      const parts = placedMeshes(gltf);
      const strands = parts.filter((p) => p.mesh.name.startsWith('strand '));
      assert.equal(strands.length, c.strands);
      const counts = strands.map((s) => gltf.json.accessors[s.mesh.primitives[0].indices].count / 3);
      const stl = stlStrands(readStl(stlFile), counts);
      assert.equal(counts.reduce((a, b) => a + b), readStl(stlFile).length, 'the strands hold every STL triangle');
      strands.forEach((s, k) => {
        assert.equal(s.mesh.name, `strand ${k + 1}`);
        const mine = solidOf(trianglesOf(gltf, s.mesh.primitives[0]));
        const theirs = solidOf(stl[k]);
        assert.equal(mine.vertices, theirs.vertices, `strand ${k + 1} vertices`);
        assert.ok(mine.closed && theirs.closed, `strand ${k + 1} closed`);
        assert.ok(Math.abs(mine.volume - theirs.volume) <= 1e-9 * Math.abs(theirs.volume), `strand ${k + 1} volume`);
        assertColour(materialOf(gltf, s.mesh), k % 2 === 0 ? 'helix 1' : 'helix 2');
        // Standing upright: the rope's axis (z) is glTF's up (y).
        const zs = stl[k].flat();
        assert.deepEqual(range(s.points, 1).map((v) => +v.toPrecision(6)), range(zs, 2).map((v) => +v.toPrecision(6)));
      });

      const p = params(c.w, c.strands);
      const extras = gltf.json.asset.extras;
      assert.equal(extras.w, c.w);
      assert.equal(extras.strands, c.strands);
      for (const name of ['R1', 'H', 'Lav', 'K']) assert.equal(extras[name], p[name], name);

      const names = parts.map((q) => q.node.name);
      if (!c.args.includes('--scene')) {
        assert.equal(parts.length, c.strands, `rope only: ${names}`);
        return;
      }
      const part = (name) => parts.find((q) => q.node.name === name);
      for (const [name, material] of [['box', 'box'], ['handle (start) 1', 'handle'], [`handle (end) ${c.strands}`, 'handle'],
        ['cylinder', 'cylinder'], ['arrow', 'arrow']]) {
        assert.ok(part(name), `${name} in ${names}`);
        assertColour(materialOf(gltf, part(name).mesh), material);
      }
      // A material is seen from both sides exactly where a part that wears
      // it is open (the handles' rods, the arrow): judged from the triangles
      // themselves, an edge with one face being an open edge.
      const open = new Map();
      for (const q of parts) {
        const m = q.mesh.primitives[0].material;
        open.set(m, (open.get(m) || false) || !solidOf(trianglesOf(gltf, q.mesh.primitives[0])).closed);
      }
      for (const [m, isOpen] of open)
        assert.equal(gltf.json.materials[m].doubleSided === true, isOpen, `${gltf.json.materials[m].name} double-sided`);
      assert.deepEqual(gltf.json.materials.filter((m) => m.doubleSided).map((m) => m.name), ['handle', 'arrow']);
      // The box under the rope, the cylinder on top, as in the picture.
      const ys = range(strands.flatMap((s) => s.points), 1);
      assert.ok(range(part('box').points, 1)[1] < ys[0]);
      assert.ok(range(part('cylinder').points, 1)[0] > ys[1]);
    });
  }

  // A rope of one strand is its one tube; a core strand is a part of its own
  // after the strands, in its own colour, the STL's last triangles, closed,
  // standing on the axis over the strands' height; its diameter in extras.
  it('one strand, and six round a core', async () => {
    for (const [strands, core] of [[1, null], [6, '1.5'], [6, 'touch']]) {
      const out = path.join(dir, `core${strands}${core}.glb`), stlFile = out + '.stl';
      const common = ['--w', '0.9', '--strands', String(strands), '--grid-density', '10',
        ...(core ? ['--core', core] : [])];
      run('mesh', ...common, '--out', out);
      run('mesh', ...common, '--out', stlFile);
      const gltf = readGltf(out);
      await assertValid(gltf.bytes, out);
      const parts = placedMeshes(gltf);
      const all = readStl(stlFile);
      assert.equal(parts.length, strands + (core ? 1 : 0), parts.map((q) => q.node.name).join());
      const counts = parts.map((q) => gltf.json.accessors[q.mesh.primitives[0].indices].count / 3);
      assert.equal(counts.reduce((a, b) => a + b), all.length);
      const extras = gltf.json.asset.extras;
      if (!core) {
        assert.equal(parts[0].mesh.name, 'strand 1');
        assert.equal(extras.coreDiameter, undefined);
        continue;
      }
      const c = parts[strands];
      assert.equal(c.mesh.name, 'core');
      assertColour(materialOf(gltf, c.mesh), 'core');
      const mine = solidOf(trianglesOf(gltf, c.mesh.primitives[0]));
      const theirs = solidOf(all.slice(all.length - counts[strands]));
      assert.ok(mine.closed && theirs.closed, 'the core closed');
      assert.ok(Math.abs(mine.volume - theirs.volume) <= 1e-9 * theirs.volume, 'the core volume');
      const p = params(0.9, strands);
      const d = core === 'touch' ? 2 * p.R1 - 1 : 1.5;
      assert.ok(Math.abs(extras.coreDiameter - d) < 1e-15, `coreDiameter ${extras.coreDiameter}`);
      // Round the axis (glTF's y) at half its diameter, or on it (the ends' centres).
      for (const q of c.points) {
        const r = Math.hypot(q[0], q[2]);
        assert.ok(Math.abs(r - d / 2) < 1e-6 || r < 1e-9, `radius ${r} of a core of ${d}`);
      }
      const strandYs = range(parts.slice(0, strands).flatMap((q) => q.points), 1), coreYs = range(c.points, 1);
      assert.ok(coreYs[0] >= strandYs[0] - 1e-6 && coreYs[1] <= strandYs[1] + 1e-6, `${coreYs} in ${strandYs}`);
    }
  });

  it('refuses --scene with a printing format, and names without a known ending', () => {
    for (const [args, text] of [[['--out', path.join(dir, 'x.stl'), '--scene'], '--scene'],
      [['--out', path.join(dir, 'x.gltb')], '.glb or .gltf']]) {
      assert.throws(() => run('mesh', '--w', '0.5', ...args), (e) => e.status === 2 && e.stderr.includes(text));
    }
  });
});

describe('the ropes inside a page', () => {
  it('are valid glTF, each strand with the STL\'s triangles, volume and colour', async () => {
    const page = path.join(dir, 'three.html'), stlFile = path.join(dir, 'three.stl');
    run('page', '--frozen', '--w', '0.6', '--strands', '3', '--grid-density', '16', '--out', page);
    run('mesh', '--w', '0.6', '--strands', '3', '--grid-density', '16', '--out', stlFile);
    const data = pageData(page);
    assert.equal(data.ropes.length, 1);
    const bytes = Buffer.from(data.ropes[0].glb, 'base64');
    await assertValid(bytes, 'page rope');
    const file = path.join(dir, 'three.glb');
    fs.writeFileSync(file, bytes);
    const gltf = readGltf(file);
    const strands = placedMeshes(gltf).filter((p) => p.mesh.name.startsWith('strand '));
    assert.equal(strands.length, 3);
    const counts = strands.map((s) => gltf.json.accessors[s.mesh.primitives[0].indices].count / 3);
    const stl = stlStrands(readStl(stlFile), counts);
    strands.forEach((s, k) => {
      // Whole-number positions: the volume in the scene is the STL's to
      // within the rounding to 1 / 32767 of the strand's size.
      const step = s.node.scale[0];
      const mine = solidOf(trianglesOf(gltf, s.mesh.primitives[0]));
      const theirs = solidOf(stl[k]);
      assert.equal(mine.triangles, theirs.triangles);
      assert.ok(Math.abs(mine.volume * step ** 3 - theirs.volume) < 1e-3 * theirs.volume,
        `strand ${k + 1}: ${mine.volume * step ** 3} against ${theirs.volume}`);
      assertColour(materialOf(gltf, s.mesh), k % 2 === 0 ? 'helix 1' : 'helix 2');
      // In its place, standing upright: glTF's (x, y, z) is the STL's (x, z, -y).
      const points = stl[k].flat();
      const upright = [range(points, 0), range(points, 2), range(points, 1).map((v) => -v).reverse()];
      for (let a = 0; a < 3; ++a)
        range(s.points, a).forEach((v, e) => assert.ok(Math.abs(v - upright[a][e]) < 1e-3, `strand ${k + 1} axis ${a}: ${v} against ${upright[a][e]}`));
    });
  });
});
