#include "io/mesh_file.h"

#include "model/helix.h"
#include "run_command.h"
#include "failure_text.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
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
  ASSERT_NO_THROW(WriteMeshFile(dir + "tri.obj", oneTriangle(), 2.0));
  EXPECT_EQ(ReadWholeFile(dir + "tri.obj"),
            "# torvisk rope mesh\nmtllib tri.mtl\no strand_1\ng strand_1\nusemtl strand_1\n"
            "v 0 0 0\nv 2 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nf 1//1 2//2 3//3\n");
  // The material beside it, in the colour of the first strand (0, 128, 0).
  EXPECT_EQ(ReadWholeFile(dir + "tri.mtl"),
            "# torvisk rope materials\nnewmtl strand_1\nKa 0 0 0\nKd 0 0.501961 0\nKs 0 0 0\nd 1\nillum 1\n");
  ASSERT_NO_THROW(WriteMeshFile(dir + "tri.PLY", oneTriangle(), 2.0));
  const std::string ply = ReadWholeFile(dir + "tri.PLY");
  EXPECT_EQ(ply.substr(0, 4), "ply\n");
  EXPECT_NE(ply.find("element vertex 3\n"), std::string::npos);
  EXPECT_NE(ply.find("element face 1\n"), std::string::npos);
  EXPECT_EQ(ply.substr(ply.find("end_header\n") + 11), "0 0 0\n2 0 0\n0 1 0\n3 0 1 2\n");

  ASSERT_NO_THROW(WriteMeshFile(dir + "tri.stl", oneTriangle(), 2.0));
  const std::string stl = ReadWholeFile(dir + "tri.stl");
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
    std::ofstream(path) << "old";
  }
  std::string error = FailureOf([&] { WriteMeshFile(path, oneTriangle(), 1.0); });
  EXPECT_NE(error.find(".stl, .obj or .ply"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(path), "old");
  error = FailureOf([&] { WriteMeshFile("/nonexistent-dir/rope.stl", oneTriangle(), 1.0); });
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

// An OBJ's groups: the name, the material, and the faces given under it.
struct ObjGroup {
  std::string name, material;
  std::vector<std::array<std::uint32_t, 3>> faces;
  std::vector<std::array<std::uint32_t, 3>> normals;  // the normal of each corner, when given
};

// "v x y z", "vn x y z", "f a b c" or "f a//n b//n c//n" with 1-based
// corners, "g", "o", "usemtl" and "mtllib" lines.
bool ReadObj(const std::string& text, ReadMesh* m, std::string* why, std::vector<ObjGroup>* groups = nullptr,
             std::vector<std::array<double, 3>>* normals = nullptr, std::string* mtllib = nullptr) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::array<long long, 6>> faces;  // corners, then their normals (0: none)
  std::vector<std::size_t> faceGroup;
  std::vector<ObjGroup> found;
  std::vector<std::array<double, 3>> vn;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag;
    f >> tag;
    if (tag == "v") {
      std::array<double, 3> v;
      if (!(f >> v[0] >> v[1] >> v[2])) return Fail(why, "bad vertex line: " + line);
      m->vertices.push_back(v);
    } else if (tag == "vn") {
      std::array<double, 3> v;
      if (!(f >> v[0] >> v[1] >> v[2])) return Fail(why, "bad normal line: " + line);
      vn.push_back(v);
    } else if (tag == "f") {
      std::array<long long, 6> t{};
      for (int i = 0; i < 3; ++i) {
        std::string corner;
        if (!(f >> corner)) return Fail(why, "bad face line: " + line);
        const std::size_t slashes = corner.find("//");
        t[i] = std::stoll(corner.substr(0, slashes));
        t[3 + i] = slashes == std::string::npos ? 0 : std::stoll(corner.substr(slashes + 2));
      }
      std::string more;
      if (f >> more) return Fail(why, "not a triangle: " + line);
      faces.push_back(t);
      faceGroup.push_back(found.empty() ? 0 : found.size() - 1);
      if (found.empty()) found.push_back({});
    } else if (tag == "g") {
      std::string name;
      f >> name;
      found.push_back({name, found.empty() ? "" : found.back().material, {}, {}});
    } else if (tag == "usemtl") {
      if (found.empty()) found.push_back({});
      f >> found.back().material;
    } else if (tag == "mtllib") {
      std::string name;
      f >> name;
      if (mtllib) *mtllib = name;
    } else if (!tag.empty() && tag[0] != '#' && tag != "o") {
      return Fail(why, "unknown line: " + line);
    }
  }
  for (std::size_t k = 0; k < faces.size(); ++k) {
    const auto& t = faces[k];
    std::array<std::uint32_t, 3> face, normal{};
    for (int i = 0; i < 3; ++i) {
      if (t[i] < 1 || t[i] > static_cast<long long>(m->vertices.size()))
        return Fail(why, "face corner " + std::to_string(t[i]) + " outside 1.." + std::to_string(m->vertices.size()));
      if (t[3 + i] < 0 || t[3 + i] > static_cast<long long>(vn.size()))
        return Fail(why, "normal " + std::to_string(t[3 + i]) + " outside 1.." + std::to_string(vn.size()));
      face[i] = static_cast<std::uint32_t>(t[i] - 1);
      normal[i] = static_cast<std::uint32_t>(t[3 + i] - 1);
    }
    m->faces.push_back(face);
    found[faceGroup[k]].faces.push_back(face);
    if (t[3] > 0) found[faceGroup[k]].normals.push_back(normal);
  }
  if (groups) *groups = std::move(found);
  if (normals) *normals = std::move(vn);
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
      ASSERT_NO_THROW(WriteMeshFile(dir / name, mesh, scale));
      ReadMesh m;
      ASSERT_TRUE(ReadMeshFile(dir / name, &m, &error)) << error;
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
  for (const char* bad : {"--clearance -0.01", "--clearance 0.5", "--clearance x", "--binary",
                          "--clearance 0.1 --binary --scene"}) {
    SCOPED_TRACE(bad);
    const CommandResult r = RunTorvisk("mesh --w 0.5 --out " + ShellQuoted(path) + " " + bad);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("torvisk mesh: ", 0), 0u) << r.err;
  }
  // An OBJ's material file is checked as the OBJ is, before any work: a
  // folder in its place, or the OBJ's own name through a link.
  ASSERT_EQ(mkdir((dir / "m.mtl").c_str(), 0755), 0);
  EXPECT_EQ(RunTorvisk("mesh --w 0.5 --out " + ShellQuoted(dir / "m.obj")).status, 2);
  ASSERT_EQ(symlink("l.obj", (dir / "l.mtl").c_str()), 0);
  EXPECT_EQ(RunTorvisk("mesh --w 0.5 --out " + ShellQuoted(dir / "l.obj")).status, 2);
  EXPECT_EQ(RunTorvisk("mesh --w 0.5 --out " + ShellQuoted(dir / "new\nline.obj")).status, 2);
  EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"m.mtl", "l.mtl"}));
  ASSERT_EQ(rmdir((dir / "m.mtl").c_str()), 0);
  ASSERT_EQ(unlink((dir / "l.mtl").c_str()), 0);
  EXPECT_EQ(RunTorvisk("mesh --w 0.5 --out " + ShellQuoted(dir / "rope.txt")).status, 2);
  EXPECT_EQ(RunTorvisk("mesh --w 1 --out " + ShellQuoted(path)).status, 2);
  EXPECT_EQ(RunTorvisk("mesh --out " + ShellQuoted(path)).status, 2);
  // A path that cannot be written is found before the mesh is built.
  EXPECT_EQ(RunTorvisk("mesh --w 0.5 --out /nonexistent-dir/rope.stl").status, 2);
  // A write that fails on the way is a failure, not a success.
  const CommandResult full = RunTorvisk("mesh --w 0.5 --grid-density 8 --rope-length 5 --out /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// ------------------------------------------------ the numbers the files carry

// w = 0.8 by hand, two strands: R = 0.5, Lav = pi / sqrt(1 - w^2) = 5.235988,
// H = w Lav = 4.188790, K = R / (R^2 + (H / 2 pi)^2) = 0.72.
constexpr double kHandR = 0.5, kHandH = 4.18879020478639, kHandLav = 5.23598775598299, kHandK = 0.72;

// "NAME VALUE" lines after prefix ("# " or "comment "), by name.
std::map<std::string, double> NumberComments(const std::string& text, const std::string& prefix) {
  std::map<std::string, double> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) {
      std::istringstream f(line.substr(prefix.size()));
      std::string name;
      double v;
      if (f >> name >> v) out[name] = v;
    }
  return out;
}

void ExpectTheHandNumbers(const std::map<std::string, double>& n, double clearance) {
  EXPECT_EQ(n.at("w"), 0.8);
  EXPECT_NEAR(n.at("R1"), kHandR, 1e-12);
  EXPECT_NEAR(n.at("H"), kHandH, 1e-9);
  EXPECT_NEAR(n.at("Lav"), kHandLav, 1e-9);
  EXPECT_NEAR(n.at("K"), kHandK, 1e-9);
  EXPECT_EQ(n.at("strands"), 2);
  EXPECT_EQ(n.at("clearance"), clearance);
}

// Closed, every edge once each way: each undirected edge twice.
std::size_t BadEdges(const std::vector<std::array<std::uint32_t, 3>>& faces) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  for (const auto& f : faces)
    for (int i = 0; i < 3; ++i) ++directed[{f[i], f[(i + 1) % 3]}];
  std::size_t bad = 0;
  for (const auto& [edge, count] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    if (count != 1 || back == directed.end() || back->second != 1) ++bad;
  }
  return bad;
}

// Run without the sanitizer build's preload, which would judge the
// interpreter rather than the program.
std::string PythonReader() {
  return std::string("env -u LD_PRELOAD python3 ") + TORVISK_SOURCE_DIR + "/tests/io/mesh_readers.py ";
}

TEST(MeshCommand, BinaryPlyReadsAsTheTextPlyWithTheNumbersInItsHeader) {
  TempFolder dir("torvisk_mesh");
  const std::string common = "mesh --w 0.8 --grid-density 9 --rope-length 12 --scale 2.5 --clearance 0.125 --out ";
  ASSERT_EQ(RunTorvisk(common + ShellQuoted(dir / "t.ply")).status, 0);
  const CommandResult r = RunTorvisk(common + ShellQuoted(dir / "b.ply") + " --binary");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string binary = ReadWholeFile(dir / "b.ply");
  EXPECT_EQ(binary.rfind("ply\nformat binary_little_endian 1.0\n", 0), 0u);
  // Another program's reading of the binary file: its comments, then its
  // body written as the text file holds it, to the single precision both hold.
  const CommandResult read = RunCommandLine(PythonReader() + "ply " + ShellQuoted(dir / "b.ply"));
  ASSERT_EQ(read.status, 0) << read.err;
  const std::string text = ReadWholeFile(dir / "t.ply");
  const std::string readBody = read.out.substr(read.out.find("\n", read.out.rfind("comment ")) + 1);
  ReadMesh fromText, fromBinary;
  std::string why;
  ASSERT_TRUE(ReadPly(text, &fromText, &why)) << why;
  ASSERT_TRUE(ReadPly(text.substr(0, text.find("end_header\n") + 11) + readBody, &fromBinary, &why)) << why;
  ASSERT_EQ(fromBinary.vertices.size(), fromText.vertices.size());
  EXPECT_TRUE(fromBinary.faces == fromText.faces);
  for (std::size_t i = 0; i < fromText.vertices.size(); ++i)
    for (int k = 0; k < 3; ++k)
      ASSERT_NEAR(fromBinary.vertices[i][k], fromText.vertices[i][k], 1.2e-7 * 2.5 * 3) << i;
  EXPECT_EQ(BadEdges(fromBinary.faces), 0u);
  ExpectTheHandNumbers(NumberComments(read.out, "comment "), 0.125);
  EXPECT_EQ(NumberComments(read.out, "comment ").at("scale"), 2.5);
  ExpectTheHandNumbers(NumberComments(text, "comment "), 0.125);
}

TEST(MeshCommand, StlHeaderNamesTheRope) {
  TempFolder dir("torvisk_mesh");
  struct Case {
    std::string options, header;
  };
  for (const Case& c : {Case{"--w 0.8", "torvisk rope mesh w=0.80000000000000004 strands=2"},
                        Case{"--w 0.5 --strands 5 --clearance 0.05",
                             "torvisk rope mesh w=0.5 strands=5 clearance=0.05"}}) {
    SCOPED_TRACE(c.options);
    const CommandResult r = RunTorvisk("mesh --grid-density 8 --rope-length 8 --out " +
                                       ShellQuoted(dir / "r.stl") + " " + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string stl = ReadWholeFile(dir / "r.stl");
    ASSERT_GE(stl.size(), 84u);
    EXPECT_EQ(stl.substr(0, c.header.size()), c.header);
    EXPECT_EQ(stl.substr(c.header.size(), 80 - c.header.size()), std::string(80 - c.header.size(), '\0'));
  }
}

TEST(MeshCommand, GltfExtrasOfTheAssetTheSceneAndEveryNode) {
  TempFolder dir("torvisk_mesh");
  const std::string numbers = " w=0.8 R1=0.5 H=" + std::to_string(kHandH) + " Lav=" + std::to_string(kHandLav) +
                              " K=0.72 strands=2";
  for (const char* name : {"r.glb", "r.gltf"})
    for (const char* more : {"", " --scene --clearance 0.25"}) {
      SCOPED_TRACE(std::string(name) + more);
      const CommandResult r =
          RunTorvisk("mesh --w 0.8 --grid-density 8 --rope-length 8 --scale 0.01 --out " + ShellQuoted(dir / name) +
                     more);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string clearance = *more ? " clearance=0.25" : " clearance=0";
      // std::to_string's six decimals: the reader allows 1e-9, so give it the digits.
      std::string exact = numbers;
      exact.replace(exact.find(std::to_string(kHandH)), std::to_string(kHandH).size(), "4.18879020478639");
      exact.replace(exact.find(std::to_string(kHandLav)), std::to_string(kHandLav).size(), "5.23598775598299");
      const CommandResult read = RunCommandLine(PythonReader() + "extras " + ShellQuoted(dir / name) + exact +
                                                clearance + " tubeDiameterMetres=0.01 gridDensity=8 ropeLength=8");
      EXPECT_EQ(read.status, 0) << read.out << read.err;
      // The asset, the scene, the root and each strand; with the props, 7 more.
      std::size_t places = 0;
      for (std::size_t at = read.out.find(": checked"); at != std::string::npos;
           at = read.out.find(": checked", at + 1))
        ++places;
      EXPECT_EQ(places, *more ? 12u : 5u) << read.out;
      EXPECT_NE(read.out.find("node strand 2: checked"), std::string::npos) << read.out;
    }
}

TEST(MeshCommand, ObjGroupsNormalsAndMaterialsReadBack) {
  TempFolder dir("torvisk_mesh");
  const CommandResult r =
      RunTorvisk("mesh --w 0.8 --strands 3 --grid-density 12 --rope-length 10 --out " + ShellQuoted(dir / "r.obj"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"r.obj", "r.mtl"}));
  const std::string obj = ReadWholeFile(dir / "r.obj");
  ReadMesh m;
  std::vector<ObjGroup> groups;
  std::vector<std::array<double, 3>> normals;
  std::string mtllib, why;
  ASSERT_TRUE(ReadObj(obj, &m, &why, &groups, &normals, &mtllib)) << why;
  EXPECT_EQ(mtllib, "r.mtl");
  ASSERT_EQ(groups.size(), 3u);
  // The materials: strands 1 and 3 in the first strand's colour (0, 128, 0),
  // strand 2 in the second's (249, 88, 19).
  std::map<std::string, std::array<double, 3>> kd;
  {
    std::istringstream in(ReadWholeFile(dir / "r.mtl"));
    std::string line, current;
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string tag;
      f >> tag;
      if (tag == "newmtl") f >> current;
      if (tag == "Kd") f >> kd[current][0] >> kd[current][1] >> kd[current][2];
    }
  }
  const std::array<double, 3> first{0, 128 / 255.0, 0}, second{249 / 255.0, 88 / 255.0, 19 / 255.0};
  std::set<std::uint32_t> seen;
  for (std::size_t k = 0; k < 3; ++k) {
    const ObjGroup& g = groups[k];
    SCOPED_TRACE(g.name);
    EXPECT_EQ(g.name, "strand_" + std::to_string(k + 1));
    ASSERT_TRUE(kd.count(g.material)) << g.material;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(kd[g.material][c], (k == 1 ? second : first)[c], 1e-5);
    // Each group a closed tube of its own vertices.
    EXPECT_EQ(BadEdges(g.faces), 0u);
    std::set<std::uint32_t> own;
    for (const auto& f : g.faces) own.insert(f.begin(), f.end());
    for (const std::uint32_t v : own) EXPECT_TRUE(seen.insert(v).second) << "vertex " << v << " of two strands";
    // A normal at every corner, of unit length, on the outer side of its face
    // and close to it: smooth along the tube, the face's own on a cap.
    ASSERT_EQ(g.normals.size(), g.faces.size());
    for (std::size_t i = 0; i < g.faces.size(); ++i) {
      const auto& f = g.faces[i];
      const auto face = Cross(Minus(m.vertices[f[1]], m.vertices[f[0]]), Minus(m.vertices[f[2]], m.vertices[f[0]]));
      const double area = std::sqrt(Dot(face, face));
      for (int c = 0; c < 3; ++c) {
        const auto& n = normals[g.normals[i][c]];
        ASSERT_NEAR(std::sqrt(Dot(n, n)), 1.0, 1e-6);
        ASSERT_GT(Dot(n, face) / area, std::cos(40 * kPi / 180)) << "face " << i << " corner " << c;
      }
    }
  }
  // Three strands' vertices, no more.
  EXPECT_EQ(m.vertices.size(), seen.size());
  const auto numbers = NumberComments(obj, "# ");
  EXPECT_EQ(numbers.at("w"), 0.8);
  EXPECT_EQ(numbers.at("strands"), 3);
  // Two strands: the numbers worked by hand.
  ASSERT_EQ(RunTorvisk("mesh --w 0.8 --grid-density 6 --rope-length 6 --out " + ShellQuoted(dir / "two.obj")).status,
            0);
  ExpectTheHandNumbers(NumberComments(ReadWholeFile(dir / "two.obj"), "# "), 0);
}

// ----------------------------------------------------------- clearance

using Point = std::array<double, 3>;

// Does segment pq pass through triangle abc (Moller and Trumbore)?
bool SegmentCrossesTriangle(const Point& p, const Point& q, const Point& a, const Point& b, const Point& c) {
  const Point d = Minus(q, p), e1 = Minus(b, a), e2 = Minus(c, a);
  const Point h = Cross(d, e2);
  const double det = Dot(e1, h);
  if (std::abs(det) < 1e-14) return false;
  const Point s = Minus(p, a);
  const double u = Dot(s, h) / det;
  if (u < 0 || u > 1) return false;
  const Point qv = Cross(s, e1);
  const double v = Dot(d, qv) / det;
  if (v < 0 || u + v > 1) return false;
  const double t = Dot(e2, qv) / det;
  return t >= 0 && t <= 1;
}

// Two triangles that share no corner cross where an edge of one passes
// through the other.
bool TrianglesCross(const std::array<Point, 3>& x, const std::array<Point, 3>& y) {
  for (int i = 0; i < 3; ++i) {
    if (SegmentCrossesTriangle(x[i], x[(i + 1) % 3], y[0], y[1], y[2])) return true;
    if (SegmentCrossesTriangle(y[i], y[(i + 1) % 3], x[0], x[1], x[2])) return true;
  }
  return false;
}

// The pairs of triangles of different groups that cross, found by filing
// each triangle's box in a grid of cells.
std::size_t CrossingPairs(const ReadMesh& m, const std::vector<ObjGroup>& groups) {
  struct Tri {
    std::array<Point, 3> p;
    Point lo, hi;
    std::size_t group;
  };
  std::vector<Tri> tris;
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const auto& f : groups[g].faces) {
      Tri t{{m.vertices[f[0]], m.vertices[f[1]], m.vertices[f[2]]}, {}, {}, g};
      for (int k = 0; k < 3; ++k) {
        t.lo[k] = std::min({t.p[0][k], t.p[1][k], t.p[2][k]});
        t.hi[k] = std::max({t.p[0][k], t.p[1][k], t.p[2][k]});
      }
      tris.push_back(t);
    }
  constexpr double kCell = 0.25;
  std::map<std::array<long, 3>, std::vector<std::size_t>> cells;
  const auto cell = [](double v) { return std::lround(std::floor(v / kCell)); };
  for (std::size_t i = 0; i < tris.size(); ++i)
    for (long x = cell(tris[i].lo[0]); x <= cell(tris[i].hi[0]); ++x)
      for (long y = cell(tris[i].lo[1]); y <= cell(tris[i].hi[1]); ++y)
        for (long z = cell(tris[i].lo[2]); z <= cell(tris[i].hi[2]); ++z) cells[{x, y, z}].push_back(i);
  std::set<std::pair<std::size_t, std::size_t>> crossing;
  for (const auto& [cell, in] : cells)
    for (std::size_t a = 0; a < in.size(); ++a)
      for (std::size_t b = a + 1; b < in.size(); ++b) {
        const Tri &s = tris[in[a]], &t = tris[in[b]];
        if (s.group == t.group || crossing.count({in[a], in[b]})) continue;
        bool apart = false;
        for (int k = 0; k < 3; ++k) apart = apart || s.hi[k] < t.lo[k] || t.hi[k] < s.lo[k];
        if (!apart && TrianglesCross(s.p, t.p)) crossing.insert({in[a], in[b]});
      }
  return crossing.size();
}

// Touching tubes' facets cross; with a clearance the strands are separate
// closed solids, none of whose triangles crosses another strand's.
TEST(MeshCommand, ClearanceMakesTheStrandsSeparateClosedSolids) {
  TempFolder dir("torvisk_mesh");
  struct Case {
    std::string options;
    double clearance;
  };
  for (const Case& c : {Case{"--w 0.5", 0.0}, Case{"--w 0.5 --clearance 0.05", 0.05},
                        Case{"--w 0.3 --strands 4 --grid-density 16 --clearance 0.05", 0.05},
                        Case{"--w 0.7 --strands 3 --grid-density 12 --rope-length 20 --clearance 0.02", 0.02}}) {
    SCOPED_TRACE(c.options);
    const CommandResult r = RunTorvisk("mesh --out " + ShellQuoted(dir / "r.obj") + " " + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    ReadMesh m;
    std::vector<ObjGroup> groups;
    std::string why;
    ASSERT_TRUE(ReadObj(ReadWholeFile(dir / "r.obj"), &m, &why, &groups)) << why;
    ASSERT_GE(groups.size(), 2u);
    for (const ObjGroup& g : groups) EXPECT_EQ(BadEdges(g.faces), 0u) << g.name;
    const std::size_t crossing = CrossingPairs(m, groups);
    if (c.clearance == 0) {
      EXPECT_GT(crossing, 100u);
      EXPECT_EQ(r.out.find("apart:"), std::string::npos);
      std::printf("touching tubes: %zu pairs of triangles cross\n", crossing);
    } else {
      EXPECT_EQ(crossing, 0u);
      // The report's gap is no more than the clearance asked for.
      const std::size_t at = r.out.find("apart: the strands' surfaces keep at least ");
      ASSERT_NE(at, std::string::npos) << r.out;
      const double gap = std::stod(r.out.substr(at + 43));
      EXPECT_GT(gap, 0.0);
      EXPECT_LE(gap, c.clearance);
      // Thinner tubes: the diameter 1 - C in the report.
      const std::string diameter = std::to_string(1 - c.clearance).substr(0, 4);
      EXPECT_NE(r.out.find("with a tube diameter of " + diameter), std::string::npos) << r.out;
    }
  }
  // One strand has no other to keep apart from: the report claims no gap it
  // never measured.
  const CommandResult one = RunTorvisk("mesh --w 0.3 --strands 1 --clearance 0.1 --out " + ShellQuoted(dir / "one.stl"));
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out.find("apart:"), std::string::npos) << one.out;
  // Facets too coarse for so small a gap: refused, nothing written.
  const CommandResult coarse = RunTorvisk("mesh --w 0.5 --grid-density 10 --clearance 0.001 --out " +
                                          ShellQuoted(dir / "coarse.stl"));
  EXPECT_EQ(coarse.status, 1);
  EXPECT_NE(coarse.err.find("may still meet"), std::string::npos) << coarse.err;
  EXPECT_FALSE(FilesIn(dir.path()).count("coarse.stl"));
}

}  // namespace
