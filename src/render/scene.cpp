#include "render/scene.h"

#include "base/constants.h"
#include "mesh/scene_props.h"
#include "base/stop_request.h"
#include "mesh/sweep.h"
#include "render/draw_mesh.h"
#include "render/gl.h"
#include "render/mesh_pieces.h"
#include "render/offscreen.h"
#include "render/quality_average.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace torvisk {

namespace {

struct MeshKey {
  std::uint64_t version = 0;
  std::int32_t grid = 0;
  double r1 = 0, r2 = 0;
  // Per strand: its points and their count; as many as there are strands.
  std::vector<const WK3D*> points;
  std::vector<std::int32_t> counts;
  bool operator==(const MeshKey&) const = default;
};

}  // namespace

struct SceneMeshes::Impl {
  std::optional<MeshKey> key;
  // One tube and one line per strand, built on first use after a change of
  // the points, so that a hidden strand costs nothing and a failed sweep is
  // retried rather than cached.
  std::vector<std::optional<Mesh>> tubes, lines;
  // Their pieces, cut when first drawn into part of the picture only.
  std::vector<std::optional<MeshPieces>> tubePieces, linePieces;

  // The props' meshes as the window draws them: the discs lit by the wall
  // before them.
  std::optional<PropMeshes> props;
  // The core strand's, for the core it was built for.
  std::optional<Mesh> core;
  CoreLayout coreFor;
  std::int32_t coreSides = 0;

  // The "quality" average, with its buffers kept from frame to frame.
  QualityAccumulator quality;

  void Track(const HelixState& s) {
    MeshKey k{s.PointsVersion, s.GridDensity, s.R1, s.R2, {}, {}};
    const int n = SampledStrandCount(s);
    for (int i = 0; i < n; ++i) {
      const SampledStrand st = StrandAt(s, i);
      k.points.push_back(st.points);
      k.counts.push_back(st.count);
    }
    if (key && *key == k) return;
    key = std::move(k);
    ResetStrands();
    const std::size_t count = static_cast<std::size_t>(n);
    tubes.resize(count);
    lines.resize(count);
    tubePieces.resize(count);
    linePieces.resize(count);
  }

  void ResetStrands() {
    tubes.clear();
    lines.clear();
    tubePieces.clear();
    linePieces.clear();
  }

  void BuildProps() {
    if (!props) props = BuildPropMeshes(false);
  }

  // The core's mesh for s, or null for a rope without one.
  const Mesh* Core(const HelixState& s) {
    const std::optional<CoreLayout> layout = LayOutCore(s);
    if (!layout) return nullptr;
    if (!core || coreSides != s.GridDensity || coreFor.radius != layout->radius || coreFor.zFrom != layout->zFrom ||
        coreFor.zTo != layout->zTo) {
      core = BuildCoreMesh(*layout, s.GridDensity);
      coreFor = *layout;
      coreSides = s.GridDensity;
    }
    return &*core;
  }
};

SceneMeshes::SceneMeshes() : impl(std::make_unique<Impl>()) {}
SceneMeshes::~SceneMeshes() = default;

QualityAccumulator& SceneMeshes::Quality() { return impl->quality; }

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
  if (R != 0.0) return BuildSweepTube(P, 0, N, grid, SceneShapes::kTubeRadius);
  return BuildCylinder(P[0].z, P[N - 1].z, grid, SceneShapes::kTubeRadius);
}

void translate(const WK3D& at) {
  glTranslatef(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z));
}

void handle(const PropMeshes& m, const WK3D& at, const Mesh& rod) {
  MatrixGuard g;
  translate(at);
  DrawMesh(m.sphere);
  DrawMesh(rod);
}

// The hide switch "helix 2" takes away the strands in the "helix 1" colour:
// for two strands the one of Helix1Points, for more every second one.
bool strandHidden(const SceneSwitches& sw, int k) { return sw.hideHelix2 && k % 2 == 0; }

constexpr std::int64_t kAllPieces = INT64_MAX;

// The strand meshes' pieces [from, to) of the frame, counted on from *at
// over the meshes in drawing order; *at ends past this mesh's pieces. The
// whole mesh goes as DrawMesh draws it when the frame is drawn at once and
// everywhere.
void drawStrandMesh(const Mesh& mesh, std::optional<MeshPieces>& pieces, const WindowRect* visible,
                    std::int64_t from, std::int64_t to, std::int64_t& at) {
  if (!visible && from == 0 && to == kAllPieces) return DrawMesh(mesh);
  if (!pieces) pieces = CutMesh(mesh);
  const std::int64_t count = PieceCount(*pieces), first = at;
  at += count;
  if (from >= first + count) return ApplyMeshState(mesh);
  if (to <= first) return;
  DrawMeshPieces(mesh, *pieces, visible, std::max<std::int64_t>(from - first, 0),
                 std::min<std::int64_t>(to - first, count));
}

// The strand meshes of a frame in drawing order, built on first use: each
// tube, then each line, of the strands not hidden. visit(slot, mesh, pieces)
// sets colour slot slot first (none for -1) and draws mesh (none for null):
// strands alternate between the "helix 1" and "helix 2" colours, a hidden
// strand's slot is set all the same, and the black of the lines once
// before them, as the frame has always done.
template <class Visit>
void forEachStrandMesh(const HelixState& s, const SceneSwitches& sw, SceneMeshes::Impl& m,
                       const std::vector<SampledStrand>& P, Visit visit) {
  const int n = static_cast<int>(P.size());
  for (int k = 0; k < n; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const SampledStrand& st = P[i];
    const double r = k == 1 ? s.R2 : s.R1;
    const int slot = k % 2 == 0 ? 1 : 2;
    if (strandHidden(sw, k)) {
      visit(slot, nullptr, nullptr);
      continue;
    }
    visit(slot, &cached(m.tubes[i], [&] { return strandMesh(st.points, st.count, r, s.GridDensity); }),
          &m.tubePieces[i]);
  }
  visit(6, nullptr, nullptr);
  if (sw.hideLine) return;
  for (int k = 0; k < n; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const SampledStrand& st = P[i];
    if (!strandHidden(sw, k))
      visit(-1, &cached(m.lines[i], [&] { return BuildSweepLine(st.points, 0, st.count, SceneShapes::kLineRadius); }),
            &m.linePieces[i]);
  }
}

// The sampled strands of s; false when one has no points (nothing is drawn).
bool strandsOf(const HelixState& s, std::vector<SampledStrand>& P) {
  const int n = SampledStrandCount(s);
  P.assign(static_cast<std::size_t>(n), SampledStrand{});
  for (int k = 0; k < n; ++k) {
    P[static_cast<std::size_t>(k)] = StrandAt(s, k);
    if (!P[static_cast<std::size_t>(k)].points || P[static_cast<std::size_t>(k)].count < 1) return false;
  }
  return true;
}

// The frame's strand pieces [from, to) (the clear with the first, the
// props with the last); returns the number of strand pieces of the frame.
std::int64_t drawSceneSlice(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw,
                            SceneMeshes& meshes, const WindowRect* visible, std::int64_t from, std::int64_t to,
                            bool clearFirst = true) {
  SceneMeshes::Impl& m = *meshes.impl;
  MatrixGuard outer;
  if (from == 0 && clearFirst) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  std::vector<SampledStrand> P;
  if (!strandsOf(s, P)) return 0;
  m.Track(s);
  m.BuildProps();

  std::int64_t at = 0;
  forEachStrandMesh(s, sw, m, P, [&](int slot, const Mesh* mesh, std::optional<MeshPieces>* pieces) {
    if (slot >= 0) setSlot(colors, slot);
    if (mesh) drawStrandMesh(*mesh, *pieces, visible, from, to, at);
  });
  // A frame drawn at once counts no pieces.
  const std::int64_t total = to == kAllPieces ? 0 : at;
  if (to < at) return total;

  // The props, each where the layout puts it, drawn with the transforms
  // the window has always used.
  const std::optional<PropLayout> layout = LayOutProps(s);
  if (!layout) return total;
  const PropMeshes& pm = *m.props;
  const PropsShown shown = ShownProps(sw);
  // The core strand, in its own colour, before the props (whose first,
  // the handles, set their colour and carry their normals).
  if (!sw.hideCore)
    if (const Mesh* core = m.Core(s)) {
      setSlot(colors, kCoreColorSlot);
      DrawMesh(*core);
    }
  setSlot(colors, 3);
  if (shown.startHandles)
    for (const WK3D& p : layout->starts) handle(pm, p, pm.rodDown);
  if (shown.endHandles)
    for (const WK3D& p : layout->ends) handle(pm, p, pm.rodUp);
  setSlot(colors, 0);
  if (shown.box) {
    MatrixGuard g;
    translate(layout->boxCentre);
    DrawMesh(pm.box);
  }
  if (shown.cylinder) {
    setSlot(colors, 4);
    MatrixGuard g;
    translate(layout->cylinderBase);
    DrawMesh(pm.cylinderWall);
    DrawMesh(pm.cylinderBottom);
    DrawMesh(pm.cylinderTop);
  }
  if (shown.arrow) {
    MatrixGuard g;
    const double phi = layout->arrowTurn * 180.0 / kPi;
    setSlot(colors, 5);
    translate(layout->arrowBase);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(phi), 0.0f, 1.0f, 0.0f);
    DrawMesh(pm.shaft);
    DrawMesh(pm.headBase);
    DrawMesh(pm.headCone);
  }
  glFlush();
  return total;
}

}  // namespace

void ScenaOpenGL(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes) {
  drawSceneSlice(s, colors, sw, meshes, nullptr, 0, kAllPieces);
}

void ScenaOpenGL(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes,
                 const WindowRect* visible) {
  drawSceneSlice(s, colors, sw, meshes, visible, 0, kAllPieces);
}

PlainFrameSlices::PlainFrameSlices(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw,
                                   SceneMeshes& meshes, const double* viewMatrix, int viewportWidth,
                                   int viewportHeight)
    : s_(s), colors_(colors), sw_(sw), meshes_(meshes), visible_{viewportWidth, viewportHeight} {
  std::copy(viewMatrix, viewMatrix + 16, viewMatrix_);
}

PlainFrameSlices::PlainFrameSlices(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw,
                                   SceneMeshes& meshes, const double* viewMatrix, int viewportWidth,
                                   int viewportHeight, float shiftX, float shiftY)
    : PlainFrameSlices(s, colors, sw, meshes, viewMatrix, viewportWidth, viewportHeight) {
  shifted_ = true;
  shiftX_ = shiftX;
  shiftY_ = shiftY;
}

void BuildFrameMeshes(const HelixState& s, const SceneSwitches& sw, SceneMeshes& meshes) {
  SceneMeshes::Impl& m = *meshes.impl;
  std::vector<SampledStrand> P;
  if (!strandsOf(s, P)) return;
  m.Track(s);
  m.BuildProps();
  forEachStrandMesh(s, sw, m, P, [&](int, const Mesh* mesh, std::optional<MeshPieces>* pieces) {
    if (mesh && !*pieces) *pieces = CutMesh(*mesh);
  });
}

std::vector<unsigned char> FramePieceVisibility(const HelixState& s, const SceneSwitches& sw, SceneMeshes& meshes,
                                                const double* viewMatrix, const WindowRect& visible) {
  std::vector<unsigned char> out;
  SceneMeshes::Impl& m = *meshes.impl;
  std::vector<SampledStrand> P;
  if (!strandsOf(s, P)) return out;
  m.Track(s);
  glLoadMatrixd(viewMatrix);
  forEachStrandMesh(s, sw, m, P, [&](int, const Mesh* mesh, std::optional<MeshPieces>* pieces) {
    if (!mesh) return;
    if (!*pieces) *pieces = CutMesh(*mesh);
    AppendPieceVisibility(*mesh, **pieces, visible, out);
  });
  return out;
}

std::int64_t DrawFramePieces(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw,
                             SceneMeshes& meshes, const double* viewMatrix, bool shifted, float shiftX, float shiftY,
                             const WindowRect& visible, std::int64_t from, std::int64_t to, bool afterFrame) {
  glPolygonMode(GL_FRONT_AND_BACK, sw.viewGrid ? GL_LINE : GL_FILL);
  glLoadMatrixd(viewMatrix);
  if (afterFrame) {
    // A whole frame with nothing written: its pieces leave their state
    // without being drawn, the few props are drawn unseen.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    drawSceneSlice(s, colors, sw, meshes, &visible, kAllPieces - 1, kAllPieces - 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
  }
  if (shifted) glTranslatef(shiftX, shiftY, 0.0f);
  // The range that starts the frame must not clear what the caller cleared
  // for it, nor anything else: it is drawn from its first piece on.
  return drawSceneSlice(s, colors, sw, meshes, &visible, from, to, false);
}

void QualityPassShift(int i, int j, double pixelX, double pixelY, float* shiftX, float* shiftY) {
  const double step = 1.0 / QualityAccumulator::kGrid;
  *shiftX = static_cast<float>(i * step * pixelX);
  *shiftY = static_cast<float>(j * step * pixelY);
}

bool PlainFrameSlices::DrawSlice(std::int64_t pieces) {
  if (finished_) return true;
  const std::int64_t to = next_ + std::max<std::int64_t>(pieces, 1);
  glPolygonMode(GL_FRONT_AND_BACK, sw_.viewGrid ? GL_LINE : GL_FILL);
  glLoadMatrixd(viewMatrix_);
  if (shifted_) glTranslatef(shiftX_, shiftY_, 0.0f);
  const std::int64_t total = drawSceneSlice(s_, colors_, sw_, meshes_, &visible_, next_, to);
  next_ = to;
  finished_ = next_ >= total;
  return finished_;
}

void PaintBoxPaint(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes,
                   const double* viewMatrix, double pixelX, double pixelY, int viewportWidth, int viewportHeight,
                   const std::function<void()>& present) {
  glPolygonMode(GL_FRONT_AND_BACK, sw.viewGrid ? GL_LINE : GL_FILL);
  glLoadMatrixd(viewMatrix);
  const WindowRect visible{viewportWidth, viewportHeight};
  if (sw.quality) {
    QualityAccumulator& q = meshes.impl->quality;
    q.Begin(viewportWidth, viewportHeight);
    q.DrawPasses(QualityAccumulator::kPasses, [&](int i, int j) {
      ThrowIfStopRequested();  // a stop asked for by a signal, between passes
      ThrowIfNoRoomToDraw();
      MatrixGuard g;
      float x = 0, y = 0;
      QualityPassShift(i, j, pixelX, pixelY, &x, &y);
      glTranslatef(x, y, 0.0f);
      ScenaOpenGL(s, colors, sw, meshes, &visible);
    });
    q.Present();
  } else {
    ScenaOpenGL(s, colors, sw, meshes, &visible);
  }
  if (present) present();
}

void FinishDrawing() { glFinish(); }

void SetViewportAndProjection(int width, int height, double xmin, double xmax, double ymin, double ymax) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(xmin, xmax, ymin, ymax, 100.0, -100.0);
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace torvisk
