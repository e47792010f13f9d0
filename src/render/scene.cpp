#include "render/scene.h"

#include "mesh/solids.h"
#include "io/file_output.h"
#include "mesh/sweep.h"
#include "model/view_rotation.h"
#include "render/draw_mesh.h"
#include "render/gl.h"

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// A triangle fan of a disc (or cone) of radius r round the z axis at height
// z: centre (0, 0, zCentre) first, then k = 0..n rim points. No normals: it
// is lit by the normal the wall before it left current.
Mesh buildFan(double zCentre, double r, int n, double z) {
  Mesh mesh;
  MeshPrimitive fan;
  fan.mode = PrimitiveKind::TriangleFan;
  auto put = [&](double x, double y, double zz) {
    fan.vertices.push_back(static_cast<float>(x));
    fan.vertices.push_back(static_cast<float>(y));
    fan.vertices.push_back(static_cast<float>(zz));
  };
  put(0.0, 0.0, zCentre);
  for (int k = 0; k <= n; ++k) {
    const double a = 2.0 * kPi * k / n;
    put(r * std::cos(a), r * std::sin(a), z);
  }
  mesh.primitives.push_back(std::move(fan));
  return mesh;
}

struct MeshKey {
  std::uint64_t version = 0;
  std::int32_t n1 = 0, n2 = 0, grid = 0;
  double r1 = 0, r2 = 0;
  const WK3D* p1 = nullptr;
  const WK3D* p2 = nullptr;
  bool operator==(const MeshKey&) const = default;
};

}  // namespace

struct SceneMeshes::Impl {
  std::optional<MeshKey> key;
  // Built on first use after a change of the points, so that a hidden
  // strand costs nothing and a failed sweep is retried rather than cached.
  std::optional<Mesh> strand1, strand2, line1, line2;

  bool propsBuilt = false;
  Mesh sphere, box, rodDown, rodUp, cylinderWall, cylinderBottom, cylinderTop, shaft, headBase, headCone;

  // Sums of the "quality" passes and the pass being read.
  std::vector<std::uint16_t> sum;
  std::vector<unsigned char> pixels;

  void Track(const HelixState& s) {
    const MeshKey k{s.PointsVersion,     s.Helix1Count,        s.Helix2Count, s.GridDensity, s.R1, s.R2,
                    s.Helix1Points.get(), s.Helix2Points.get()};
    if (key && *key == k) return;
    key = k;
    strand1.reset();
    strand2.reset();
    line1.reset();
    line2.reset();
  }

  void BuildProps() {
    if (propsBuilt) return;
    sphere = BuildSolidSphere(0.5);
    box = BuildSolidBox(6.0, 6.0, 1.0);
    rodDown = BuildCylinder(0.0, -1.0, 10, 0.1);
    rodUp = BuildCylinder(0.0, 1.0, 10, 0.1);
    cylinderWall = BuildCylinder(0.0, 1.0, 40, 1.2);
    cylinderBottom = buildFan(0.0, 1.2, 40, 0.0);
    cylinderTop = buildFan(1.0, 1.2, 40, 1.0);
    shaft = BuildCylinder(1.0, 3.4, 20, 0.2);
    headBase = buildFan(3.4, 0.4, 20, 3.4);
    headCone = buildFan(4.4, 0.4, 20, 3.4);
    propsBuilt = true;
  }
};

SceneMeshes::SceneMeshes() : impl(std::make_unique<Impl>()) {}
SceneMeshes::~SceneMeshes() = default;

void SceneMeshes::Invalidate() {
  impl->key.reset();
  impl->strand1.reset();
  impl->strand2.reset();
  impl->line1.reset();
  impl->line2.reset();
}

namespace {

template <class Build>
const Mesh& cached(std::optional<Mesh>& slot, Build build) {
  if (!slot) slot = build();
  return *slot;
}

void setSlot(const SceneColorTable& colors, int i) {
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colors.slot[i]);
}

// Keeps the model-view push balanced when a sweep raises.
struct MatrixGuard {
  MatrixGuard() { glPushMatrix(); }
  ~MatrixGuard() { glPopMatrix(); }
  MatrixGuard(const MatrixGuard&) = delete;
  MatrixGuard& operator=(const MatrixGuard&) = delete;
};

Mesh strandMesh(const WK3D* P, std::int32_t N, double R, std::int32_t grid) {
  if (R != 0.0) return BuildSweepTube(P, 0, N, grid, 0.5);
  return BuildCylinder(P[0].z, P[N - 1].z, grid, 0.5);
}

void handle(const SceneMeshes::Impl& m, const WK3D& at, const Mesh& rod) {
  MatrixGuard g;
  glTranslatef(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
  DrawMesh(m.sphere);
  DrawMesh(rod);
}

}  // namespace

void ScenaOpenGL(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes) {
  SceneMeshes::Impl& m = *meshes.impl;
  MatrixGuard outer;
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const WK3D* P1 = s.Helix1Points.get();
  const WK3D* P2 = s.Helix2Points.get();
  const std::int32_t N1 = s.Helix1Count;
  const std::int32_t N2 = s.Helix2Count;
  if (!P1 || !P2 || N1 < 1 || N2 < 1) return;
  m.Track(s);
  m.BuildProps();

  setSlot(colors, 1);
  if (!sw.hideHelix2) DrawMesh(cached(m.strand1, [&] { return strandMesh(P1, N1, s.R1, s.GridDensity); }));
  setSlot(colors, 2);
  DrawMesh(cached(m.strand2, [&] { return strandMesh(P2, N2, s.R2, s.GridDensity); }));

  setSlot(colors, 6);
  if (!sw.hideLine) {
    if (!sw.hideHelix2) DrawMesh(cached(m.line1, [&] { return BuildSweepLine(P1, 0, N1, 0.501); }));
    DrawMesh(cached(m.line2, [&] { return BuildSweepLine(P2, 0, N2, 0.501); }));
  }

  setSlot(colors, 3);
  handle(m, P1[0], m.rodDown);
  handle(m, P2[0], m.rodDown);
  if (!sw.hideTip) {
    handle(m, P1[N1 - 1], m.rodUp);
    handle(m, P2[N2 - 1], m.rodUp);
  }

  const WK3D S = 0.5 * (P1[0] + P2[0]);
  const WK3D E = 0.5 * (P1[N1 - 1] + P2[N2 - 1]);
  setSlot(colors, 0);
  {
    MatrixGuard g;
    glTranslatef(static_cast<float>(S.x), static_cast<float>(S.y), static_cast<float>(S.z - 1.5));
    DrawMesh(m.box);
  }

  if (!sw.hideTip) {
    setSlot(colors, 4);
    {
      MatrixGuard g;
      glTranslatef(static_cast<float>(E.x), static_cast<float>(E.y), static_cast<float>(E.z + 1.0));
      DrawMesh(m.cylinderWall);
      DrawMesh(m.cylinderBottom);
      DrawMesh(m.cylinderTop);
    }
    {
      MatrixGuard g;
      const double phi = std::atan2(P1[N1 - 1].y, P1[N1 - 1].x) * 180.0 / kPi;
      setSlot(colors, 5);
      glTranslatef(static_cast<float>(E.x), static_cast<float>(E.y), static_cast<float>(E.z + 1.5));
      glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
      glRotatef(static_cast<float>(phi), 0.0f, 1.0f, 0.0f);
      DrawMesh(m.shaft);
      DrawMesh(m.headBase);
      DrawMesh(m.headCone);
    }
  }
  glFlush();
}

namespace {

// The platform's accumulation buffer is not trusted (gamma-distorted on some
// drivers, absent on EGL): the passes are summed here exactly.
void accumulate(SceneMeshes::Impl& m, int w, int h, bool load) {
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  m.pixels.resize(n);
  // Read what was just drawn, whatever buffer a picture export left selected.
  GLint drawBuffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glReadBuffer(static_cast<GLenum>(drawBuffer));
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m.pixels.data());
  glPopClientAttrib();
  glPopAttrib();
  if (load) {
    m.sum.assign(m.pixels.begin(), m.pixels.end());
  } else {
    for (std::size_t i = 0; i < n; ++i) m.sum[i] = static_cast<std::uint16_t>(m.sum[i] + m.pixels[i]);
  }
}

// Writes the rounded average of the passes into the colour buffer.
void returnAverage(SceneMeshes::Impl& m, int w, int h, int passes) {
  const std::size_t n = m.sum.size();
  m.pixels.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    m.pixels[i] = static_cast<unsigned char>((2u * m.sum[i] + static_cast<unsigned>(passes)) /
                                             (2u * static_cast<unsigned>(passes)));
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_FOG,
                     GL_TEXTURE_1D, GL_TEXTURE_2D, GL_COLOR_LOGIC_OP, GL_DITHER})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPixelZoom(1.0f, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Window coordinates directly: no matrix or viewport has to be touched.
  glWindowPos2i(0, 0);
  glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, m.pixels.data());
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace

void PaintBoxPaint(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes,
                   double pixelX, double pixelY, int viewportWidth, int viewportHeight,
                   const std::function<void()>& present) {
  glPolygonMode(GL_FRONT_AND_BACK, sw.viewGrid ? GL_LINE : GL_FILL);
  glLoadMatrixd(RotateView(0, 0));
  if (sw.quality) {
    constexpr int n = 5;
    const double step = 1.0 / n;
    const int w = viewportWidth < 1 ? 1 : viewportWidth;
    const int h = viewportHeight < 1 ? 1 : viewportHeight;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        ThrowIfStopRequested();  // a stop asked for by a signal, between passes
        MatrixGuard g;
        glTranslatef(static_cast<float>(i * step * pixelX), static_cast<float>(j * step * pixelY), 0.0f);
        ScenaOpenGL(s, colors, sw, meshes);
        accumulate(*meshes.impl, w, h, i == 0 && j == 0);
      }
    }
    returnAverage(*meshes.impl, w, h, n * n);
  } else {
    ScenaOpenGL(s, colors, sw, meshes);
  }
  if (present) present();
}

void SetViewportAndProjection(int width, int height, double xmin, double xmax, double ymin, double ymax) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(xmin, xmax, ymin, ymax, 100.0, -100.0);
  glMatrixMode(GL_MODELVIEW);
}
