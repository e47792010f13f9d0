// Reading back what torvisk writes: glTF (binary or with a data URI), binary
// STL, and the ropes inside a page. Written from the file formats, not from
// torvisk's code.
import fs from 'fs';

export function readGltf(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.readUInt32LE(0) === 0x46546c67) {
    const jsonLength = bytes.readUInt32LE(12);
    const json = JSON.parse(bytes.subarray(20, 20 + jsonLength).toString('utf8'));
    const binAt = 20 + jsonLength;
    const bin = bytes.subarray(binAt + 8, binAt + 8 + bytes.readUInt32LE(binAt));
    return { json, bin, bytes };
  }
  const json = JSON.parse(bytes.toString('utf8'));
  const uri = json.buffers[0].uri;
  const comma = uri.indexOf(',');
  if (!uri.startsWith('data:') || !uri.slice(0, comma).endsWith(';base64')) throw new Error('buffer is not a base64 data URI');
  return { json, bin: Buffer.from(uri.slice(comma + 1), 'base64'), bytes };
}

const componentSize = { 5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4 };
const typeSize = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 };

// The accessor's elements as arrays of numbers (normalized integers mapped to [-1, 1]).
export function readAccessor(gltf, index) {
  const a = gltf.json.accessors[index];
  const view = gltf.json.bufferViews[a.bufferView];
  const size = componentSize[a.componentType];
  const n = typeSize[a.type];
  const stride = view.byteStride || size * n;
  const base = (view.byteOffset || 0) + (a.byteOffset || 0);
  const read = {
    5120: (o) => gltf.bin.readInt8(o),
    5121: (o) => gltf.bin.readUInt8(o),
    5122: (o) => gltf.bin.readInt16LE(o),
    5123: (o) => gltf.bin.readUInt16LE(o),
    5125: (o) => gltf.bin.readUInt32LE(o),
    5126: (o) => gltf.bin.readFloatLE(o),
  }[a.componentType];
  const scaleOf = { 5120: 127, 5121: 255, 5122: 32767, 5123: 65535 }[a.componentType];
  const out = [];
  for (let i = 0; i < a.count; ++i) {
    const e = [];
    for (let k = 0; k < n; ++k) {
      let v = read(base + i * stride + k * size);
      if (a.normalized) v = Math.max(v / scaleOf, -1);
      e.push(v);
    }
    out.push(e);
  }
  return out;
}

// A primitive's triangles as triples of positions.
export function trianglesOf(gltf, primitive) {
  const positions = readAccessor(gltf, primitive.attributes.POSITION);
  const indices = readAccessor(gltf, primitive.indices).map((e) => e[0]);
  const triangles = [];
  for (let i = 0; i + 2 < indices.length; i += 3)
    triangles.push([positions[indices[i]], positions[indices[i + 1]], positions[indices[i + 2]]]);
  return triangles;
}

export function readStl(file) {
  const b = fs.readFileSync(file);
  const n = b.readUInt32LE(80);
  const triangles = [];
  for (let i = 0; i < n; ++i) {
    const at = 84 + 50 * i + 12;
    const t = [];
    for (let c = 0; c < 3; ++c)
      t.push([b.readFloatLE(at + 12 * c), b.readFloatLE(at + 12 * c + 4), b.readFloatLE(at + 12 * c + 8)]);
    triangles.push(t);
  }
  return triangles;
}

// Welded by position: how many different points, whether every edge has
// exactly two faces that run it in opposite directions, the enclosed volume.
export function solidOf(triangles) {
  const ids = new Map();
  const id = (p) => {
    const key = p.join(',');
    if (!ids.has(key)) ids.set(key, ids.size);
    return ids.get(key);
  };
  const edges = new Map();
  let volume = 0;
  for (const [a, b, c] of triangles) {
    const v = [id(a), id(b), id(c)];
    for (let e = 0; e < 3; ++e) {
      const key = v[e] + '>' + v[(e + 1) % 3];
      edges.set(key, (edges.get(key) || 0) + 1);
    }
    volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
  }
  let closed = edges.size > 0;
  for (const [key, count] of edges) {
    const [from, to] = key.split('>');
    if (count !== 1 || edges.get(to + '>' + from) !== 1) closed = false;
  }
  return { vertices: ids.size, triangles: triangles.length, closed, volume };
}

// The ropes a page holds, as its data says.
export function pageData(file) {
  const html = fs.readFileSync(file, 'utf8');
  const m = html.match(/<script type="application\/json" id="torvisk-ropes">([\s\S]*?)<\/script>/);
  if (!m) throw new Error('no rope data in the page');
  return JSON.parse(m[1]);
}

// A window colour (0..255, sRGB) as glTF's linear colour factor.
export function linearOf(c) {
  const v = c / 255;
  return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
}
