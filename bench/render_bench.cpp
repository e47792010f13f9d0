// Times the default scene (w = 0.707107, rope 40, density 40) offscreen and
// prints ratios. The machines are shared and noisy, so every ratio is taken
// from its two figures measured in turn (A B A B ...), each round giving one
// ratio, and the median of the rounds is printed.
//
//   torvisk_render_bench [frames] [tiles] [--rounds N] [--tile-density D]
//
// frames: a normal frame and a "quality" frame against the raster floor (the
//   same drawing replayed from a display list), and the share of the quality
//   frame that its averaging takes, on the GPU and with the read-back sum.
// tiles: a "quality" picture one pixel wider and taller than a tile
//   (2049x2049, four tiles) against one of exactly a tile (2048x2048).
// With neither named, both run.
#include "model/helix.h"
#include "model/view_rotation.h"
#include "render/draw_mesh.h"
#include "render/gl.h"
#include "render/lighting.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/quality_average.h"
#include "render/scene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

using Clock = std::chrono::steady_clock;

double msOnce(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Runs the figures in turn, rounds times after one warm-up round; returns
// the times of each figure, round by round.
std::vector<std::vector<double>> interleave(const std::vector<std::function<void()>>& figures, int rounds) {
  std::vector<std::vector<double>> ms(figures.size());
  for (const auto& f : figures) f();
  for (int r = 0; r < rounds; ++r)
    for (std::size_t k = 0; k < figures.size(); ++k) ms[k].push_back(msOnce(figures[k]));
  return ms;
}

// Median over the rounds of a / (scale * b).
double medianRatio(const std::vector<double>& a, const std::vector<double>& b, double scale = 1.0) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / (scale * b[i]));
  return median(r);
}

void benchFrames(int width, int height, int rounds) {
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
  double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SetStartupOrientation(view);
  SetViewportAndProjection(width, height, -3, 3, -24, 9);
  const double px = 6.0 / width, py = 33.0 / height;

  HelixState s;
  s.w = 0.707107;
  ComputeHelixParameters(s);
  SetSamplingInputs(s, 40.0, 40);
  SampleStrands(s);
  const SceneColorTable colors = DefaultSceneColors();
  SceneMeshes meshes, readBackMeshes;
  SceneSwitches normal, quality;
  quality.quality = true;

  // The same drawing with nothing in between: compiled once, replayed.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLoadMatrixd(view);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  ScenaOpenGL(s, colors, normal, meshes);
  glEndList();

  const auto floorFrame = [&] {
    glLoadMatrixd(view);
    glCallList(list);
    glFinish();
  };
  const auto normalFrame = [&] {
    PaintBoxPaint(s, colors, normal, meshes, view, px, py, width, height, [] {});
    glFinish();
  };
  const auto qualityFrame = [&] {
    PaintBoxPaint(s, colors, quality, meshes, view, px, py, width, height, [] {});
    glFinish();
  };
  const auto readBackFrame = [&] {
    SetQualityAveraging(QualityAveraging::ReadBackSum);
    PaintBoxPaint(s, colors, quality, readBackMeshes, view, px, py, width, height, [] {});
    glFinish();
    SetQualityAveraging(QualityAveraging::Automatic);
  };
  // The 25 shifted passes a quality frame draws, with no averaging.
  const auto passesOnly = [&] {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        glLoadMatrixd(view);
        glTranslatef(static_cast<float>(i * 0.2 * px), static_cast<float>(j * 0.2 * py), 0.0f);
        ScenaOpenGL(s, colors, normal, meshes);
      }
    glFinish();
  };
  const auto floor25 = [&] {
    for (int p = 0; p < 25; ++p) floorFrame();
  };

  const auto ms = interleave({floorFrame, normalFrame, floor25, qualityFrame, passesOnly, readBackFrame}, rounds);
  glDeleteLists(list, 1);
  const auto& fl = ms[0];
  const auto& nf = ms[1];
  const auto& f25 = ms[2];
  const auto& qf = ms[3];
  const auto& po = ms[4];
  const auto& rb = ms[5];
  std::vector<double> gpuShare, readBackShare;
  for (int r = 0; r < rounds; ++r) {
    gpuShare.push_back((qf[r] - po[r]) / qf[r]);
    readBackShare.push_back((rb[r] - po[r]) / rb[r]);
  }
  std::printf("%dx%d (%d points a strand, %d sides), medians of %d rounds\n", width, height, s.Helix1Count,
              s.GridDensity, rounds);
  std::printf("  raster floor          %8.3f ms   (display list replay)\n", median(fl));
  std::printf("  normal frame          %8.3f ms\n", median(nf));
  std::printf("  quality frame         %8.3f ms   (read-back sum %.3f ms)\n", median(qf), median(rb));
  std::printf("  normal / floor                          %6.2f\n", medianRatio(nf, fl));
  std::printf("  quality / (25 x floor)                  %6.2f   (read-back sum %.2f)\n", medianRatio(qf, f25),
              medianRatio(rb, f25));
  std::printf("  averaging / quality frame               %6.2f   (read-back sum %.2f)\n", median(gpuShare),
              median(readBackShare));
}

void benchTiles(int density, int rounds) {
  std::string error;
  const auto picture = [&](int side) {
    PictureRequest req;
    req.width = req.height = side;
    req.rope.gridDensity = density;
    req.rope.ropeLength = ClampRopeLength(40.0, density);
    req.switches.quality = true;
    return req;
  };
  const PictureRequest one = picture(kDefaultTileSide), four = picture(kDefaultTileSide + 1);
  auto ctxOne = OffscreenContext::CreateForTiles(one.width, one.height, kDefaultTileSide, &error);
  auto ctxFour = ctxOne ? OffscreenContext::CreateForTiles(four.width, four.height, kDefaultTileSide, &error) : nullptr;
  if (!ctxOne || !ctxFour) {
    std::printf("tiles: no offscreen context: %s\n", error.c_str());
    return;
  }
  const auto ms = interleave({[&] { RenderPictureInTiles(*ctxOne, ResolvePicture(one)); },
                              [&] { RenderPictureInTiles(*ctxFour, ResolvePicture(four)); }},
                             rounds);
  std::printf("quality pictures at density %d, rope %.4g, medians of %d rounds\n", density, one.rope.ropeLength, rounds);
  std::printf("  %dx%d (one tile)       %10.1f ms\n", one.width, one.height, median(ms[0]));
  std::printf("  %dx%d (four tiles)     %10.1f ms\n", four.width, four.height, median(ms[1]));
  std::printf("  four tiles / one tile                   %6.2f\n", medianRatio(ms[1], ms[0]));
}

}  // namespace

int main(int argc, char** argv) {
  bool frames = false, tiles = false;
  int rounds = 7, tileRounds = 3, density = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "frames") {
      frames = true;
    } else if (a == "tiles") {
      tiles = true;
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = tileRounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--tile-density" && i + 1 < argc) {
      density = std::clamp(std::atoi(argv[++i]), 3, 1000);
    } else {
      std::fprintf(stderr, "usage: %s [frames] [tiles] [--rounds N] [--tile-density D]\n", argv[0]);
      return 2;
    }
  }
  if (!frames && !tiles) frames = tiles = true;
  if (frames) {
    benchFrames(249, 481, rounds);
    benchFrames(1600, 1000, rounds);
  }
  if (tiles) benchTiles(density, tileRounds);
  // The window's reaction time needs the window and a display.
  std::printf("window reaction time                      see torvisk_window_bench\n");
  return 0;
}
