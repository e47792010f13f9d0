#include "io/mesh_file.h"

#include "io/image_file.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::string lowerExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  std::string e = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return e;
}

void putFloat(std::vector<unsigned char>& out, double v) {
  const float f = static_cast<float>(v);
  unsigned char b[4];
  std::memcpy(b, &f, 4);
  out.insert(out.end(), b, b + 4);
}

void appendText(std::string& out, const char* fmt, double a, double b, double c) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  out += buf;
}

}  // namespace

bool WriteMeshFile(const std::string& path, const TriangleMesh& mesh, double scale, std::string* error) {
  const std::string ext = lowerExtension(path);
  std::vector<unsigned char> out;
  if (ext == "stl") {
    out.resize(80, 0);
    const char header[] = "torvisk rope mesh";
    std::memcpy(out.data(), header, sizeof header - 1);
    const std::uint32_t n = static_cast<std::uint32_t>(mesh.triangles.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(n >> (8 * i)));
    out.reserve(out.size() + mesh.triangles.size() * 50);
    for (const auto& t : mesh.triangles) {
      const Vec &a = mesh.vertices[t[0]], &b = mesh.vertices[t[1]], &c = mesh.vertices[t[2]];
      Vec nrm = cross(sub(b, a), sub(c, a));
      const double l = std::sqrt(dot(nrm, nrm));
      for (int i = 0; i < 3; ++i) putFloat(out, l > 0 ? nrm[i] / l : 0.0);
      for (const Vec* p : {&a, &b, &c})
        for (int i = 0; i < 3; ++i) putFloat(out, (*p)[i] * scale);
      out.push_back(0);
      out.push_back(0);
    }
  } else if (ext == "obj") {
    std::string text = "# torvisk rope mesh\n";
    for (const Vec& v : mesh.vertices) appendText(text, "v %.9g %.9g %.9g\n", v[0] * scale, v[1] * scale, v[2] * scale);
    for (const auto& t : mesh.triangles) appendText(text, "f %.0f %.0f %.0f\n", t[0] + 1.0, t[1] + 1.0, t[2] + 1.0);
    out.assign(text.begin(), text.end());
  } else if (ext == "ply") {
    char head[256];
    const int n = std::snprintf(head, sizeof head,
                                "ply\nformat ascii 1.0\ncomment torvisk rope mesh\nelement vertex %zu\n"
                                "property float x\nproperty float y\nproperty float z\nelement face %zu\n"
                                "property list uchar int vertex_indices\nend_header\n",
                                mesh.vertices.size(), mesh.triangles.size());
    std::string text(head, static_cast<std::size_t>(n));
    for (const Vec& v : mesh.vertices) appendText(text, "%.9g %.9g %.9g\n", v[0] * scale, v[1] * scale, v[2] * scale);
    for (const auto& t : mesh.triangles) appendText(text, "3 %.0f %.0f %.0f\n", t[0], t[1], t[2]);
    out.assign(text.begin(), text.end());
  } else {
    if (error) *error = "Cannot save \"" + path + "\": the name must end in .stl, .obj or .ply";
    return false;
  }
  return ReplaceFileWith(path, out, error);
}
