// The "quality" average on the GPU against the read-back sum, the passes
// drawn a few at a time, and strand pieces left out of a tile: each must
// leave the picture byte for byte as it is.
// GoogleTest before the headers that bring X in, whose macros clash with it.
#include <gtest/gtest.h>

#include "mesh/sweep.h"
#include "model/helix.h"
#include "model/view_rotation.h"
#include "render/gl.h"
#include "render/lighting.h"
#include "render/mesh_pieces.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/quality_average.h"
#include "render/scene.h"


#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace torvisk;

namespace {

// Whatever a test sets, the next one starts with the automatic choice.
struct AveragingGuard {
  ~AveragingGuard() { SetQualityAveraging(QualityAveraging::Automatic); }
};

struct PictureCase {
  const char* name;
  int width, height, tile;
  double w;
  int density;
  bool grid;
  std::vector<std::pair<int, int>> turns;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

RgbImage render(const PictureCase& c, QualityAveraging how) {
  AveragingGuard keep;
  SetQualityAveraging(how);
  PictureRequest req;
  req.rope.w = c.w;
  req.width = c.width;
  req.height = c.height;
  req.rope.gridDensity = c.density;
  req.switches.quality = true;
  req.switches.viewGrid = c.grid;
  req.turns = c.turns;
  std::string error;
  auto ctx = OffscreenContext::CreateForTiles(c.width, c.height, c.tile, &error);
  EXPECT_TRUE(ctx) << error;
  if (!ctx) return {};
  return RenderPictureInTiles(*ctx, ResolvePicture(req));
}

class BothAverages : public ::testing::TestWithParam<PictureCase> {};

TEST_P(BothAverages, GiveTheSameBytes) {
  const PictureCase& c = GetParam();
  const RgbImage gpu = render(c, QualityAveraging::Automatic);
  const RgbImage readBack = render(c, QualityAveraging::ReadBackSum);
  ASSERT_EQ(gpu.rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3);
  ASSERT_EQ(gpu.rgb.size(), readBack.rgb.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < gpu.rgb.size(); ++i) differ += gpu.rgb[i] != readBack.rgb[i];
  EXPECT_EQ(differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BothAverages,
    ::testing::Values(PictureCase{"OnePixel", 1, 1, 2048, 0.5, 40, false, {}},
                      PictureCase{"Window", 249, 481, 2048, 0.707107, 40, false, {}},
                      PictureCase{"TurnedWide", 640, 200, 2048, 0.3, 12, false, {{40, -90}}},
                      PictureCase{"GridTurned", 249, 481, 2048, 0.9, 12, true, {{120, 35}}},
                      // Tiles of odd sizes, edges where the pieces are cut.
                      PictureCase{"Tiled", 301, 517, 100, 0.6, 40, false, {{-60, 200}}},
                      PictureCase{"TiledGrid", 257, 300, 64, 0.5, 20, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Offscreen {
  std::unique_ptr<OffscreenContext> ctx;
  HelixState s;
  double px = 0, py = 0;
  double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Offscreen(int W, int H, double w, int density) {
    std::string error;
    ctx = OffscreenContext::Create(W, H, &error);
    if (!ctx) return;
    ctx->MakeCurrent();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetupLighting();
    SetStartupOrientation(view);
    TurnViewMatrix(view, 30, -50);
    SetViewportAndProjection(W, H, -3, 3, -24, 9);
    px = 6.0 / W;
    py = 33.0 / H;
    s.w = w;
    ComputeHelixParameters(s);
    SetSamplingInputs(s, 40, density);
    SampleStrands(s);
  }
  std::vector<unsigned char> Read() const {
    std::vector<unsigned char> p(static_cast<std::size_t>(ctx->Width()) * ctx->Height() * 4);
    ctx->ReadRgba(ctx->Width(), ctx->Height(), p.data(), static_cast<std::size_t>(ctx->Width()) * 4);
    return p;
  }
};

// The window will draw a few passes between its events and show the
// running average; the finished frame is the one PaintBoxPaint draws.
TEST(QualityAccumulatorSteps, FewAtATimeEndAsTheWholeFrame) {
  for (const QualityAveraging how : {QualityAveraging::Automatic, QualityAveraging::ReadBackSum}) {
    SCOPED_TRACE(how == QualityAveraging::Automatic ? "gpu" : "read-back");
    AveragingGuard keep;
    SetQualityAveraging(how);
    const int W = 200, H = 300;
    Offscreen o(W, H, 0.6, 16);
    if (!o.ctx) GTEST_SKIP() << "no offscreen OpenGL";
    const SceneColorTable colors = DefaultSceneColors();
    SceneSwitches sw;
    sw.quality = true;
    SceneMeshes meshes;
    PaintBoxPaint(o.s, colors, sw, meshes, o.view, o.px, o.py, W, H, [] {});
    const auto whole = o.Read();

    QualityAccumulator q;
    q.Begin(W, H);
    EXPECT_EQ(q.UsesFloatBuffer(), how == QualityAveraging::Automatic);
    std::vector<std::pair<int, int>> order;
    std::vector<unsigned> sum(whole.size(), 0);
    const auto pass = [&](int i, int j) {
      order.emplace_back(i, j);
      glLoadMatrixd(o.view);
      glTranslatef(static_cast<float>(i * 0.2 * o.px), static_cast<float>(j * 0.2 * o.py), 0.0f);
      ScenaOpenGL(o.s, colors, sw, meshes);
    };
    // Steps of 1, 2, 3, ...: groups that straddle the GPU's batches of five.
    for (int step = 1; !q.Finished(); ++step) {
      const int before = q.PassesDone();
      EXPECT_EQ(q.DrawPasses(step, pass), std::min(before + step, QualityAccumulator::kPasses));
      q.Present();
      if (q.PassesDone() == 3) {
        // The running average of three: each pass alone, summed here.
        std::vector<unsigned> three(whole.size(), 0);
        for (int k = 0; k < 3; ++k) {
          pass(order[k].first, order[k].second);
          order.pop_back();
          const auto p = o.Read();
          for (std::size_t c = 0; c < p.size(); ++c) three[c] += p[c];
        }
        q.Present();
        const auto shown = o.Read();
        int worst = 0;
        for (std::size_t c = 0; c < shown.size(); ++c)
          worst = std::max(worst, std::abs(shown[c] - static_cast<int>((three[c] + 1) / 3)));
        EXPECT_LE(worst, 1);
      }
    }
    ASSERT_EQ(order.size(), 25u);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(order[k], std::make_pair(k / 5, k % 5));
    q.Present();
    EXPECT_EQ(o.Read(), whole);
    // Present again, and a pass beyond the 25: nothing changes.
    EXPECT_EQ(q.DrawPasses(4, pass), 25);
    q.Present();
    EXPECT_EQ(o.Read(), whole);
  }
}

// A tile's frame leaves out strand pieces outside it; what it shows is what
// drawing everything gives, for tiles on every side of the rope.
TEST(StrandPieces, LeftOutOnlyOutsideTheFrame) {
  const int W = 160, H = 120;  // the tile; the picture is 4 x 5 of them
  Offscreen o(W, H, 0.5, 40);
  if (!o.ctx) GTEST_SKIP() << "no offscreen OpenGL";
  const SceneColorTable colors = DefaultSceneColors();
  for (bool grid : {false, true}) {
    SceneSwitches sw;
    sw.viewGrid = grid;
    SceneMeshes meshes;
    for (int tx = 0; tx < 4; ++tx)
      for (int ty = 0; ty < 5; ++ty) {
        SCOPED_TRACE(testing::Message() << "grid " << grid << " tile " << tx << "," << ty);
        SetViewportAndProjection(4 * W, 5 * H, -3, 3, -24, 9);
        glViewport(-tx * W, -ty * H, 4 * W, 5 * H);
        glPolygonMode(GL_FRONT_AND_BACK, grid ? GL_LINE : GL_FILL);
        glLoadMatrixd(o.view);
        ScenaOpenGL(o.s, colors, sw, meshes);
        const auto all = o.Read();
        const WindowRect visible{W, H};
        ScenaOpenGL(o.s, colors, sw, meshes, &visible);
        EXPECT_EQ(o.Read(), all);
      }
  }
  glViewport(0, 0, W, H);
}

TEST(StrandPieces, CoverEveryPrimitiveAtEvenVertices) {
  const HelixState s = [] {
    HelixState h;
    h.w = 0.5;
    ComputeHelixParameters(h);
    SetSamplingInputs(h, 40, 7);
    SampleStrands(h);
    return h;
  }();
  for (const Mesh& mesh : {BuildSweepTube(s.Helix1Points.get(), 0, s.Helix1Count, 7, 0.5),
                           BuildSweepLine(s.Helix1Points.get(), 0, s.Helix1Count, 0.501)}) {
    const MeshPieces pieces = CutMesh(mesh, 5);
    ASSERT_EQ(pieces.pieces.size(), mesh.primitives.size());
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
      const MeshPrimitive& prim = mesh.primitives[p];
      const auto& list = pieces.pieces[p];
      const int n = static_cast<int>(prim.VertexCount());
      ASSERT_FALSE(list.empty());
      EXPECT_EQ(list.front().first, 0);
      EXPECT_EQ(list.back().first + list.back().count, n);
      const int overlap = prim.mode == PrimitiveKind::QuadStrip ? 2 : prim.mode == PrimitiveKind::LineStrip ? 1 : 0;
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (prim.mode == PrimitiveKind::QuadStrip) {
          EXPECT_EQ(list[k].first % 2, 0);
          EXPECT_EQ(list[k].count % 2, 0);
        }
        if (k > 0) {
          EXPECT_EQ(list[k - 1].first + list[k - 1].count - overlap, list[k].first);
        }
        for (int v = list[k].first; v < list[k].first + list[k].count; ++v)
          for (int c = 0; c < 3; ++c) {
            const float x = prim.vertices[3 * static_cast<std::size_t>(v) + static_cast<std::size_t>(c)];
            EXPECT_LE(list[k].lo[c], x);
            EXPECT_GE(list[k].hi[c], x);
          }
      }
    }
  }
}

}  // namespace

namespace {

// A plain frame drawn in slices of strand pieces, as the window will draw
// it between its events, ends as the frame drawn at once.
TEST(PlainFrameInSlices, EndsAsTheFrameDrawnAtOnce) {
  const int W = 180, H = 260;
  Offscreen o(W, H, 0.7, 24);
  if (!o.ctx) GTEST_SKIP() << "no offscreen OpenGL";
  const SceneColorTable colors = DefaultSceneColors();
  for (bool grid : {false, true}) {
    SceneSwitches sw;
    sw.viewGrid = grid;
    SceneMeshes meshes;
    PaintBoxPaint(o.s, colors, sw, meshes, o.view, o.px, o.py, W, H, [] {});
    const auto whole = o.Read();
    for (std::int64_t step : {1, 7, 50, 1000000}) {
      SCOPED_TRACE(testing::Message() << "grid " << grid << " step " << step);
      PlainFrameSlices frame(o.s, colors, sw, meshes, o.view, W, H);
      int slices = 0;
      while (!frame.DrawSlice(step)) ++slices;
      EXPECT_TRUE(frame.Finished());
      if (step == 1) {
        EXPECT_GT(slices, 100);  // really in pieces
      }
      EXPECT_EQ(o.Read(), whole);
    }
  }
}

}  // namespace
