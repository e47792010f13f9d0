// Pictures of the scene read back from the offscreen context.
// GoogleTest first: the GL header brings Xlib, whose macros (None) would
// break it.
#include <gtest/gtest.h>

#include "geometry/wk3d.h"
#include "io/image_file.h"
#include "model/helix.h"
#include "model/strands.h"
#include "model/view_framing.h"
#include "model/view_rotation.h"
#include "render/gl.h"
#include "render/lighting.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/scene.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

constexpr int kW = 249;
constexpr int kH = 481;

// Pure, far-apart hues, so that shading changes only the brightness.
enum Hue { kRed, kGreen, kBlue, kYellow, kMagenta, kCyan, kWhite, kDark, kOther, kHueCount };

SceneColorTable testColors() {
  SceneColorTable t = DefaultSceneColors();
  const float c[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  for (int i = 0; i < 6; ++i) std::memcpy(t.slot[i], c[i], sizeof c[i]);
  return t;
}

Hue classify(const unsigned char* p) {
  const int r = p[0], g = p[1], b = p[2];
  if (r == 255 && g == 255 && b == 255) return kWhite;
  const int mx = std::max(r, std::max(g, b));
  if (mx < 40) return kDark;
  const int mn = std::min(r, std::min(g, b));
  if (mn > 0.6 * mx) return kOther;  // greys and highlights
  const bool R = r > mx / 2, G = g > mx / 2, B = b > mx / 2;
  if (R && !G && !B) return kRed;
  if (G && !R && !B) return kGreen;
  if (B && !R && !G) return kBlue;
  if (R && G && !B) return kYellow;
  if (R && B && !G) return kMagenta;
  if (G && B && !R) return kCyan;
  return kOther;
}

struct Census {
  std::array<long, kHueCount> count{};
  std::array<double, kHueCount> meanRow{};
};

Census census(const RgbImage& img) {
  Census c;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Hue h = classify(&img.rgb[3 * (static_cast<std::size_t>(y) * img.width + x)]);
      ++c.count[h];
      c.meanRow[h] += y;
    }
  for (int h = 0; h < kHueCount; ++h)
    if (c.count[h]) c.meanRow[h] /= static_cast<double>(c.count[h]);
  return c;
}

class ScenePictures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ctx_ = OffscreenContext::Create(kW, kH, &error).release();
    if (!ctx_) reason_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete ctx_;
    ctx_ = nullptr;
  }
  void SetUp() override {
    if (!ctx_) GTEST_SKIP() << "no offscreen OpenGL: " << *reason_;
  }

  static PictureRequest request() {
    PictureRequest r;
    r.colors = testColors();
    return r;
  }
  // The window's set-up of a frame, for pictures drawn without RenderPicture.
  static void prepare() {
    ctx_->MakeCurrent();
    if (!ctx_->lightingSet) {
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      SetupLighting();
      ctx_->lightingSet = true;
    }
    SetViewportAndProjection(kW, kH, -3, 3, -24, 9);
  }
  // The start-up orientation, as the window first shows the rope.
  static const double* startView() {
    static double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetStartupOrientation(m);
    return m;
  }
  static HelixState helixFor(double w, int strands = 2) {
    RopeInputs r;
    r.w = w;
    r.strandCount = strands;
    return MakeRope(r);
  }

  static inline OffscreenContext* ctx_ = nullptr;
  static inline std::string* reason_ = nullptr;
};

TEST_F(ScenePictures, WhiteBeforeTheFirstApply) {
  prepare();
  HelixState empty;
  for (bool quality : {false, true}) {
    SceneMeshes meshes;
    SceneSwitches sw;
    sw.quality = quality;
    int presented = 0;
    PaintBoxPaint(empty, testColors(), sw, meshes, startView(), 6.0 / kW, 33.0 / kH, kW, kH, [&] { ++presented; });
    EXPECT_EQ(presented, 1);
    const Census c = census(ctx_->ReadPixels());
    EXPECT_EQ(c.count[kWhite], static_cast<long>(kW) * kH) << "quality " << quality;
  }
}

TEST_F(ScenePictures, EveryElementInItsHueBoxOnTopCylinderAtTheBottom) {
  const Census c = census(RenderPicture(*ctx_, ResolvePicture(request())));
  for (Hue h : {kRed, kGreen, kBlue, kYellow, kMagenta, kCyan}) EXPECT_GT(c.count[h], 40) << "hue " << h;
  EXPECT_GT(c.count[kDark], 40);  // the lines
  // Box (slot 0) at the top, the strands below it, the cylinder (slot 4) at the bottom.
  EXPECT_LT(c.meanRow[kRed], c.meanRow[kGreen]);
  EXPECT_LT(c.meanRow[kGreen], c.meanRow[kMagenta]);
  EXPECT_LT(c.meanRow[kRed], 0.3 * kH);
  EXPECT_GT(c.meanRow[kMagenta], 0.6 * kH);
}

struct HideCase {
  const char* name;
  bool helix2, tip, line;
  std::array<bool, kHueCount> gone;  // hues that must vanish
};

class HideSwitches : public ScenePictures, public testing::WithParamInterface<HideCase> {};

TEST_P(HideSwitches, RemoveExactlyTheirElements) {
  const HideCase& hc = GetParam();
  const Census full = census(RenderPicture(*ctx_, ResolvePicture(request())));
  PictureRequest r = request();
  r.switches.hideHelix2 = hc.helix2;
  r.switches.hideTip = hc.tip;
  r.switches.hideLine = hc.line;
  const Census hidden = census(RenderPicture(*ctx_, ResolvePicture(r)));
  for (Hue h : {kRed, kGreen, kBlue, kYellow, kMagenta, kCyan}) {
    if (hc.gone[h])
      EXPECT_EQ(hidden.count[h], 0) << "hue " << h;
    else
      EXPECT_GT(hidden.count[h], 40) << "hue " << h;
  }
  // Nothing lies in front of the box from this side: it never changes.
  EXPECT_EQ(hidden.count[kRed], full.count[kRed]);
  if (hc.tip) {
    EXPECT_LT(hidden.count[kYellow], full.count[kYellow]);  // the end handles go, the start ones stay
  }
  if (hc.line) {
    EXPECT_LT(hidden.count[kDark], full.count[kDark] / 4);
  }
}

constexpr std::array<bool, kHueCount> gone(std::initializer_list<Hue> hues) {
  std::array<bool, kHueCount> a{};
  for (Hue h : hues) a[h] = true;
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HideSwitches,
    testing::Values(HideCase{"Helix2", true, false, false, gone({kGreen})},
                    HideCase{"Tip", false, true, false, gone({kMagenta, kCyan})},
                    HideCase{"Line", false, false, true, gone({})},
                    HideCase{"All", true, true, true, gone({kGreen, kMagenta, kCyan})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScenePictures, ViewGridDrawsOutlines) {
  // A coarse grid, so that the outlines leave gaps at this size.
  PictureRequest r = request();
  r.rope.gridDensity = 8;
  const RgbImage filled = RenderPicture(*ctx_, ResolvePicture(r));
  r.switches.viewGrid = true;
  const RgbImage grid = RenderPicture(*ctx_, ResolvePicture(r));
  // The rope's region: the bounding box of the strand pixels when filled.
  int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Hue h = classify(&filled.rgb[3 * (static_cast<std::size_t>(y) * kW + x)]);
      if (h == kGreen || h == kBlue) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  ASSERT_LT(x0, x1);
  auto whiteIn = [&](const RgbImage& img) {
    long n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (classify(&img.rgb[3 * (static_cast<std::size_t>(y) * kW + x)]) == kWhite) ++n;
    return n;
  };
  const long area = static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1);
  EXPECT_GT(whiteIn(grid), whiteIn(filled) + area / 5);
  EXPECT_GT(census(grid).count[kGreen], 40);  // the outlines keep their colour
}

TEST_F(ScenePictures, QualityIsThePlainAverageOfTheShiftedPasses) {
  PictureRequest r = request();
  r.switches.quality = true;
  const PictureScene scene = ResolvePicture(r);
  const HelixState& s = scene.rope;
  const RgbImage quality = RenderPicture(*ctx_, scene);

  // The same 25 passes, each rendered and read back on its own.
  prepare();
  SceneMeshes meshes;
  const double px = 6.0 / kW, py = 33.0 / kH;
  std::vector<unsigned> sum(quality.rgb.size(), 0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glLoadMatrixd(startView());
      glTranslatef(static_cast<float>(i * 0.2 * px), static_cast<float>(j * 0.2 * py), 0.0f);
      ScenaOpenGL(s, r.colors, SceneSwitches{}, meshes);
      const RgbImage pass = ctx_->ReadPixels();
      for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += pass.rgb[k];
    }
  int worst = 0;
  for (std::size_t k = 0; k < sum.size(); ++k) {
    const int d = std::abs(static_cast<int>(quality.rgb[k]) - static_cast<int>((sum[k] + 12) / 25));
    worst = std::max(worst, d);
  }
  EXPECT_LE(worst, 1);
  // And it is not simply one pass: the edges are blended.
  const RgbImage single = RenderPicture(*ctx_, ResolvePicture(request()));
  EXPECT_NE(single.rgb, quality.rgb);
}

TEST_F(ScenePictures, TurnsAreTheRequestsOwn) {
  PictureRequest r = request();
  r.turns = {{20, 0}, {0, -15}};
  const RgbImage a = RenderPicture(*ctx_, ResolvePicture(r));
  const RgbImage b = RenderPicture(*ctx_, ResolvePicture(r));
  EXPECT_EQ(a.rgb, b.rgb);
  EXPECT_NE(a.rgb, RenderPicture(*ctx_, ResolvePicture(request())).rgb);
}

TEST_F(ScenePictures, KeptMeshesFollowNewPoints) {
  prepare();
  const SceneColorTable colors = testColors();
  auto draw = [&](const HelixState& s, SceneMeshes& m) {
    PaintBoxPaint(s, colors, SceneSwitches{}, m, startView(), 6.0 / kW, 33.0 / kH, kW, kH, [] {});
    return ctx_->ReadPixels();
  };
  SceneMeshes reused;
  const HelixState a = helixFor(0.707107);
  const RgbImage first = draw(a, reused);
  const HelixState b = helixFor(0.45);
  const RgbImage second = draw(b, reused);
  SceneMeshes fresh;
  EXPECT_EQ(second.rgb, draw(b, fresh).rgb);
  EXPECT_NE(first.rgb, second.rgb);
  // Another strand count at the same w, and back: the kept meshes follow.
  for (int n : {3, 8, 2}) {
    SCOPED_TRACE(n);
    const HelixState c = helixFor(0.45, n);
    const RgbImage kept = draw(c, reused);
    SceneMeshes own;
    EXPECT_EQ(kept.rgb, draw(c, own).rgb);
  }
}

TEST_F(ScenePictures, ModelViewMatrixAsFound) {
  prepare();
  const HelixState a = helixFor(0.6);
  const HelixState empty;
  for (const HelixState* s : {&a, &empty}) {
    glLoadMatrixd(startView());
    glTranslatef(0.3f, -0.2f, 0.1f);
    double m0[16], m1[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m0);
    SceneMeshes meshes;
    ScenaOpenGL(*s, testColors(), SceneSwitches{}, meshes);
    glGetDoublev(GL_MODELVIEW_MATRIX, m1);
    EXPECT_EQ(std::memcmp(m0, m1, sizeof m0), 0);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
  }
}

TEST_F(ScenePictures, StraightStrandForZeroRadius) {
  prepare();
  HelixState s = helixFor(0.707107);
  s.R1 = 0.0;  // strand 1 becomes a straight cylinder on the axis
  SceneMeshes meshes;
  SceneSwitches sw;
  sw.hideLine = true;
  PaintBoxPaint(s, testColors(), sw, meshes, startView(), 6.0 / kW, 33.0 / kH, kW, kH, [] {});
  const RgbImage img = ctx_->ReadPixels();
  // Green only within half a unit of the axis (the picture's centre column).
  const double unitPx = kW / 6.0;
  long green = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (classify(&img.rgb[3 * (static_cast<std::size_t>(y) * kW + x)]) == kGreen) {
        ++green;
        EXPECT_LE(std::abs(x + 0.5 - kW / 2.0), 0.5 * unitPx + 1.5);
      }
  EXPECT_GT(green, 100);
}

// The lighting seen on small flat squares under an orthographic view, in a
// context of its own: colours worked by hand from the light (ambient 0.3,
// diffuse 0.7, a point at (-150, -150, -150) fixed to the viewer), OpenGL's
// global ambient 0.2 and the material colour c = (0.5, 0.25, 0.8) given as
// ambient and diffuse, as the scene gives its colours.
TEST(Lighting, SeenOnFlatSquares) {
  constexpr int kSide = 128;  // pixels; the view spans -128..128, two units a pixel
  std::string error;
  const std::unique_ptr<OffscreenContext> ctx = OffscreenContext::Create(kSide, kSide, &error);
  if (!ctx) GTEST_SKIP() << "no offscreen OpenGL: " << error;
  ctx->MakeCurrent();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SetupLighting();
  glViewport(0, 0, kSide, kSide);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-128, 128, -128, 128, -200, 200);  // a larger eye z lies nearer
  glMatrixMode(GL_MODELVIEW);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // A square of side 2 * half about (x, y, z) with one normal, wound
  // anticlockwise on the screen (its front seen) or clockwise (its back
  // seen). Lighting is worked at the corners, so the squares where a
  // highlight of shininess 128 is looked for are small.
  auto square = [](double x, double y, double z, const WK3D& n, const GLfloat* colour, bool front,
                   double half = 6) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
    glNormal3d(n.x, n.y, n.z);
    const double cx[4] = {-half, half, half, -half}, cy[4] = {-half, -half, half, half};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      const int i = front ? k : 3 - k;
      glVertex3d(x + cx[i], y + cy[i], z);
    }
    glEnd();
  };
  // The half-way vector between the light and the (infinite) viewer at a
  // point: a face with this normal shows the brightest highlight there.
  auto halfWay = [](double x, double y) {
    const WK3D toLight = wersor(WK3D(-150 - x, -150 - y, -150));
    return wersor(toLight + WK3D(0, 0, 1));
  };
  const GLfloat c[4] = {0.5f, 0.25f, 0.8f, 1.0f};
  square(-80, 80, 0, WK3D(3, 3, 3), c, true);         // turned away from the light
  square(0, 0, 0, WK3D(-5, -5, -5), c, true);         // straight at the light, normal of length 5
  square(100, -100, 0, WK3D(-1, -1, -1), c, true);    // the same normal, the light seen obliquely
  square(-80, -80, 0, -1 * halfWay(-80, -80), c, false, 1.5);  // back side towards the highlight
  square(80, -80, 0, halfWay(80, -80), c, true, 1.5);      // front side towards the highlight
  // Depth: the nearer square drawn first stays in front.
  const GLfloat nearColour[4] = {0.8f, 0.2f, 0.2f, 1.0f}, farColour[4] = {0.2f, 0.8f, 0.2f, 1.0f};
  square(80, 80, 20, WK3D(1, 1, 1), nearColour, true);
  square(80, 80, -20, WK3D(1, 1, 1), farColour, true);
  const RgbImage img = ctx->ReadPixels();
  ASSERT_EQ(img.width, kSide);

  const struct {
    const char* name;
    double x, y;
    double rgb[3];
  } seen[] = {
      // (0.2 + 0.3) c
      {"ambient only", -80, 80, {63.75, 31.875, 102.0}},
      // (0.5 + 0.7) c: normalised, however long the normal
      {"full diffuse", 0, 0, {153.0, 76.5, 244.8}},
      // (0.5 + 0.7 * 0.878) c: a point light, not a direction
      {"oblique light", 100, -100, {142.1, 71.1, 227.4}},
      // back faces shine white with shininess 128
      {"back highlight", -80, -80, {255, 255, 255}},
      // (0.5 + 0.7 * 0.485) c: front faces have no highlight
      {"no front highlight", 80, -80, {107.0, 53.5, 171.3}},
      {"nearer in front", 80, 80, {102.0, 25.5, 25.5}},
  };
  for (const auto& s : seen) {
    SCOPED_TRACE(s.name);
    const int col = static_cast<int>((s.x + 128) / 2), row = static_cast<int>((128 - s.y) / 2);
    const unsigned char* p = &img.rgb[3 * (static_cast<std::size_t>(row) * kSide + col)];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], s.rgb[i], 2.5) << "channel " << i;
  }
}

// Ropes of more strands: every strand is drawn, in alternating colours, and
// "helix 2" takes away the ones of even k, as it takes away strand 0 of two.
TEST_F(ScenePictures, EveryStrandOfARopeInAlternatingColours) {
  PictureRequest two = request();
  two.rope.w = 0.5;
  const RgbImage twoPicture = RenderPicture(*ctx_, ResolvePicture(two));
  for (int n = 3; n <= kMaxStrandCount; ++n) {
    SCOPED_TRACE(n);
    PictureRequest r = two;
    r.rope.strandCount = n;
    const RgbImage picture = RenderPicture(*ctx_, ResolvePicture(r));
    if (const char* dir = std::getenv("TORVISK_DUMP_DIR"))
      WriteImageFile(std::string(dir) + "/strands" + std::to_string(n) + ".png", picture);
    EXPECT_NE(picture.rgb, twoPicture.rgb);
    const Census c = census(picture);
    EXPECT_GT(c.count[kGreen], 400);
    EXPECT_GT(c.count[kBlue], 400);
    // Box still on top, cylinder still at the bottom of the strands.
    EXPECT_LT(c.meanRow[kRed], c.meanRow[kGreen]);
    EXPECT_LT(c.meanRow[kBlue], c.meanRow[kMagenta]);
    r.switches.hideHelix2 = true;
    const Census hidden = census(RenderPicture(*ctx_, ResolvePicture(r)));
    EXPECT_EQ(hidden.count[kGreen], 0);
    EXPECT_GT(hidden.count[kBlue], c.count[kBlue]);  // no longer partly behind the green ones
  }
}

// Down the column through the axis the nearest strand changes every H / n
// of height, strands in order of phase: a strand of odd k (blue) is always
// between two of even k (green), so every blue band is one strand's, and
// its height on the picture is the pitch's divided by n.
TEST_F(ScenePictures, OneBandPerStrandDownTheAxis) {
  for (int n = 2; n <= kMaxStrandCount; ++n) {
    SCOPED_TRACE(n);
    PictureRequest r = request();
    r.rope.w = 0.5;
    r.rope.strandCount = n;
    r.switches.hideLine = true;
    const StrandParameters p = ComputeStrandParameters(n, r.rope.w);
    r.rope.ropeLength = n * 5.0 * p.Lav;  // five turns of every strand
    const RgbImage img = RenderPicture(*ctx_, ResolvePicture(r));
    double m[16];
    RequestViewMatrix(r, m);
    const double pitchRows = p.H * std::abs(m[9]) * kH / 33.0;
    // The runs of blue and green down the middle column, other pixels skipped.
    struct Run {
      Hue hue;
      int first, last;
    };
    std::vector<Run> runs;
    const int x = kW / 2;
    for (int y = 0; y < kH; ++y) {
      const Hue h = classify(&img.rgb[3 * (static_cast<std::size_t>(y) * kW + x)]);
      if (h != kGreen && h != kBlue) continue;
      if (!runs.empty() && runs.back().hue == h)
        runs.back().last = y;
      else
        runs.push_back({h, y, y});
    }
    double sum = 0, greenRows = 0, blueRows = 0;
    int blue = 0;
    // The runs at either end may be cut short by the ends of the strands.
    for (std::size_t i = 1; i + 1 < runs.size(); ++i)
      if (runs[i].hue == kBlue) {
        sum += runs[i].last - runs[i].first + 1;
        blueRows += runs[i].last - runs[i].first + 1;
        ++blue;
      } else {
        greenRows += runs[i].last - runs[i].first + 1;
      }
    ASSERT_GE(blue, 3);
    EXPECT_NEAR(pitchRows / (sum / blue), n, 0.05 * n + 0.1) << "pitch " << pitchRows << " rows";
    // And the n / 2 strands of odd k, no more and no fewer, take their share.
    EXPECT_NEAR(blueRows / (blueRows + greenRows), (n / 2) / static_cast<double>(n), 0.05);
  }
}

// One strand: one tube in the "helix 1" colour, with its box, handles and
// cylinder, and no second colour.
TEST_F(ScenePictures, OneStrandIsOneTube) {
  // Both branches, short enough (the one strand has the whole rope length)
  // for its tip to stay in the start-up view.
  for (double w : {0.3, 0.45}) {
    SCOPED_TRACE(w);
    PictureRequest r = request();
    r.rope.w = w;
    r.rope.strandCount = 1;
    const Census c = census(RenderPicture(*ctx_, ResolvePicture(r)));
    EXPECT_GT(c.count[kGreen], 400);
    EXPECT_EQ(c.count[kBlue], 0);
    for (Hue h : {kRed, kYellow, kMagenta, kCyan}) EXPECT_GT(c.count[h], 40) << "hue " << h;
  }
}

// Seen down the axis from the far end (the tip hidden, so nothing stands in
// front), the core is a disc of its own colour and diameter in the middle,
// the strands round it; its hide switch takes it away and nothing else.
TEST_F(ScenePictures, TheCoreDownTheAxisIsADiscOfItsDiameter) {
  constexpr double kHalf = 3.0;  // world units from the middle to the picture's side
  for (const double d : {1.5, 3.0}) {
    SCOPED_TRACE(d);
    HelixState s;
    s.w = 0.9;
    s.StrandCount = 6;
    s.Core = {RopeCore::Kind::Diameter, d};
    ComputeRopeParameters(s);
    ASSERT_TRUE(s.CoreTouches);
    SetSamplingInputs(s, 60, 40);
    SampleRope(s);
    SceneColorTable colors = testColors();
    for (int slot : {1, 2}) colors.slot[slot][0] = 0, colors.slot[slot][1] = 1, colors.slot[slot][2] = 0;
    colors.slot[kCoreColorSlot][0] = 0, colors.slot[kCoreColorSlot][1] = 0, colors.slot[kCoreColorSlot][2] = 1;
    double m[16];
    LookViewMatrix(ViewLook::End, m);
    ctx_->MakeCurrent();
    if (!ctx_->lightingSet) {
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      SetupLighting();
      ctx_->lightingSet = true;
    }
    // A square of world 2 kHalf about the axis, in the middle of the picture.
    const double aspect = static_cast<double>(kH) / kW;
    SetViewportAndProjection(kW, kH, -kHalf, kHalf, -kHalf * aspect, kHalf * aspect);
    SceneSwitches sw;
    sw.hideTip = true;
    const auto draw = [&](const SceneSwitches& with) {
      SceneMeshes meshes;
      glLoadMatrixd(m);
      ScenaOpenGL(s, colors, with, meshes);
      return ctx_->ReadPixels();
    };
    const RgbImage img = draw(sw);
    // The blue run across the middle row, and down the middle column.
    const auto run = [&](bool across) {
      int first = -1, last = -1;
      const int n = across ? kW : kH;
      for (int i = 0; i < n; ++i) {
        const int x = across ? i : kW / 2, y = across ? kH / 2 : i;
        if (classify(&img.rgb[3 * (static_cast<std::size_t>(y) * kW + x)]) != kBlue) continue;
        if (first < 0) first = i;
        last = i;
      }
      return last < 0 ? 0 : last - first + 1;
    };
    const double pixels = d / (2 * kHalf) * kW;
    EXPECT_NEAR(run(true), pixels, 2.0);
    EXPECT_NEAR(run(false), pixels, 2.0);
    EXPECT_GT(census(img).count[kGreen], 400);
    sw.hideCore = true;
    const Census hidden = census(draw(sw));
    EXPECT_EQ(hidden.count[kBlue], 0);
    EXPECT_GT(hidden.count[kGreen], 400);
  }
}

}  // namespace
