#include "io/mesh_file.h"

#include "base/quoted.h"
#include "base/stop_request.h"
#include "io/file_output.h"
#include "mesh/vec3.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace torvisk {

namespace {

using Vec = Vec3;

std::string lowerExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  std::string e = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return e;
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

std::array<float, 3> scaled(const Vec& v, double scale) {
  return {static_cast<float>(v[0] * scale), static_cast<float>(v[1] * scale), static_cast<float>(v[2] * scale)};
}

}  // namespace

bool MeshKeepsItsShape(const TriangleMesh& mesh, double scale, std::string* error) {
  // Every file holds single-precision numbers (OBJ and PLY through their
  // readers): a triangle whose corners meet there has lost its shape.
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    if (i % (std::size_t{1} << 18) == 0) ThrowIfStopRequested();
    const auto& t = mesh.triangles[i];
    const auto a = scaled(mesh.vertices[t[0]], scale), b = scaled(mesh.vertices[t[1]], scale),
               c = scaled(mesh.vertices[t[2]], scale);
    const Vec da{double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const Vec db{double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const Vec n = cross(da, db);
    if (!(dot(n, n) > 0) || !std::isfinite(dot(n, n))) {
      if (error) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", scale);
        *error = std::string("--scale ") + buf +
                 " collapses the mesh: its triangles lose their area in the file's single-precision numbers";
      }
      return false;
    }
  }
  return true;
}

bool MeshFileExtensionKnown(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == "stl" || ext == "obj" || ext == "ply";
}

bool WriteMeshFile(const std::string& path, const TriangleMesh& mesh, double scale, std::string* error) {
  return WriteMeshFileAs(path, path, mesh, scale, error);
}

bool WriteMeshFileAs(const std::string& path, const std::string& formatName, const TriangleMesh& mesh, double scale,
                     std::string* error) {
  const std::string ext = lowerExtension(formatName);
  if (ext != "stl" && ext != "obj" && ext != "ply") {
    if (error) *error = "Cannot save " + Quoted(path) + ": the name must end in .stl, .obj or .ply";
    return false;
  }
  // Streamed: the file is never held whole in memory.
  OutputFile file;
  if (!file.Open(path, error)) return false;
  if (ext == "stl") {
    unsigned char head[84] = {};
    const char title[] = "torvisk rope mesh";
    std::memcpy(head, title, sizeof title - 1);
    const std::uint32_t n = static_cast<std::uint32_t>(mesh.triangles.size());
    for (int i = 0; i < 4; ++i) head[80 + i] = static_cast<unsigned char>(n >> (8 * i));
    file.Write(head, sizeof head);
    for (const auto& t : mesh.triangles) {
      const Vec &a = mesh.vertices[t[0]], &b = mesh.vertices[t[1]], &c = mesh.vertices[t[2]];
      Vec nrm = cross(sub(b, a), sub(c, a));
      const double l = std::sqrt(dot(nrm, nrm));
      unsigned char rec[50];
      unsigned char* at = rec;
      for (int i = 0; i < 3; ++i) putFloat(at, l > 0 ? nrm[i] / l : 0.0);
      for (const Vec* p : {&a, &b, &c})
        for (int i = 0; i < 3; ++i) putFloat(at, (*p)[i] * scale);
      at[0] = 0;
      at[1] = 0;
      if (!file.Write(rec, sizeof rec)) break;
    }
  } else if (ext == "obj") {
    file.Write(std::string("# torvisk rope mesh\n"));
    for (const Vec& v : mesh.vertices)
      if (!appendText(file, "v %.9g %.9g %.9g\n", v[0] * scale, v[1] * scale, v[2] * scale)) break;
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
    for (const Vec& v : mesh.vertices)
      if (!appendText(file, "%.9g %.9g %.9g\n", v[0] * scale, v[1] * scale, v[2] * scale)) break;
    for (const auto& t : mesh.triangles)
      if (!appendText(file, "3 %.0f %.0f %.0f\n", t[0], t[1], t[2])) break;
  }
  return file.Commit(error);
}

}  // namespace torvisk
