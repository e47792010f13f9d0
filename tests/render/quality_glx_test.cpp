// "quality" in a GLX window's double-buffered default framebuffer: the frame
// is the plain average of the 25 shifted passes drawn there, to the byte,
// whether it is summed on the GPU or read back.
// GoogleTest before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "model/helix.h"
#include "model/view_rotation.h"
#include "render/gl.h"
#include "render/lighting.h"
#include "render/opengl.h"
#include "render/quality_average.h"
#include "render/scene.h"

#include <cstdlib>
#include <vector>

using namespace torvisk;

namespace {

TEST(QualityInAWindow, IsThePlainAverageOfTheShiftedPasses) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
  const int W = 120, H = 240;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  OPENGL::UseDisplay(d);
  XVisualInfo* vi = OPENGL::ChooseVisual(d);
  if (!vi) GTEST_SKIP() << "no double-buffered visual";
  XSetWindowAttributes a{};
  a.colormap = XCreateColormap(d, RootWindow(d, vi->screen), vi->visual, AllocNone);
  const Window win = XCreateWindow(d, RootWindow(d, vi->screen), 0, 0, W, H, 0, vi->depth, InputOutput, vi->visual,
                                   CWColormap, &a);
  XMapWindow(d, win);
  XSync(d, False);
  {
    OPENGL gl;
    gl.Inicjuj(win);
    ASSERT_EQ(gl.Initialized, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetupLighting();
    double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetStartupOrientation(view);
    SetViewportAndProjection(W, H, -3, 3, -24, 9);
    HelixState s;
    s.w = 0.6;
    ComputeHelixParameters(s);
    SetSamplingInputs(s, 40, 12);
    SampleStrands(s);
    const SceneColorTable colors = DefaultSceneColors();
    const double px = 6.0 / W, py = 33.0 / H;
    auto readBack = [&] {
      std::vector<unsigned char> p(static_cast<std::size_t>(W) * H * 4);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
      return p;
    };

    // The passes as the window draws them, each read back and summed here.
    SceneMeshes plain;
    std::vector<unsigned> sum(static_cast<std::size_t>(W) * H * 4, 0);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        glLoadMatrixd(view);
        glTranslatef(static_cast<float>(i * 0.2 * px), static_cast<float>(j * 0.2 * py), 0.0f);
        ScenaOpenGL(s, colors, SceneSwitches{}, plain);
        const auto pass = readBack();
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += pass[k];
      }

    for (const QualityAveraging how : {QualityAveraging::Automatic, QualityAveraging::ReadBackSum}) {
      SCOPED_TRACE(how == QualityAveraging::Automatic ? "gpu" : "read-back");
      SetQualityAveraging(how);
      {
        // Where the window can, the sum is on the GPU.
        QualityAccumulator probe;
        probe.Begin(W, H);
        EXPECT_EQ(probe.UsesFloatBuffer(), how == QualityAveraging::Automatic);
      }
      SceneMeshes meshes;
      SceneSwitches sw;
      sw.quality = true;
      std::vector<unsigned char> quality;
      int presented = 0;
      // An export may have left the front buffer selected for reading.
      glReadBuffer(GL_FRONT);
      PaintBoxPaint(s, colors, sw, meshes, view, px, py, W, H, [&] {
        quality = readBack();
        ++presented;
      });
      EXPECT_EQ(presented, 1);
      int worst = 0;
      for (std::size_t k = 0; k < sum.size(); k += 4)
        for (std::size_t c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(quality[k + c] - static_cast<int>((2 * sum[k + c] + 25) / 50)));
      EXPECT_EQ(worst, 0);
    }
    SetQualityAveraging(QualityAveraging::Automatic);
    gl.Usun();
  }
  XDestroyWindow(d, win);
}

}  // namespace
