#include "render/picture.h"

#include "base/text_error.h"
#include "base/stop_request.h"
#include "model/helix.h"
#include "model/strands.h"
#include "render/gl.h"
#include "render/lighting.h"
#include "render/offscreen.h"
#include "render/scene.h"
#include "render/screen_average.h"
#include "view2d/grafvcl.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace torvisk {

namespace {

class FixedBox : public SizedBox {
 public:
  FixedBox(int w, int h) : w_(w), h_(h) {}
  int BoxWidth() const override { return w_; }
  int BoxHeight() const override { return h_; }

 private:
  int w_, h_;
};

}  // namespace

namespace {

GRAFVCL pictureView(const PictureRequest& req, FixedBox& box) {
  GRAFVCL view;
  view.Scale(req.xmin, req.ymin, req.xmax, req.ymax);
  view.SetPaintBox(&box);
  return view;
}

}  // namespace

void PicturePixelSize(const PictureRequest& req, double* pixelX, double* pixelY) {
  FixedBox box(req.width, req.height);
  const GRAFVCL view = pictureView(req, box);
  *pixelX = view.WorldWidth() / view.PixelWidth();
  *pixelY = view.WorldHeight() / view.PixelHeight();
}

void ProjectPictureTile(const PictureRequest& req, int left, int top, int tw, int th) {
  FixedBox box(req.width, req.height);
  const GRAFVCL view = pictureView(req, box);
  const int W = req.width, H = req.height;
  const int bottomRow = H - top - th;  // GL rows count from the bottom
  // A tile is best cut out of the whole picture's viewport, moved so the
  // tile lies on the framebuffer: the projection and every transform stay
  // those of the whole picture, and only the window offset differs. Where
  // the driver takes no viewport that large, each tile gets the projection
  // of its own part of the world rectangle instead.
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  // A tile that is the whole picture needs no way of its own: either way
  // then gives the plain viewport and the world rectangle's edges, which
  // are used as they stand, so a single tile projects exactly as the
  // window does.
  if (W <= maxViewport[0] && H <= maxViewport[1]) {
    SetViewportAndProjection(W, H, view.XMin(), view.XMax(), view.YMin(), view.YMax());
    glViewport(-left, -bottomRow, W, H);
    return;
  }
  const auto edgeX = [&](int c) {
    return c == 0 ? view.XMin() : c == W ? view.XMax() : view.XMin() + view.WorldWidth() * c / W;
  };
  const auto edgeY = [&](int r) {
    return r == 0 ? view.YMin() : r == H ? view.YMax() : view.YMin() + view.WorldHeight() * r / H;
  };
  SetViewportAndProjection(tw, th, edgeX(left), edgeX(left + tw), edgeY(bottomRow), edgeY(bottomRow + th));
}

void CoverageFromWhite(unsigned char* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    unsigned char* p = rgba + 4 * i;
    const int cover = 255 - p[3];
    p[3] = static_cast<unsigned char>(cover);
    if (cover == 0 || cover == 255) continue;
    // p = cover * c + (255 - cover) * white, solved for c.
    for (int k = 0; k < 3; ++k) {
      const int c = ((p[k] - (255 - cover)) * 255 + cover / 2) / cover;
      p[k] = static_cast<unsigned char>(std::clamp(c, 0, 255));
    }
  }
}

SceneColorTable TransparentColors(const SceneColorTable& colors) {
  SceneColorTable out = colors;
  for (auto& slot : out.slot) slot[3] = 0.0f;
  return out;
}

RgbaImage EmptyRgbaPicture(const PictureRequest& req) {
  RgbaImage image;
  image.width = req.width;
  image.height = req.height;
  image.rgba.resize(static_cast<std::size_t>(std::max(req.width, 0)) * static_cast<std::size_t>(std::max(req.height, 0)) *
                    4);
  return image;
}

void MakeCurrentAndLit(OffscreenContext& ctx) {
  ctx.MakeCurrent();
  if (!ctx.lightingSet) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetupLighting();
    ctx.lightingSet = true;
  }
}

namespace {

// Draws req tile by tile into ctx and hands each tile to take(left, top,
// width, height) in picture pixels, top row 0, while it is in ctx's
// lower-left corner.
template <class Take>
void drawTiles(OffscreenContext& ctx, const PictureRequest& req, const HelixState& s, const SceneColorTable& colors,
               Take take) {
  if (req.width < 1 || req.height < 1) throw TextError("RenderPicture: the picture is empty");
  MakeCurrentAndLit(ctx);

  double viewMatrix[16];
  RequestViewMatrix(req, viewMatrix);

  double pixelX = 0, pixelY = 0;
  PicturePixelSize(req, &pixelX, &pixelY);
  const int W = req.width, H = req.height;
  const int tileW = ctx.Width(), tileH = ctx.Height();
  SceneMeshes meshes;
  for (int top = 0; top < H; top += tileH) {
    const int th = std::min(tileH, H - top);
    for (int left = 0; left < W; left += tileW) {
      const int tw = std::min(tileW, W - left);
      ThrowIfStopRequested();  // a stop asked for by a signal, between tiles
      ThrowIfNoRoomToDraw();
      ProjectPictureTile(req, left, top, tw, th);
      PaintBoxPaint(s, colors, req.switches, meshes, viewMatrix, pixelX, pixelY, tw, th, [] {});
      take(left, top, tw, th);
    }
  }
}

// Draws the scene into ctx and hands its pixels on, region by region, as
// put(left, top, width, height, rgba, rowBytes) in picture pixels, top row
// first: the tiles as they are drawn, or, anti-aliased, the averaged rows
// as they are finished.
template <class Put>
void drawPicture(OffscreenContext& ctx, const PictureScene& scene, const SceneColorTable& colors, Put put) {
  const PictureRequest& req = scene.request;
  std::vector<unsigned char> tile;
  const auto read = [&](int tw, int th) {
    const std::size_t rowBytes = static_cast<std::size_t>(tw) * 4;
    tile.resize(rowBytes * static_cast<std::size_t>(th));
    ctx.ReadRgba(tw, th, tile.data(), rowBytes);
    return rowBytes;
  };
  if (req.antialias <= 1) {
    drawTiles(ctx, req, scene.rope, colors, [&](int left, int top, int tw, int th) {
      const std::size_t rowBytes = read(tw, th);
      put(left, top, tw, th, tile.data(), rowBytes);
    });
    return;
  }
  const int n = req.antialias;
  ScreenAverage average(req.width, req.height, n, ctx.Width(), ctx.Height(), [&](int y, const unsigned char* row) {
    put(0, y, req.width, 1, row, static_cast<std::size_t>(req.width) * 4);
  });
  drawTiles(ctx, DrawnRequest(req), scene.rope, colors, [&](int left, int top, int tw, int th) {
    const std::size_t rowBytes = read(tw, th);
    average.Add(SumBlocks(n, left, top, tw, th, tile.data(), rowBytes));
  });
  if (!average.Complete()) throw TextError("RenderPicture: the anti-aliased picture was not drawn whole");
}

}  // namespace

PictureRequest DrawnRequest(const PictureRequest& req) {
  if (req.antialias <= 1) return req;
  if (req.antialias > kMaxAntialias) throw TextError("RenderPicture: anti-aliasing takes a factor from 2 to 8");
  if (req.switches.quality) throw TextError("RenderPicture: anti-aliasing and \"quality\" do not go together");
  PictureRequest big = req;
  big.width = req.width * req.antialias;
  big.height = req.height * req.antialias;
  big.antialias = 1;
  return big;
}

RgbImage RenderPicture(OffscreenContext& ctx, const PictureScene& scene) {
  const PictureRequest& req = scene.request;
  const PictureRequest drawn = DrawnRequest(req);
  if (drawn.width != ctx.Width() || drawn.height != ctx.Height())
    throw TextError("RenderPicture: the picture size differs from the offscreen context's");
  if (req.antialias > 1) return RenderPictureInTiles(ctx, scene);
  RgbImage image;
  drawTiles(ctx, req, scene.rope, req.colors, [&](int, int, int, int) { image = ctx.ReadPixels(); });
  return image;
}

RgbImage RenderPictureInTiles(OffscreenContext& ctx, const PictureScene& scene) {
  const PictureRequest& req = scene.request;
  RgbImage image;
  image.width = req.width;
  image.height = req.height;
  image.rgb.resize(static_cast<std::size_t>(std::max(req.width, 0)) * static_cast<std::size_t>(std::max(req.height, 0)) * 3);
  drawPicture(ctx, scene, req.colors,
              [&](int left, int top, int tw, int th, const unsigned char* rgba, std::size_t rowBytes) {
                for (int y = 0; y < th; ++y) {
                  const unsigned char* src = rgba + static_cast<std::size_t>(y) * rowBytes;
                  unsigned char* dst = image.rgb.data() +
                                       (static_cast<std::size_t>(top + y) * static_cast<std::size_t>(req.width) + left) * 3;
                  for (int x = 0; x < tw; ++x) {
                    dst[3 * x] = src[4 * x];
                    dst[3 * x + 1] = src[4 * x + 1];
                    dst[3 * x + 2] = src[4 * x + 2];
                  }
                }
              });
  return image;
}

RgbaImage RenderTransparentPicture(OffscreenContext& ctx, const PictureScene& scene) {
  const PictureRequest& req = scene.request;
  // Every element is lit, and a lit fragment takes the alpha of its material:
  // with alpha 0 in all seven slots the scene writes alpha 0 and the white
  // clear leaves 1, while the colours stay what they are (nothing blends).
  // The "quality" and anti-aliasing averages then average the coverage with
  // the colour.
  const SceneColorTable colors = TransparentColors(req.colors);
  RgbaImage image = EmptyRgbaPicture(req);
  drawPicture(ctx, scene, colors,
              [&](int left, int top, int tw, int th, const unsigned char* rgba, std::size_t rowBytes) {
                const std::size_t imageRow = static_cast<std::size_t>(req.width) * 4;
                for (int y = 0; y < th; ++y) {
                  unsigned char* at = image.rgba.data() + static_cast<std::size_t>(top + y) * imageRow +
                                      static_cast<std::size_t>(left) * 4;
                  std::memcpy(at, rgba + static_cast<std::size_t>(y) * rowBytes, static_cast<std::size_t>(tw) * 4);
                  CoverageFromWhite(at, static_cast<std::size_t>(tw));
                }
              });
  return image;
}

std::size_t PictureMemoryEstimate(const PictureRequest& req, bool png, bool transparent) {
  // Figures measured with the process's peak resident size at sides from
  // 100 to 8192, plus 20 %.
  constexpr double kProgram = 100e6;
  const double w = std::max(req.width, 1), h = std::max(req.height, 1);
  // An anti-aliased picture's tiles are of the large picture it is drawn as.
  const double n = std::max(req.antialias, 1);
  const double tile = std::min(n * w, double(kDefaultTileSide)) * std::min(n * h, double(kDefaultTileSide));
  const double pixels = w * h;
  const double channels = transparent ? 4 : 3;
  // The quality average's framebuffers take about 50 bytes a tile pixel more.
  double bytes = kProgram + tile * (req.switches.quality ? 70 : 20) + pixels * channels;
  if (png) bytes += pixels * channels;
  // The tubes' meshes, about 170 bytes a quad of both strands with one
  // rasteriser thread (as a series' workers run): 340 MB at the longest rope.
  const double g = ClampGridDensity(req.rope.gridDensity);
  const double points = UsedRopeLength(req.rope) * g / (2 * 3.141592653589793);
  bytes += points * g * 170;
  return static_cast<std::size_t>(bytes * 1.2);
}

}  // namespace torvisk
