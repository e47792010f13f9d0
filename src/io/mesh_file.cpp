#include "io/mesh_file.h"

#include "base/file_name.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "io/file_output.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace torvisk {

namespace {

// ".stl", ".obj" or ".ply" by the name's extension; empty for none of them.
std::string meshExtension(const std::string& name) {
  for (const char* e : {".stl", ".obj", ".ply"})
    if (HasExtension(name, e)) return e;
  return {};
}

void putFloat(unsigned char*& at, double v) {
  const float f = static_cast<float>(v);
  std::memcpy(at, &f, 4);
  at += 4;
}

bool appendText(OutputFile& file, const char* fmt, double a, double b, double c) {
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return file.Write(buf, static_cast<std::size_t>(n));
}

// v times scale in single precision, and back.
WK3D scaled(const WK3D& v, double scale) {
  return {static_cast<float>(v.x * scale), static_cast<float>(v.y * scale), static_cast<float>(v.z * scale)};
}

}  // namespace

bool MeshKeepsItsShape(const TriangleMesh& mesh, double scale) {
  // Every file holds single-precision numbers (OBJ and PLY through their
  // readers): a triangle whose corners meet there has lost its shape.
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    if (i % (std::size_t{1} << 18) == 0) ThrowIfStopRequested();
    const auto& t = mesh.triangles[i];
    const auto a = scaled(mesh.vertices[t[0]], scale), b = scaled(mesh.vertices[t[1]], scale),
               c = scaled(mesh.vertices[t[2]], scale);
    const WK3D n = iloczynWektorowy(b - a, c - a);
    if (!(iloczynSkalarny(n, n) > 0) || !std::isfinite(iloczynSkalarny(n, n))) return false;
  }
  return true;
}

bool MeshFileExtensionKnown(const std::string& path) {
  return !meshExtension(path).empty();
}

bool WriteMeshFile(const std::string& path, const TriangleMesh& mesh, double scale, std::string* error) {
  return WriteMeshFileAs(path, path, mesh, scale, error);
}

bool WriteMeshFileAs(const std::string& path, const std::string& formatName, const TriangleMesh& mesh, double scale,
                     std::string* error) {
  const std::string ext = meshExtension(formatName);
  if (ext.empty()) {
    if (error) *error = "Cannot save " + Quoted(path) + ": the name must end in .stl, .obj or .ply";
    return false;
  }
  // Streamed: the file is never held whole in memory.
  OutputFile file;
  if (!file.Open(path, error)) return false;
  if (ext == ".stl") {
    unsigned char head[84] = {};
    const char title[] = "torvisk rope mesh";
    std::memcpy(head, title, sizeof title - 1);
    const std::uint32_t n = static_cast<std::uint32_t>(mesh.triangles.size());
    for (int i = 0; i < 4; ++i) head[80 + i] = static_cast<unsigned char>(n >> (8 * i));
    file.Write(head, sizeof head);
    for (const auto& t : mesh.triangles) {
      const WK3D &a = mesh.vertices[t[0]], &b = mesh.vertices[t[1]], &c = mesh.vertices[t[2]];
      const WK3D nrm = iloczynWektorowy(b - a, c - a);
      const double l = std::sqrt(iloczynSkalarny(nrm, nrm));
      unsigned char rec[50];
      unsigned char* at = rec;
      for (const double n : {nrm.x, nrm.y, nrm.z}) putFloat(at, l > 0 ? n / l : 0.0);
      for (const WK3D* p : {&a, &b, &c})
        for (const double x : {p->x, p->y, p->z}) putFloat(at, x * scale);
      at[0] = 0;
      at[1] = 0;
      if (!file.Write(rec, sizeof rec)) break;
    }
  } else if (ext == ".obj") {
    file.Write(std::string("# torvisk rope mesh\n"));
    for (const WK3D& v : mesh.vertices)
      if (!appendText(file, "v %.9g %.9g %.9g\n", v.x * scale, v.y * scale, v.z * scale)) break;
    for (const auto& t : mesh.triangles)
      if (!appendText(file, "f %.0f %.0f %.0f\n", t[0] + 1.0, t[1] + 1.0, t[2] + 1.0)) break;
  } else {
    char head[256];
    const int n = std::snprintf(head, sizeof head,
                                "ply\nformat ascii 1.0\ncomment torvisk rope mesh\nelement vertex %zu\n"
                                "property float x\nproperty float y\nproperty float z\nelement face %zu\n"
                                "property list uchar int vertex_indices\nend_header\n",
                                mesh.vertices.size(), mesh.triangles.size());
    file.Write(head, static_cast<std::size_t>(n));
    for (const WK3D& v : mesh.vertices)
      if (!appendText(file, "%.9g %.9g %.9g\n", v.x * scale, v.y * scale, v.z * scale)) break;
    for (const auto& t : mesh.triangles)
      if (!appendText(file, "3 %.0f %.0f %.0f\n", t[0], t[1], t[2])) break;
  }
  return file.Commit(error);
}

}  // namespace torvisk
