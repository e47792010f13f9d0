/*
 * Writes meshes as STL, OBJ and PLY and checks what lands on disk. A single triangle pins the
 * exact text or bytes of each format; whole ropes are parsed back into a ReadMesh by one reader
 * per format, and ExpectTheRopesSolid judges that mesh against the HelixState rope() built. The
 * same route is taken through WriteMeshFile and through the mesh command, whose exit codes are
 * checked last. The readers must refuse a corner index out of range, because the solid's checks
 * index the vertices with no test of their own.
 */
#include "io/mesh_file.h"

#include "model/helix.h"
#include "run_command.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace torvisk;

namespace {

// The steps work on one shared state, so their order matters: w has to be stored before the helix
// parameters are computed, and the length and density before the strands are sampled.
HelixState rope(double w, double length, int density) {
  HelixState s;
  s.w = w;
  ComputeHelixParameters(s);
  SetSamplingInputs(s, length, density);
  SampleStrands(s);
  return s;
}

// One triangle in the z = 0 plane, wound anticlockwise seen from +z.
TriangleMesh oneTriangle() {
  TriangleMesh m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0.5, 0}};
  m.triangles = {{0, 1, 2}};
  return m;
}

// Copies the four bytes instead of casting the pointer, which the aliasing rules forbid. The
// caller makes sure that at + 4 stays within the bytes.
float floatAt(const std::string& bytes, std::size_t at) {
  float f;
  std::memcpy(&f, bytes.data() + at, 4);
  return f;
}

TEST(MeshFile, EachFormatHoldsTheScaledVerticesAndOneBasedOrZeroBasedFaces) {
  const std::string dir = testing::TempDir();
  std::string error;
  ASSERT_TRUE(WriteMeshFile(dir + "tri.obj", oneTriangle(), 2.0, &error)) << error;
  EXPECT_EQ(ReadWholeFile(dir + "tri.obj"), "# torvisk rope mesh\nv 0 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\n");
  // The upper-case extension has to select the PLY writer just as .ply would.
  ASSERT_TRUE(WriteMeshFile(dir + "tri.PLY", oneTriangle(), 2.0, &error)) << error;
  const std::string ply = ReadWholeFile(dir + "tri.PLY");
  EXPECT_EQ(ply.substr(0, 4), "ply\n");
  EXPECT_NE(ply.find("element vertex 3\n"), std::string::npos);
  EXPECT_NE(ply.find("element face 1\n"), std::string::npos);
  // The marker and its line break are 11 characters, so the comparison starts at the first vertex.
  // The face line leads with its corner count, 3, and then counts corners from 0 where OBJ counts
  // from 1.
  EXPECT_EQ(ply.substr(ply.find("end_header\n") + 11), "0 0 0\n2 0 0\n0 1 0\n3 0 1 2\n");

  ASSERT_TRUE(WriteMeshFile(dir + "tri.stl", oneTriangle(), 2.0, &error)) << error;
  const std::string stl = ReadWholeFile(dir + "tri.stl");
  // 80 header bytes and a 4-byte count, then 50 bytes a triangle: twelve floats and two attribute
  // bytes. A shorter file must stop the test here, or the copies below would read past the end.
  ASSERT_EQ(stl.size(), 84u + 50u);
  std::uint32_t n;
  std::memcpy(&n, stl.data() + 80, 4);
  EXPECT_EQ(n, 1u);
  // The unit normal +z, then the three corners scaled.
  const float expected[12] = {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(floatAt(stl, 84 + 4 * i), expected[i]) << i;
}

TEST(MeshFile, AnUnknownExtensionIsRefusedAndTheOldFileStays) {
  const std::string path = testing::TempDir() + "keep.txt";
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before WriteMeshFile meets it.
    std::ofstream(path) << "old";
  }
  std::string error;
  EXPECT_FALSE(WriteMeshFile(path, oneTriangle(), 1.0, &error));
  EXPECT_NE(error.find(".stl, .obj or .ply"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_FALSE(WriteMeshFile("/nonexistent-dir/rope.stl", oneTriangle(), 1.0, &error));
  EXPECT_FALSE(error.empty());
}

// ------------------------------------------------------------ read back

// A mesh as a reader of the file sees it: corners, and faces by corner.
struct ReadMesh {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<std::uint32_t, 3>> faces;
  std::vector<std::array<double, 3>> normals;  // STL only, one a face
};

bool Fail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

// "v x y z" and "f a b c" with 1-based corners.
bool ReadObj(const std::string& text, ReadMesh* m, std::string* why) {
  std::istringstream in(text);
  std::string line;
  // Faces wait here as signed 64-bit numbers until the whole text is read, so they can be checked
  // against the final vertex count and a 0 or negative corner is still recognisable.
  std::vector<std::array<long long, 3>> faces;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag;
    f >> tag;
    if (tag == "v") {
      std::array<double, 3> v;
      if (!(f >> v[0] >> v[1] >> v[2])) return Fail(why, "bad vertex line: " + line);
      m->vertices.push_back(v);
    } else if (tag == "f") {
      std::array<long long, 3> t;
      if (!(f >> t[0] >> t[1] >> t[2])) return Fail(why, "bad face line: " + line);
      faces.push_back(t);
    } else if (!tag.empty() && tag[0] != '#') {
      return Fail(why, "unknown line: " + line);
    }
  }
  for (const auto& t : faces) {
    std::array<std::uint32_t, 3> face;
    for (int i = 0; i < 3; ++i) {
      // The range is checked before 1 is taken off: a corner 0 would otherwise wrap to 4294967295
      // as an unsigned index. With three vertices, 1 2 3 becomes 0 1 2.
      if (t[i] < 1 || t[i] > static_cast<long long>(m->vertices.size()))
        return Fail(why, "face corner " + std::to_string(t[i]) + " outside 1.." + std::to_string(m->vertices.size()));
      face[i] = static_cast<std::uint32_t>(t[i] - 1);
    }
    m->faces.push_back(face);
  }
  return true;
}

// ASCII PLY with "element vertex N" (x y z) and "element face M" (3 a b c), 0-based.
bool ReadPly(const std::string& text, ReadMesh* m, std::string* why) {
  std::istringstream in(text);
  std::string line;
  // -1 stands for a count the header has not given, which the check after the loop refuses.
  long long vertices = -1, faces = -1;
  if (!std::getline(in, line) || line != "ply") return Fail(why, "no ply line");
  while (std::getline(in, line) && line != "end_header") {
    std::istringstream f(line);
    std::string word, kind;
    f >> word;
    if (word == "element") {
      long long n = -1;
      f >> kind >> n;
      (kind == "vertex" ? vertices : faces) = n;
    }
  }
  if (line != "end_header" || vertices < 0 || faces < 0) return Fail(why, "no complete header");
  for (long long i = 0; i < vertices; ++i) {
    std::array<double, 3> v;
    if (!(in >> v[0] >> v[1] >> v[2])) return Fail(why, "too few vertices");
    m->vertices.push_back(v);
  }
  for (long long i = 0; i < faces; ++i) {
    long long n = 0, t[3];
    if (!(in >> n >> t[0] >> t[1] >> t[2]) || n != 3) return Fail(why, "bad face " + std::to_string(i));
    std::array<std::uint32_t, 3> face;
    for (int k = 0; k < 3; ++k) {
      if (t[k] < 0 || t[k] >= vertices) return Fail(why, "face corner " + std::to_string(t[k]) + " out of range");
      face[k] = static_cast<std::uint32_t>(t[k]);
    }
    m->faces.push_back(face);
  }
  std::string rest;
  if (in >> rest) return Fail(why, "data after the last face: " + rest);
  return true;
}

// Binary STL; corners that are the same three floats are one vertex.
bool ReadStl(const std::string& bytes, ReadMesh* m, std::string* why) {
  if (bytes.size() < 84) return Fail(why, "shorter than the header");
  std::uint32_t n;
  std::memcpy(&n, bytes.data() + 80, 4);
  // The 50ull keeps the product in 64 bits. In 32 bits it would wrap from 85899346 triangles on,
  // and a file of the wrong size could pass.
  if (bytes.size() != 84 + 50ull * n) return Fail(why, "size does not match " + std::to_string(n) + " triangles");
  // Corners merge on exact equality. Two faces that share a corner must therefore have it written
  // with equal floats, or their edges will not pair up in ExpectTheRopesSolid.
  std::map<std::array<float, 3>, std::uint32_t> index;
  for (std::uint32_t t = 0; t < n; ++t) {
    const std::size_t at = 84 + 50ull * t;
    float f[12];
    std::memcpy(f, bytes.data() + at, sizeof f);
    m->normals.push_back({f[0], f[1], f[2]});
    std::array<std::uint32_t, 3> face;
    for (int c = 0; c < 3; ++c) {
      const std::array<float, 3> p{f[3 + 3 * c], f[4 + 3 * c], f[5 + 3 * c]};
      // The next free index is offered with each corner and kept only if the corner is new;
      // otherwise it->second is the index given before. The vertex is appended right after, so
      // index and position stay in step.
      const auto [it, added] = index.emplace(p, static_cast<std::uint32_t>(m->vertices.size()));
      if (added) m->vertices.push_back({p[0], p[1], p[2]});
      face[c] = it->second;
    }
    m->faces.push_back(face);
  }
  return true;
}

std::array<double, 3> Cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
std::array<double, 3> Minus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The solid a printer would get from the file of the rope s at the given
// scale: closed, every edge used once each way, facing outwards, of the
// volume of two tubes of diameter scale and as wide as the rope.
void ExpectTheRopesSolid(const ReadMesh& m, const HelixState& s, double scale) {
  ASSERT_FALSE(m.faces.empty());
  // Counts edges by direction: face 0 1 2 adds 0-1, 1-2 and 2-0. In a closed, evenly wound surface
  // the neighbour across 0-1 adds 1-0, once.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  for (const auto& f : m.faces)
    for (int i = 0; i < 3; ++i) ++directed[{f[i], f[(i + 1) % 3]}];
  long bad = 0;
  for (const auto& [edge, count] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    if (count != 1 || back == directed.end() || back->second != 1) ++bad;
  }
  EXPECT_EQ(bad, 0) << "edges not used exactly once each way";

  double volume = 0;
  // Sums the signed tetrahedra from the origin to each face. For a closed surface the parts
  // outside cancel wherever the origin lies, leaving the enclosed volume, positive when the faces
  // wind outwards.
  for (const auto& f : m.faces) volume += Dot(m.vertices[f[0]], Cross(m.vertices[f[1]], m.vertices[f[2]])) / 6;
  // Each strand a tube of radius 0.5 along half the rope less its last
  // interval, with a polygon of GridDensity sides for a section.
  const double polygon = s.GridDensity / (2 * kPi) * std::sin(2 * kPi / s.GridDensity);
  // Two tubes of section pi/4 and length L/2 give pi/4 * L. Helix1Count samples make Helix1Count -
  // 1 intervals, of which all but one are filled.
  const double tubes = kPi / 4 * s.RopeLength * polygon * (s.Helix1Count - 2.0) / (s.Helix1Count - 1.0);
  EXPECT_NEAR(volume, tubes * scale * scale * scale, 0.01 * tubes * scale * scale * scale)
      << "a negative volume faces inwards";

  // Across the axis: the rope's own mesh times the scale, which is about the
  // strands' radius plus the tube's (the rings of a coarse sweep stand
  // slightly wider, mitred between samples).
  double widest = 0, meshWidest = 0;
  for (const auto& v : m.vertices) widest = std::max(widest, std::hypot(v[0], v[1]));
  for (const auto& v : BuildRopeMesh(s).vertices) meshWidest = std::max(meshWidest, std::hypot(v.x, v.y));
  EXPECT_NEAR(widest, meshWidest * scale, 1e-6 * meshWidest * scale);
  // The lower bound uses the polygon's flat side, 0.5 * cos(pi/9) = 0.47 for 9 sides, since a
  // corner need not point straight outwards.
  EXPECT_GE(widest, (s.R1 + 0.5 * std::cos(kPi / s.GridDensity)) * scale * (1 - 1e-6));
  EXPECT_LE(widest, (s.R1 + 0.5) * scale * 1.05);

  // Empty for OBJ and PLY, whose readers store no normals, so the loop runs for STL alone.
  for (std::size_t i = 0; i < m.normals.size(); ++i) {
    const auto& f = m.faces[i];
    const auto n = Cross(Minus(m.vertices[f[1]], m.vertices[f[0]]), Minus(m.vertices[f[2]], m.vertices[f[0]]));
    const double len = std::sqrt(Dot(n, n));
    if (len < 1e-9 * scale * scale) continue;  // too small a face to tell
    ASSERT_NEAR(std::sqrt(Dot(m.normals[i], m.normals[i])), 1.0, 1e-5) << "normal of face " << i;
    ASSERT_GT(Dot(m.normals[i], n) / len, 0.99) << "normal of face " << i << " against its winding";
  }
}

bool ReadMeshFile(const std::string& path, ReadMesh* m, std::string* why) {
  const std::string bytes = ReadWholeFile(path);
  const std::string ext = path.substr(path.rfind('.') + 1);
  if (ext == "obj") return ReadObj(bytes, m, why);
  if (ext == "ply") return ReadPly(bytes, m, why);
  return ReadStl(bytes, m, why);
}

TEST(MeshFile, EachFormatReadsBackAsTheClosedScaledRope) {
  const HelixState s = rope(0.6, 12, 9);
  const TriangleMesh mesh = BuildRopeMesh(s);
  TempFolder dir("torvisk_mesh");
  for (const char* name : {"rope.stl", "rope.obj", "rope.ply"})
    for (double scale : {1.0, 2.5}) {
      SCOPED_TRACE(testing::Message() << name << " at scale " << scale);
      std::string error;
      ASSERT_TRUE(WriteMeshFile(dir / name, mesh, scale, &error)) << error;
      ReadMesh m;
      ASSERT_TRUE(ReadMeshFile(dir / name, &m, &error)) << error;
      // Faces are compared by number, vertices are not, because ReadStl merges equal corners.
      EXPECT_EQ(m.faces.size(), mesh.triangles.size());
      ExpectTheRopesSolid(m, s, scale);
    }
}

TEST(MeshCommand, EachFormatReadsBackAsTheClosedScaledRope) {
  // Must match the --w, --rope-length and --grid-density given to the command below, since the
  // solid is judged against this state.
  const HelixState s = rope(0.5, 20, 10);
  TempFolder dir("torvisk_mesh");
  for (const char* name : {"rope.stl", "rope.obj", "rope.ply"}) {
    SCOPED_TRACE(name);
    const CommandResult r =
        RunTorvisk("mesh --w 0.5 --grid-density 10 --rope-length 20 --scale 2 --out " + ShellQuoted(dir / name));
    ASSERT_EQ(r.status, 0) << r.err;
    ReadMesh m;
    std::string error;
    ASSERT_TRUE(ReadMeshFile(dir / name, &m, &error)) << error;
    ExpectTheRopesSolid(m, s, 2.0);
  }
}

TEST(MeshCommand, RefusalsAndFailuresAreReportedAsSuch) {
  TempFolder dir("torvisk_mesh");
  const std::string path = dir / "rope.stl";
  // Status 2 is a refusal of the request: an unknown extension here, then w at its limit, then no
  // w.
  EXPECT_EQ(RunTorvisk("mesh --w 0.5 --out " + ShellQuoted(dir / "rope.txt")).status, 2);
  EXPECT_EQ(RunTorvisk("mesh --w 1 --out " + ShellQuoted(path)).status, 2);
  EXPECT_EQ(RunTorvisk("mesh --out " + ShellQuoted(path)).status, 2);
  // A path that cannot be written is found before the mesh is built.
  EXPECT_EQ(RunTorvisk("mesh --w 0.5 --out /nonexistent-dir/rope.stl").status, 2);
  // A write that fails on the way is a failure, not a success.
  const CommandResult full = RunTorvisk("mesh --w 0.5 --grid-density 8 --rope-length 5 --out /dev/full");
  // On Linux /dev/full opens normally and fails each write for lack of space, so the run gets past
  // its checks and ends in status 1.
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

}  // namespace
