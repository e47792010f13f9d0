/*
 * Packs shaded meshes into one binary buffer, describes it in a glTF 2.0 JSON document and streams
 * both through a ByteSink, as .glb or as .gltf with the buffer in base64. layoutOf runs first and
 * fixes the offsets, accessor numbers and quantisation steps. documentJson and emitBuffer then
 * walk the parts in that same order and must agree with the layout byte for byte, since nothing
 * compares them at run time. The length functions build the same layout and document, so a change
 * to the format has to be made in all of these together.
 */
#include "io/gltf_scene.h"

#include "base/number_text.h"
#include "model/helix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

namespace torvisk {

namespace {

// putWord stores the low byte first, so this word leaves as the bytes 67 6C 54 46, which read
// "glTF".
constexpr std::uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A;     // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;      // "BIN\0"
constexpr int kByte = 5120, kShort = 5122, kUnsignedShort = 5123, kUnsignedInt = 5125, kFloat = 5126;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
// Turns the model's z axis into glTF's up, +y: -90 degrees about x.
constexpr double kHalfSqrt2 = 0.70710678118654752;
// A quaternion in glTF's order x, y, z, w: sin(-45°) about x and cos(-45°). It takes (0, 0, 1) to
// (0, 1, 0).
constexpr double kUpright[4] = {-kHalfSqrt2, 0.0, 0.0, kHalfSqrt2};

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The colour slots a part may have (slot 6, the lines, is none's).
const char* const kSlotNames[8] = {"box", "helix 1", "helix 2", "handle", "cylinder", "arrow", "lines", "core"};

// -0.0 compares equal to 0.0, so the test catches both zeros and passes on the positive one.
std::string num(double v) { return FormatDigits(v == 0.0 ? 0.0 : v, 17); }  // no "-0"

// A colour of the window (sRGB) as glTF's linear factor.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Quotes a string for JSON. Bytes from 0x80 up pass unchanged, so text in UTF-8 stays UTF-8.
std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// With 65535 vertices the highest index is 65534 and 16 bits do. One vertex more would need 65535,
// which glTF keeps for primitive restart.
bool wideIndices(const ShadedMesh& m) { return m.positions.size() > 65535; }  // 65535 itself is not an index

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8. Both the accessors' alignment and the
// .glb chunk lengths depend on it.
std::uint64_t padded(std::uint64_t n) { return (n + 3) / 4 * 4; }

// A bufferView: offset counts from the start of the buffer, and length leaves out the padding that
// follows the data.
struct View {
  std::uint64_t offset = 0, length = 0;
  int stride = 0;  // 0: tightly packed
  int target = 0;
};

// The box of the vertices as stored. An empty mesh gets zeros instead of the inverted starting
// values, which keeps the centre and step derived from it finite.
void boundsOf(const ShadedMesh& m, float lo[3], float hi[3]) {
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::numeric_limits<float>::max();
    hi[k] = std::numeric_limits<float>::lowest();
  }
  for (const auto& p : m.positions)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  if (m.positions.empty())
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = 0.0f;
}

// How one part lies in the buffer. Parts whose triangles are the same
// (every strand of a rope) share one index accessor.
struct PartCode {
  View positions, normals, indices;
  int positionAccessor = 0, normalAccessor = 0, indexAccessor = 0;
  // When false, the indices view stays empty and goes unlisted, and indexAccessor is the number of
  // an earlier part's accessor.
  bool ownIndices = true;
  // Quantised positions: centre + step * (x, y, z) with whole x, y, z in
  // [-32767, 32767], one step for all three axes so that normals stay true.
  double centre[3] = {0, 0, 0};
  double step = 1;
  float lo[3], hi[3];
};

// The views point into this object's own parts. Moving a Layout keeps them valid, because a moved
// vector hands over its storage; a copy would still point into the original.
struct Layout {
  std::vector<PartCode> parts;
  std::vector<const View*> views;  // in bufferView order
  int accessors = 0;
  std::uint64_t total = 0;
};

// The whole number of steps from the centre: v 5, centre 2, step 0.5 gives 6. The clamp catches
// rounding past the end and keeps -32768 out. documentJson and emitBuffer both call this, so the
// stated bounds match the stored values exactly.
std::int16_t quantised(float v, double centre, double step) {
  const double q = std::round((v - centre) / step);
  return static_cast<std::int16_t>(std::clamp(q, -32767.0, 32767.0));
}

// The accessor is marked normalized, so a reader divides by 127: 1 is stored as 127, and 0.5 as
// 64, since 63.5 rounds away from zero.
std::int8_t quantisedNormal(float v) { return static_cast<std::int8_t>(std::clamp(std::round(v * 127.0), -127.0, 127.0)); }

Layout layoutOf(const GltfModel& model) {
  Layout l;
  l.parts.resize(model.parts.size());
  // Puts a view at the current end and moves the end to the next multiple of four, so each view
  // starts aligned. One triangle of 16-bit indices has length 6 but moves the end by 8.
  const auto place = [&l](View& v, std::uint64_t length, int stride, int target) {
    v = {l.total, length, stride, target};
    l.total = padded(l.total + length);
  };
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const ShadedMesh& m = model.parts[i].mesh;
    PartCode& c = l.parts[i];
    const std::uint64_t nv = m.positions.size(), nt = m.triangles.size();
    boundsOf(m, c.lo, c.hi);
    // Half the longest side of the box, which sets the step for all axes. For x from -1 to 3 and y
    // and z from 0 to 2, the centre is (1, 1, 1) and half is 2, so x = 3 becomes 32767.
    double half = 0;
    for (int k = 0; k < 3; ++k) {
      c.centre[k] = 0.5 * (double(c.lo[k]) + double(c.hi[k]));
      half = std::max(half, 0.5 * (double(c.hi[k]) - double(c.lo[k])));
    }
    // A mesh that is empty or a single point has no extent; a step of 1 avoids dividing by zero,
    // and its coordinates all become 0.
    c.step = half > 0 ? half / 32767.0 : 1.0;
    // Three shorts take 6 bytes, but glTF wants vertex attributes on 4-byte boundaries, hence a
    // stride of 8 with one unused short. The normals' three bytes are filled up to 4 for the same
    // reason.
    place(c.positions, (model.quantized ? 8 : 12) * nv, model.quantized ? 8 : 0, kArrayBuffer);
    place(c.normals, (model.quantized ? 4 : 12) * nv, model.quantized ? 4 : 0, kArrayBuffer);
    // Numbers are handed out as positions, normals, then own indices; documentJson must append its
    // accessors in this order.
    c.positionAccessor = l.accessors++;
    c.normalAccessor = l.accessors++;
    // Looks for an earlier part that owns the same triangle list. Only owners are compared, so a
    // shared number leads straight to a real accessor. The index width must match too, because the
    // accessor states one component type.
    for (std::size_t j = 0; j < i; ++j)
      if (l.parts[j].ownIndices && model.parts[j].mesh.triangles == m.triangles &&
          wideIndices(model.parts[j].mesh) == wideIndices(m)) {
        c.ownIndices = false;
        c.indexAccessor = l.parts[j].indexAccessor;
        break;
      }
    if (c.ownIndices) {
      place(c.indices, (wideIndices(m) ? 4 : 2) * 3 * nt, 0, kElementArrayBuffer);
      c.indexAccessor = l.accessors++;
    }
  }
  // Taken only now that the parts are complete. documentJson counts bufferViews in this same
  // sequence.
  for (PartCode& c : l.parts) {
    l.views.push_back(&c.positions);
    l.views.push_back(&c.normals);
    if (c.ownIndices) l.views.push_back(&c.indices);
  }
  return l;
}

std::array<double, 3> turned(const std::array<double, 4>& q, const std::array<double, 3>& v) {
  // v + 2 w (u x v) + 2 u x (u x v), u the quaternion's vector part.
  const double ux = q[0], uy = q[1], uz = q[2], w = q[3];
  // First u x v, then u x (u x v) on the next line. The formula holds for unit quaternions; (0, 0,
  // 0, 1) returns v unchanged.
  const double cx = uy * v[2] - uz * v[1], cy = uz * v[0] - ux * v[2], cz = ux * v[1] - uy * v[0];
  const double dx = uy * cz - uz * cy, dy = uz * cx - ux * cz, dz = ux * cy - uy * cx;
  return {v[0] + 2 * (w * cx + dx), v[1] + 2 * (w * cy + dy), v[2] + 2 * (w * cz + dz)};
}

std::string triple(double a, double b, double c) { return "[" + num(a) + "," + num(b) + "," + num(c) + "]"; }

// The document; with openUri the buffer's text is left open after
// "data:...;base64," for the caller to stream.
std::string documentJson(const GltfModel& model, const Layout& layout, bool openUri) {
  // The one set of numbers, as every object that carries them holds it.
  std::string extras = ",\"extras\":{";
  // The values arrive as JSON text and go in unquoted. The trailing comma is always followed by
  // tubeDiameterMetres, so an empty list of fields still gives valid JSON.
  for (const auto& [name, value] : NumberFields(model.numbers)) extras += "\"" + name + "\":" + value + ",";
  extras += "\"tubeDiameterMetres\":" + num(model.scale) + ",\"lengthsIn\":\"tube diameters\"}";
  std::string j;
  j += "{\"asset\":{\"version\":\"2.0\",\"generator\":\"torvisk\"" + extras + "},";
  // Listed as required because plain glTF 2.0 does not allow 16-bit positions, so a reader without
  // the extension must refuse the file.
  if (model.quantized)
    j += "\"extensionsUsed\":[\"KHR_mesh_quantization\"],\"extensionsRequired\":[\"KHR_mesh_quantization\"],";
  j += "\"scene\":0,\"scenes\":[{\"name\":\"rope\",\"nodes\":[0]" + extras + "}],";

  // Materials, one a colour slot in use, in order of first use.
  int material[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool open[8] = {};
  std::vector<int> slots;
  for (const GltfPart& p : model.parts) {
    // The clamp keeps an odd slot number inside the eight-entry tables. The meshes below repeat
    // it, so both find the same material.
    const int s = std::clamp(p.colorSlot, 0, 7);
    if (material[s] < 0) {
      material[s] = static_cast<int>(slots.size());
      slots.push_back(s);
    }
    // One open part makes the whole material double-sided, also for closed parts of that colour,
    // since the flag belongs to the material.
    open[s] = open[s] || !p.closed;
  }

  // Nodes: the upright root, then one a placement of every part.
  std::string nodes, children;
  // Node 0 is the root written further down, so placements start at 1. A part without placements
  // still gets its mesh but no node.
  int node = 1;
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const GltfPart& p = model.parts[i];
    const PartCode& c = layout.parts[i];
    for (std::size_t k = 0; k < p.placements.size(); ++k) {
      const PartPlacement& at = p.placements[k];
      // Placements are in tube diameters while the mesh positions are already scaled, so only the
      // translation is multiplied here.
      std::array<double, 3> t{at.translation[0] * model.scale, at.translation[1] * model.scale,
                              at.translation[2] * model.scale};
      // A reader computes t + R(step * q), but the vertex is at t + R(centre + step * q). Adding
      // the turned centre to the translation makes up the difference.
      if (model.quantized) {
        const std::array<double, 3> centre = turned(at.rotation, {c.centre[0], c.centre[1], c.centre[2]});
        for (int a = 0; a < 3; ++a) t[a] += centre[a];
      }
      // A part placed once keeps its plain name; with several placements they are numbered from 1.
      nodes += ",{\"name\":" + jsonText(p.placements.size() > 1 ? p.name + " " + std::to_string(k + 1) : p.name) +
               ",\"mesh\":" + std::to_string(i);
      // Zero translation and the identity rotation are glTF's defaults, so leaving them out
      // changes nothing.
      if (t != std::array<double, 3>{0.0, 0.0, 0.0}) nodes += ",\"translation\":" + triple(t[0], t[1], t[2]);
      if (at.rotation != std::array<double, 4>{0.0, 0.0, 0.0, 1.0})
        nodes += ",\"rotation\":[" + num(at.rotation[0]) + "," + num(at.rotation[1]) + "," + num(at.rotation[2]) +
                 "," + num(at.rotation[3]) + "]";
      if (model.quantized) nodes += ",\"scale\":" + triple(c.step, c.step, c.step);
      nodes += extras + "}";
      children += (children.empty() ? "" : ",") + std::to_string(node++);
    }
  }
  j += "\"nodes\":[{\"name\":\"rope\",\"rotation\":[" + num(kUpright[0]) + ",0,0," + num(kUpright[3]) + "]";
  if (!children.empty()) j += ",\"children\":[" + children + "]";
  j += extras + "}" + nodes + "],";

  std::string meshes, accessors;
  // Counts along layout.views, so it may advance only where layoutOf listed a view. A part with
  // shared indices advances it by two, an owner by three.
  int view = 0;
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const GltfPart& p = model.parts[i];
    const PartCode& c = layout.parts[i];
    meshes += std::string(i ? "," : "") + "{\"name\":" + jsonText(p.name) + ",\"primitives\":[{\"attributes\":{" +
              "\"POSITION\":" + std::to_string(c.positionAccessor) + ",\"NORMAL\":" +
              std::to_string(c.normalAccessor) + "},\"indices\":" + std::to_string(c.indexAccessor) +
              ",\"material\":" + std::to_string(material[std::clamp(p.colorSlot, 0, 7)]) + ",\"mode\":4}]}";
    const std::string nv = std::to_string(p.mesh.positions.size());
    std::string lo, hi;
    if (model.quantized) {
      // The bounds of the whole numbers the buffer holds.
      int qlo[3] = {32767, 32767, 32767}, qhi[3] = {-32767, -32767, -32767};
      // Goes over the vertices with the same rounding as emitBuffer, because glTF wants min and
      // max to be those of the stored numbers, not of the original floats.
      for (const auto& v : p.mesh.positions)
        for (int k = 0; k < 3; ++k) {
          const int q = quantised(v[k], c.centre[k], c.step);
          qlo[k] = std::min(qlo[k], q);
          qhi[k] = std::max(qhi[k], q);
        }
      lo = triple(qlo[0], qlo[1], qlo[2]);
      hi = triple(qhi[0], qhi[1], qhi[2]);
    } else {
      lo = triple(c.lo[0], c.lo[1], c.lo[2]);
      hi = triple(c.hi[0], c.hi[1], c.hi[2]);
    }
    accessors += std::string(i ? "," : "") + "{\"bufferView\":" + std::to_string(view++) +
                 ",\"componentType\":" + std::to_string(model.quantized ? kShort : kFloat) + ",\"count\":" + nv +
                 ",\"type\":\"VEC3\",\"min\":" + lo + ",\"max\":" + hi + "}";
    accessors += ",{\"bufferView\":" + std::to_string(view++) + ",\"componentType\":" +
                 std::to_string(model.quantized ? kByte : kFloat) + (model.quantized ? ",\"normalized\":true" : "") +
                 ",\"count\":" + nv + ",\"type\":\"VEC3\"}";
    if (c.ownIndices)
      accessors += ",{\"bufferView\":" + std::to_string(view++) + ",\"componentType\":" +
                   std::to_string(wideIndices(p.mesh) ? kUnsignedInt : kUnsignedShort) +
                   ",\"count\":" + std::to_string(3 * p.mesh.triangles.size()) + ",\"type\":\"SCALAR\"}";
  }
  std::string views;
  // A stride is written only for interleaved or padded vertex data; index views must not carry
  // one.
  for (const View* v : layout.views)
    views += std::string(views.empty() ? "" : ",") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(v->offset) +
             ",\"byteLength\":" + std::to_string(v->length) +
             (v->stride ? ",\"byteStride\":" + std::to_string(v->stride) : std::string()) +
             ",\"target\":" + std::to_string(v->target) + "}";
  j += "\"meshes\":[" + meshes + "],";
  j += "\"materials\":[";
  for (std::size_t m = 0; m < slots.size(); ++m) {
    const int s = slots[m];
    const float* c = model.colors.slot[s];
    // glTF takes colour factors as linear light, while the table holds sRGB values.
    j += std::string(m ? "," : "") + "{\"name\":" + jsonText(kSlotNames[s]) +
         ",\"pbrMetallicRoughness\":{\"baseColorFactor\":[" + num(linear(c[0])) + "," + num(linear(c[1])) + "," +
         num(linear(c[2])) + ",1],\"metallicFactor\":0,\"roughnessFactor\":0.5}" +
         (open[s] ? ",\"doubleSided\":true" : "") + "}";
  }
  j += "],";
  j += "\"accessors\":[" + accessors + "],";
  j += "\"bufferViews\":[" + views + "],";
  // The buffer is kept as the last member so that its base64 text can be streamed straight after
  // this string. Without a uri, buffer 0 of a .glb is its BIN chunk.
  j += "\"buffers\":[{\"byteLength\":" + std::to_string(layout.total);
  if (openUri) j += ",\"uri\":\"data:application/octet-stream;base64,";
  return j;
}

// Must get the same flag as documentJson: it closes the buffer object, the array and the document,
// and the open data string before them if there is one.
const char* closingJson(bool openUri) { return openUri ? "\"}]}" : "}]}"; }

// The buffer's bytes in the layout's order, in blocks.
class BlockWriter {
 public:
  explicit BlockWriter(const ByteSink& sink) : sink_(sink) {}
  // Collects bytes and passes them on once 64 KiB have gathered. True may mean only that they were
  // buffered, so the last Put must be followed by Flush.
  bool Put(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    block_.insert(block_.end(), b, b + size);
    at_ += size;
    return block_.size() < (1u << 16) || Flush();
  }
  bool PadTo4() {
    const unsigned char zeros[4] = {};
    // at_ counts from the start of the buffer, not of the current block, so the alignment survives
    // a Flush.
    return Put(zeros, static_cast<std::size_t>(padded(at_) - at_));
  }
  bool Flush() {
    const bool ok = block_.empty() || sink_(block_.data(), block_.size());
    block_.clear();
    return ok;
  }

 private:
  const ByteSink& sink_;
  std::vector<unsigned char> block_;
  std::uint64_t at_ = 0;
};

// Writes exactly the bytes layoutOf planned. Numbers are copied as they lie in memory, and glTF
// buffers are little-endian, so the host must be too.
bool emitBuffer(const GltfModel& model, const Layout& layout, const ByteSink& sink) {
  BlockWriter out(sink);
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const ShadedMesh& m = model.parts[i].mesh;
    const PartCode& c = layout.parts[i];
    if (model.quantized) {
      for (const auto& p : m.positions) {
        const std::int16_t q[4] = {quantised(p[0], c.centre[0], c.step), quantised(p[1], c.centre[1], c.step),
                                   quantised(p[2], c.centre[2], c.step), 0};
        if (!out.Put(q, 8)) return false;
      }
      if (!out.PadTo4()) return false;
      for (const auto& n : m.normals) {
        const std::int8_t q[4] = {quantisedNormal(n[0]), quantisedNormal(n[1]), quantisedNormal(n[2]), 0};
        if (!out.Put(q, 4)) return false;
      }
    } else {
      for (const auto& p : m.positions)
        if (!out.Put(p.data(), 12)) return false;
      for (const auto& n : m.normals)
        if (!out.Put(n.data(), 12)) return false;
    }
    if (!out.PadTo4()) return false;
    // The layout reserved no room for shared indices; writing them would shift all later views.
    if (!c.ownIndices) continue;
    const bool wide = wideIndices(m);
    for (const auto& t : m.triangles)
      for (std::uint32_t v : t) {
        if (wide) {
          if (!out.Put(&v, 4)) return false;
        } else {
          // Nothing is lost in the narrowing: a mesh that is not wide has at most 65535 vertices,
          // so a valid index is 65534 or less.
          const std::uint16_t s = static_cast<std::uint16_t>(v);
          if (!out.Put(&s, 2)) return false;
        }
      }
    // Needed for 16-bit indices of an odd number of triangles: one triangle fills 6 bytes and gets
    // 2 zeros.
    if (!out.PadTo4()) return false;
  }
  return out.Flush();
}

// Shifts instead of copying memory, so the low byte comes first on any host: 2 becomes 02 00 00
// 00.
void putWord(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// Uses up the parts: meshes are dropped once shaded, placements are moved out, and the caller's
// list ends empty.
GltfModel MakeGltfModel(std::vector<ScenePart>& parts, const SceneColorTable& colors, const RopeFileNumbers& numbers,
                        double scale) {
  GltfModel model;
  model.colors = colors;
  model.numbers = numbers;
  model.scale = scale;
  for (ScenePart& p : parts) {
    GltfPart g{p.name, p.colorSlot, p.closed, ShadeMesh(p.mesh, scale), std::move(p.placements)};
    p.mesh = {};  // one part's triangles at a time
    model.parts.push_back(std::move(g));
  }
  parts.clear();
  return model;
}

std::uint64_t GlbLength(const GltfModel& model) {
  const Layout layout = layoutOf(model);
  const std::string json = documentJson(model, layout, false) + closingJson(false);
  // File header, JSON chunk header, padded JSON, BIN chunk header, buffer. For 1001 characters of
  // JSON and a 100-byte buffer: 12 + 8 + 1004 + 8 + 100 = 1132.
  return 12 + 8 + padded(json.size()) + 8 + layout.total;
}

std::uint64_t GlbLengthBound(const GltfModel& model) {
  const Layout layout = layoutOf(model);
  const std::string json = documentJson(model, layout, false) + closingJson(false);
  // Counts, offsets and indices are the meshes' own, and the same for every
  // model of these meshes; a quantised coordinate takes up to "-32767", any
  // other number up to "%.17g"'s 24 characters.
  static const std::set<std::string> kSame = {
      "bufferView", "componentType", "count", "byteOffset", "byteLength", "byteStride", "target", "buffer",
      "mesh",       "material",      "indices", "POSITION", "NORMAL",     "mode",       "scene",  "nodes",
      "children",   "strands",       "gridDensity"};
  const bool quantised = model.quantized;
  std::uint64_t longer = 0;
  std::string key;
  // Scans the JSON and adds up how much each number could still grow. Strings are skipped; one
  // followed by a colon becomes the key, which then applies to all numbers up to the next key, as
  // in an array.
  for (std::size_t i = 0; i < json.size();) {
    if (json[i] == '"') {
      const std::size_t close = json.find('"', i + 1);
      if (close == std::string::npos) break;
      if (close + 1 < json.size() && json[close + 1] == ':') key = json.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    if (!(json[i] == '-' || (json[i] >= '0' && json[i] <= '9'))) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < json.size() && std::strchr("0123456789.eE+-", json[end])) ++end;
    // The most characters a number under this key can take; 0 means it cannot change. A 0.5 under
    // roughnessFactor has 3 of 24, so it adds 21.
    const std::size_t most =
        kSame.count(key) ? 0 : (quantised && (key == "min" || key == "max")) ? 6 : 24;
    if (end - i < most) longer += most - (end - i);
    i = end;
  }
  return 12 + 8 + padded(json.size() + longer) + 8 + layout.total;
}

bool EmitGlb(const GltfModel& model, const ByteSink& sink) {
  const Layout layout = layoutOf(model);
  std::string json = documentJson(model, layout, false) + closingJson(false);
  // Spaces are legal after a JSON document, zero bytes are not. Padding before the total is taken
  // makes the chunk length include it.
  json.resize(padded(json.size()), ' ');
  const std::uint64_t total = 12 + 8 + json.size() + 8 + layout.total;
  // The header's lengths are 32-bit. Testing here, before the first sink call, means an oversized
  // scene writes nothing.
  if (total > std::numeric_limits<std::uint32_t>::max()) return false;
  unsigned char head[20];
  putWord(head, kGlbMagic);
  putWord(head + 4, 2);
  putWord(head + 8, static_cast<std::uint32_t>(total));
  putWord(head + 12, static_cast<std::uint32_t>(json.size()));
  putWord(head + 16, kChunkJson);
  if (!sink(head, sizeof head) || !sink(json.data(), json.size())) return false;
  unsigned char bin[8];
  // layout.total is already a multiple of four, so this chunk needs no padding of its own.
  putWord(bin, static_cast<std::uint32_t>(layout.total));
  putWord(bin + 4, kChunkBin);
  return sink(bin, sizeof bin) && emitBuffer(model, layout, sink);
}

bool EmitGltfText(const GltfModel& model, const ByteSink& sink) {
  const Layout layout = layoutOf(model);
  const std::string json = documentJson(model, layout, true);
  if (!sink(json.data(), json.size())) return false;
  Base64Sink base64(sink);
  // Finish must come after the whole buffer and before the closing text, as it writes the last
  // incomplete group and what is still held back.
  if (!emitBuffer(model, layout, [&](const void* d, std::size_t n) { return base64.Put(d, n); }) || !base64.Finish())
    return false;
  const char* close = closingJson(true);
  return sink(close, std::strlen(close));
}

// Turns the eight corners of each part's box rather than its vertices, so the result encloses the
// scene but can be larger than a tight box. With nothing placed, min stays above max.
void SceneBounds(const GltfModel& model, double min[3], double max[3]) {
  for (int k = 0; k < 3; ++k) {
    min[k] = std::numeric_limits<double>::max();
    max[k] = std::numeric_limits<double>::lowest();
  }
  for (const GltfPart& p : model.parts) {
    // boundsOf gives zeros for an empty mesh, which would wrongly draw a point into the box.
    if (p.mesh.positions.empty()) continue;
    float lo[3], hi[3];
    boundsOf(p.mesh, lo, hi);
    for (const PartPlacement& at : p.placements)
      for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner pick the side per axis: 5 is binary 101, so high x, low y, high z.
        const std::array<double, 3> c{corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                                      corner & 4 ? hi[2] : lo[2]};
        const std::array<double, 3> t = turned(at.rotation, c);
        // Placed, then stood upright: (x, y, z) becomes (x, z, -y).
        const double x = t[0] + at.translation[0] * model.scale, y = t[1] + at.translation[1] * model.scale,
                     z = t[2] + at.translation[2] * model.scale;
        const double up[3] = {x, z, -y};
        for (int k = 0; k < 3; ++k) {
          min[k] = std::min(min[k], up[k]);
          max[k] = std::max(max[k], up[k]);
        }
      }
  }
}

// Input may be split anywhere: up to two bytes wait in carry_ for the next call. The bytes of
// "Man" become "TWFu".
bool Base64Sink::Put(const void* data, std::size_t size) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    carry_[carried_++] = b[i];
    if (carried_ == 3) {
      out_ += kDigits[carry_[0] >> 2];
      out_ += kDigits[((carry_[0] & 3) << 4) | (carry_[1] >> 4)];
      out_ += kDigits[((carry_[1] & 15) << 2) | (carry_[2] >> 6)];
      out_ += kDigits[carry_[2] & 63];
      carried_ = 0;
      if (out_.size() >= (1u << 16) && !drain()) return false;
    }
  }
  return true;
}

bool Base64Sink::Finish() {
  if (carried_ > 0) {
    // A missing second byte counts as zero bits. One byte left gives two digits and "==", as "M"
    // gives "TQ=="; two give three digits and "=", as "Ma" gives "TWE=".
    const unsigned char a = carry_[0], b = carried_ > 1 ? carry_[1] : 0;
    out_ += kDigits[a >> 2];
    out_ += kDigits[((a & 3) << 4) | (b >> 4)];
    out_ += carried_ > 1 ? kDigits[(b & 15) << 2] : '=';
    out_ += '=';
    carried_ = 0;
  }
  return drain();
}

bool Base64Sink::drain() {
  const bool ok = out_.empty() || sink_(out_.data(), out_.size());
  // Cleared even when the sink refuses, so the same text is not sent twice.
  out_.clear();
  return ok;
}

}  // namespace torvisk
