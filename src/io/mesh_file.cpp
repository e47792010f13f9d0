/*
 * Turns the closed tubes of a rope into one STL, OBJ or PLY file, with a second file of materials
 * for an OBJ. WriteMeshFileAs picks the format from a name, opens the output and hands it to that
 * format's writer, which takes the tubes in the order tubesOf gives. Binary data gather in a block
 * that drain passes on; text goes out a line at a time. A writer stops at its first failed write,
 * and no file replaces its target before Commit. Coordinates are scaled as they are written, so
 * the meshes stay unchanged, and MeshKeepsItsShape can tell beforehand whether a scale is usable.
 */
#include "io/mesh_file.h"

#include "base/failure.h"

#include "base/file_name.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "io/file_output.h"
#include "mesh/shaded_mesh.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace torvisk {

namespace {

// ".stl", ".obj" or ".ply" by the name's extension; empty for none of them.
std::string meshExtension(const std::string& name) {
  // Gives back the literal from this list, not the name's own spelling, so WriteMeshFileAs can
  // compare it with plain strings.
  for (const char* e : {".stl", ".obj", ".ply"})
    if (HasExtension(name, e)) return e;
  return {};
}

// The last part of a path.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One line of three numbers, in the C locale whatever the process's.
bool appendText(OutputFile& file, const char* fmt, double a, double b, double c) {
  // The longest %.9g number, such as -1.23456789e-308, takes 16 characters, so three with their
  // separators fit easily.
  char buf[128];
  const int n = FormatInCLocale(buf, sizeof buf, fmt, a, b, c);
  return file.Write(buf, static_cast<std::size_t>(n));
}

// v times scale in single precision, and back.
WK3D scaled(const WK3D& v, double scale) {
  // The product is taken in double and rounded once, just as putFloat rounds x * c.scale, so
  // MeshKeepsItsShape tests the coordinates the binary formats store.
  return {static_cast<float>(v.x * scale), static_cast<float>(v.y * scale), static_cast<float>(v.z * scale)};
}

}  // namespace

bool MeshKeepsItsShape(const TriangleMesh& mesh, double scale) {
  // Every file holds single-precision numbers (OBJ and PLY through their
  // readers): a triangle whose corners meet there has lost its shape.
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    // Polled at the first triangle and then every 262144, so a big mesh can be stopped midway
    // without a check for each triangle. A stop leaves by exception, not by a result.
    if (i % (std::size_t{1} << 18) == 0) ThrowIfStopRequested();
    const auto& t = mesh.triangles[i];
    const auto a = scaled(mesh.vertices[t[0]], scale), b = scaled(mesh.vertices[t[1]], scale),
               c = scaled(mesh.vertices[t[2]], scale);
    // The cross product's length is twice the area. Corners that meet or lie in a line give 0: 1
    // and 1 + 1e-9 both round to 1 in single precision. A coordinate past the float range becomes
    // infinite and fails as well, as does NaN.
    const WK3D n = iloczynWektorowy(b - a, c - a);
    if (!(iloczynSkalarny(n, n) > 0) || !std::isfinite(iloczynSkalarny(n, n))) return false;
  }
  return true;
}

bool MeshFileExtensionKnown(const std::string& path) {
  return !meshExtension(path).empty();
}

bool ObjFileExtension(const std::string& path) { return HasExtension(path, ".obj"); }

std::string MaterialFileOf(const std::string& objPath) {
  const std::size_t slash = objPath.rfind('/');
  const std::size_t dot = objPath.rfind('.');
  // A dot in a folder's name is no extension: "a.b/rope" gives "a.b/rope.mtl". After a slash at
  // least one character must come before the dot, so "a/.obj" gives "a/.obj.mtl", while
  // "a/rope.obj" gives "a/rope.mtl".
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasDot ? objPath.substr(0, dot) : objPath) + ".mtl";
}

void CheckMaterialFileName(const std::string& objPath) {
  // Only the last part is checked, since writeObj puts no folder in the mtllib line. The cast
  // keeps bytes from 0x80 up, negative where char is signed, from passing for control characters,
  // so UTF-8 names are accepted.
  for (const char c : baseName(MaterialFileOf(objPath)))
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw Failure("--out " + Quoted(objPath) + " holds a control character, which the OBJ's line naming its " +
                    "material file cannot hold");
}

void WriteMeshFile(const std::string& path, const TriangleMesh& mesh, double scale) {
  MeshFileContent content;
  content.strands = {&mesh};
  content.scale = scale;
  WriteMeshFileAs(path, path, content);
}

namespace {

// The file's comment lines of the numbers: "w 0.5", "R1 0.64...", ...
std::vector<std::string> numberLines(const MeshFileContent& c) {
  // The scale is recorded only together with the numbers; without them the list stays empty. A
  // scale of 2.5 gives "scale 2.5 (file units a tube diameter)".
  std::vector<std::string> lines;
  if (!c.numbers) return lines;
  for (const auto& [name, value] : NumberFields(*c.numbers)) lines.push_back(name + " " + value);
  char buf[64];
  FormatInCLocale(buf, sizeof buf, "scale %.17g", c.scale);
  lines.push_back(std::string(buf) + " (file units a tube diameter)");
  return lines;
}

// Every tube the file holds, in its order: the strands, then the core.
std::vector<const TriangleMesh*> tubesOf(const MeshFileContent& c) {
  // With the core last, every index below strands.size() is a strand, which writeObj relies on to
  // name the tubes.
  std::vector<const TriangleMesh*> tubes = c.strands;
  if (c.core) tubes.push_back(c.core);
  return tubes;
}

// Bytes of little-endian numbers, as both binary formats hold them.
void putWord(std::vector<unsigned char>& out, std::uint32_t v) {
  // Shifting fixes the byte order whatever the machine's own: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void putFloat(std::vector<unsigned char>& out, double v) {
  const float f = static_cast<float>(v);
  std::uint32_t bits;
  // Copies the float's bits unchanged, which a conversion to an integer would not: 1.0 is
  // 0x3f800000 and goes out as 00 00 80 3f.
  std::memcpy(&bits, &f, 4);
  putWord(out, bits);
}

// Hands the bytes gathered on to the file a block at a time.
bool drain(OutputFile& file, std::vector<unsigned char>& block, bool always) {
  // Under 65536 bytes the block just keeps growing and the call counts as a success. A writer must
  // therefore end with always set, or the last bytes never reach the file.
  if (!always && block.size() < (1u << 16)) return true;
  const bool ok = file.Write(block.data(), block.size());
  block.clear();
  return ok;
}

bool writeStl(OutputFile& file, const MeshFileContent& c) {
  // One more than the 80 bytes of the title field, for the terminator, so the copy below cannot
  // run past the field.
  char title[81] = "torvisk rope mesh";
  if (c.numbers) {
    if (c.numbers->clearance > 0)
      FormatInCLocale(title, sizeof title, "torvisk rope mesh w=%.17g strands=%d clearance=%.6g", c.numbers->rope.w,
                    c.numbers->rope.strandCount, c.numbers->clearance);
    else
      FormatInCLocale(title, sizeof title, "torvisk rope mesh w=%.17g strands=%d", c.numbers->rope.w,
                    c.numbers->rope.strandCount);
  }
  std::vector<unsigned char> block(80, 0);
  std::memcpy(block.data(), title, std::strlen(title));
  std::uint64_t n = 0;
  const std::vector<const TriangleMesh*> tubes = tubesOf(c);
  // The count stands before the triangles in the file, so it is summed over all tubes first.
  for (const TriangleMesh* m : tubes) n += m->triangles.size();
  putWord(block, static_cast<std::uint32_t>(n));
  for (const TriangleMesh* m : tubes)
    for (const auto& t : m->triangles) {
      const WK3D &a = m->vertices[t[0]], &b = m->vertices[t[1]], &d = m->vertices[t[2]];
      const WK3D nrm = iloczynWektorowy(b - a, d - a);
      // A triangle without area gets the normal 0 0 0 instead of a division by zero. The unscaled
      // corners serve, as a positive scale does not turn a normal.
      const double l = std::sqrt(iloczynSkalarny(nrm, nrm));
      for (const double x : {nrm.x, nrm.y, nrm.z}) putFloat(block, l > 0 ? x / l : 0.0);
      for (const WK3D* p : {&a, &b, &d})
        for (const double x : {p->x, p->y, p->z}) putFloat(block, x * c.scale);
      // The two bytes of the attribute field, left 0, bring each triangle to 50 bytes: 12 floats
      // are 48.
      block.push_back(0);
      block.push_back(0);
      if (!drain(file, block, false)) return false;
    }
  return drain(file, block, true);
}

bool writeObj(OutputFile& file, const MeshFileContent& c, const std::string& materialName) {
  std::string head = "# torvisk rope mesh\n";
  for (const std::string& line : numberLines(c)) head += "# " + line + "\n";
  head += "mtllib " + materialName + "\n";
  if (!file.Write(head)) return false;
  // OBJ indices start at 1 and run on through the whole file, not anew for each object. Positions
  // and normals are counted apart, since shading may give a tube a different number of each. After
  // a tube of 100 vertices, corner 0 of the next one is 101.
  std::uint64_t vertexBase = 0, normalBase = 0;
  const std::vector<const TriangleMesh*> tubes = tubesOf(c);
  for (std::size_t k = 0; k < tubes.size(); ++k) {
    const TriangleMesh& m = *tubes[k];
    // These names must match the newmtl names in materialText, or the usemtl lines point to
    // nothing.
    const std::string name = k < c.strands.size() ? "strand_" + std::to_string(k + 1) : std::string("core");
    if (!file.Write("o " + name + "\ng " + name + "\nusemtl " + name + "\n")) return false;
    for (const WK3D& v : m.vertices)
      if (!appendText(file, "v %.9g %.9g %.9g\n", v.x * c.scale, v.y * c.scale, v.z * c.scale)) return false;
    // Normals smooth along the tube and sharp at its caps; each corner takes
    // its position from the closed mesh and its normal from the shaded one.
    const ShadedMesh shaded = ShadeMesh(m, 1.0);
    for (const auto& n : shaded.normals)
      if (!appendText(file, "vn %.7g %.7g %.7g\n", n[0], n[1], n[2])) return false;
    // Room for six 64-bit numbers of 20 digits: 120 characters, and 11 more for the letter,
    // slashes, spaces and newline.
    char line[160];
    for (std::size_t f = 0; f < m.triangles.size(); ++f) {
      const auto& t = m.triangles[f];
      const auto& u = shaded.triangles[f];
      const int len = FormatInCLocale(line, sizeof line, "f %llu//%llu %llu//%llu %llu//%llu\n",
                                    static_cast<unsigned long long>(vertexBase + t[0] + 1),
                                    static_cast<unsigned long long>(normalBase + u[0] + 1),
                                    static_cast<unsigned long long>(vertexBase + t[1] + 1),
                                    static_cast<unsigned long long>(normalBase + u[1] + 1),
                                    static_cast<unsigned long long>(vertexBase + t[2] + 1),
                                    static_cast<unsigned long long>(normalBase + u[2] + 1));
      if (!file.Write(line, static_cast<std::size_t>(len))) return false;
    }
    vertexBase += m.vertices.size();
    normalBase += shaded.normals.size();
  }
  return true;
}

std::string materialText(const MeshFileContent& c) {
  std::string text = "# torvisk rope materials\n";
  for (std::size_t k = 0; k < c.strands.size(); ++k) {
    // Colours alternate from slot 1: strand_1 and strand_3 take slot 1, strand_2 takes slot 2.
    // With an odd count the first and last strands share a colour.
    const float* rgb = c.colors.slot[k % 2 == 0 ? 1 : 2];
    char buf[160];
    FormatInCLocale(buf, sizeof buf, "newmtl strand_%zu\nKa 0 0 0\nKd %.6g %.6g %.6g\nKs 0 0 0\nd 1\nillum 1\n", k + 1,
                  rgb[0], rgb[1], rgb[2]);
    text += buf;
  }
  if (c.core) {
    const float* rgb = c.colors.slot[kCoreColorSlot];
    char buf[160];
    FormatInCLocale(buf, sizeof buf, "newmtl core\nKa 0 0 0\nKd %.6g %.6g %.6g\nKs 0 0 0\nd 1\nillum 1\n", rgb[0], rgb[1],
                    rgb[2]);
    text += buf;
  }
  return text;
}

bool writePly(OutputFile& file, const MeshFileContent& c) {
  std::uint64_t nv = 0, nt = 0;
  const std::vector<const TriangleMesh*> tubes = tubesOf(c);
  // The header states both totals, so they are summed before anything is written.
  for (const TriangleMesh* m : tubes) nv += m->vertices.size(), nt += m->triangles.size();
  std::string head = std::string("ply\nformat ") + (c.binaryPly ? "binary_little_endian" : "ascii") +
                     " 1.0\ncomment torvisk rope mesh\n";
  for (const std::string& line : numberLines(c)) head += "comment " + line + "\n";
  head += "element vertex " + std::to_string(nv) +
          "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(nt) +
          "\nproperty list uchar int vertex_indices\nend_header\n";
  if (!file.Write(head)) return false;
  if (c.binaryPly) {
    std::vector<unsigned char> block;
    for (const TriangleMesh* m : tubes)
      for (const WK3D& v : m->vertices) {
        for (const double x : {v.x, v.y, v.z}) putFloat(block, x * c.scale);
        if (!drain(file, block, false)) return false;
      }
    // PLY indices start at 0 and count through all tubes in the order their vertices were written:
    // after a tube of 100 vertices, corner 5 of the next is 105.
    std::uint32_t base = 0;
    for (const TriangleMesh* m : tubes) {
      for (const auto& t : m->triangles) {
        // The length of the index list, one byte, as the header's "list uchar int" declares.
        block.push_back(3);
        for (const std::uint32_t i : t) putWord(block, base + i);
        if (!drain(file, block, false)) return false;
      }
      base += static_cast<std::uint32_t>(m->vertices.size());
    }
    return drain(file, block, true);
  }
  for (const TriangleMesh* m : tubes)
    for (const WK3D& v : m->vertices)
      if (!appendText(file, "%.9g %.9g %.9g\n", v.x * c.scale, v.y * c.scale, v.z * c.scale)) return false;
  // A double because appendText takes doubles; whole numbers stay exact up to 2^53, and %.0f
  // prints them without a point.
  double base = 0;
  for (const TriangleMesh* m : tubes) {
    for (const auto& t : m->triangles)
      if (!appendText(file, "3 %.0f %.0f %.0f\n", base + t[0], base + t[1], base + t[2])) return false;
    base += static_cast<double>(m->vertices.size());
  }
  return true;
}

}  // namespace

void WriteMeshFileAs(const std::string& path, const std::string& formatName, const MeshFileContent& content) {
  // Settled before the file is opened, so an unknown extension touches nothing on disk.
  const std::string ext = meshExtension(formatName);
  if (ext.empty()) throw Failure("Cannot save " + Quoted(path) + ": the name must end in .stl, .obj or .ply");
  // Streamed: the file is never held whole in memory.
  OutputFile file;
  file.Open(path);
  if (ext == ".stl") {
    // The writer's result can be dropped, because Commit raises a failed write.
    writeStl(file, content);
  } else if (ext == ".ply") {
    writePly(file, content);
  } else {
    // A bad name throws here while the OBJ is open but not committed, so the target keeps its old
    // content.
    CheckMaterialFileName(path);
    const std::string mtlPath = MaterialFileOf(path);
    OutputFile materials;
    materials.Open(mtlPath);
    // The OBJ whole before either file is replaced: a failure leaves both as
    // they were (the OBJ's Commit raises it, and the materials are abandoned).
    if (writeObj(file, content, baseName(mtlPath))) {
      materials.Write(materialText(content));
      materials.Commit();
    }
  }
  file.Commit();
}

}  // namespace torvisk
