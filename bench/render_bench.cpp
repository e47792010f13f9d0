// Times the default scene (w = 0.707107, rope 40, density 40) offscreen:
// a normal frame, a "quality" frame, a rebuild of the strand meshes, and the
// raster floor (the same drawing replayed from a display list).
#include "mesh/sweep.h"
#include "model/helix.h"
#include "model/view_rotation.h"
#include "render/draw_mesh.h"
#include "render/gl.h"
#include "render/lighting.h"
#include "render/offscreen.h"
#include "render/scene.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds per call, over at least minMs of repeats after one warm-up.
double msPer(const std::function<void()>& f, double minMs = 400.0, int minReps = 3) {
  f();
  int reps = 0;
  const auto t0 = Clock::now();
  double ms = 0;
  do {
    f();
    ++reps;
    ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  } while (ms < minMs || reps < minReps);
  return ms / reps;
}

void benchSize(int width, int height) {
  std::string error;
  auto ctx = OffscreenContext::Create(width, height, &error);
  if (!ctx) {
    std::printf("%dx%d: no offscreen context: %s\n", width, height, error.c_str());
    return;
  }
  ctx->MakeCurrent();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SetupLighting();
  SetStartupViewMatrix();
  SetViewportAndProjection(width, height, -3, 3, -24, 9);
  const double px = 6.0 / width, py = 33.0 / height;

  HelixState s;
  s.w = 0.707107;
  ComputeHelixParameters(s);
  SetSamplingInputs(s, 40.0, 40);
  SampleStrands(s);
  const SceneColorTable colors = DefaultSceneColors();
  SceneMeshes meshes;
  SceneSwitches normal, quality;
  quality.quality = true;

  const double frameMs = msPer([&] {
    PaintBoxPaint(s, colors, normal, meshes, px, py, width, height, [] {});
    glFinish();
  });
  const double qualityMs = msPer([&] {
    PaintBoxPaint(s, colors, quality, meshes, px, py, width, height, [] {});
    glFinish();
  });
  const double rebuildMs = msPer([&] {
    Mesh a = BuildSweepTube(s.Helix1Points.get(), 0, s.Helix1Count, s.GridDensity, 0.5);
    Mesh b = BuildSweepTube(s.Helix2Points.get(), 0, s.Helix2Count, s.GridDensity, 0.5);
    Mesh c = BuildSweepLine(s.Helix1Points.get(), 0, s.Helix1Count, 0.501);
    Mesh d = BuildSweepLine(s.Helix2Points.get(), 0, s.Helix2Count, 0.501);
  });
  const double rebuildFrameMs = msPer([&] {
    meshes.Invalidate();
    PaintBoxPaint(s, colors, normal, meshes, px, py, width, height, [] {});
    glFinish();
  });

  // The same drawing with nothing in between: compiled once, replayed.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLoadMatrixd(RotateView(0, 0));
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  ScenaOpenGL(s, colors, normal, meshes);
  glEndList();
  const double floorMs = msPer([&] {
    glLoadMatrixd(RotateView(0, 0));
    glCallList(list);
    glFinish();
  });
  glDeleteLists(list, 1);

  // The averaging alone: 25 read-backs summed, one rounded write-back.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  std::vector<std::uint16_t> sum(pixels.size());
  const double averageMs = msPer([&] {
    for (int p = 0; p < 25; ++p) {
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      for (std::size_t i = 0; i < pixels.size(); ++i)
        sum[i] = static_cast<std::uint16_t>((p ? sum[i] : 0) + pixels[i]);
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((2u * sum[i] + 25u) / 50u);
    glWindowPos2i(0, 0);
    glDisable(GL_DEPTH_TEST);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glEnable(GL_DEPTH_TEST);
    glFinish();
  });

  std::printf("%dx%d (%d points a strand, %d sides)\n", width, height, s.Helix1Count, s.GridDensity);
  std::printf("  normal frame          %8.3f ms\n", frameMs);
  std::printf("  quality frame         %8.3f ms\n", qualityMs);
  std::printf("  mesh rebuild          %8.3f ms   (frame with rebuild %.3f ms)\n", rebuildMs, rebuildFrameMs);
  std::printf("  raster floor          %8.3f ms   (display list replay)\n", floorMs);
  std::printf("  averaging of 25       %8.3f ms\n", averageMs);
  std::printf("  normal / floor                 %6.2f\n", frameMs / floorMs);
  std::printf("  quality / (25*floor + average) %6.2f\n", qualityMs / (25 * floorMs + averageMs));
  std::printf("  rebuild / normal               %6.2f\n", rebuildMs / frameMs);
}

}  // namespace

int main() {
  benchSize(249, 481);
  benchSize(1600, 1000);
  return 0;
}
