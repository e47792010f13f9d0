#include "render/picture_split.h"

#include "base/failure.h"
#include "base/text_error.h"
#include "base/stop_request.h"
#include "model/helix.h"
#include "model/strands.h"
#include "render/gl.h"
#include "render/lighting.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/quality_average.h"
#include "render/scene.h"
#include "render/screen_average.h"
#include "render/split_workers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvisk {

namespace {

constexpr int kPasses = QualityAccumulator::kPasses;
constexpr std::uint32_t kFarthest = 0xFFFFFFFFu;  // the depth of the clear, read as 32 bits
// Below about this many seconds of the front end's work a picture is drawn
// sooner by one process than by workers, which each start a context.
constexpr double kSplitSeconds = 0.6;

struct Tile {
  int left = 0, top = 0, width = 0, height = 0;
  std::size_t Pixels() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// The tiles of the picture, as RenderPictureInTiles cuts it: rows of tiles
// from the top, each row from the left.
struct Tiling {
  int width = 0, height = 0, tileW = 0, tileH = 0, across = 0, down = 0;
  Tiling(int w, int h) : width(w), height(h) {
    tileW = std::min(w, kDefaultTileSide);
    tileH = std::min(h, kDefaultTileSide);
    across = (w + tileW - 1) / tileW;
    down = (h + tileH - 1) / tileH;
  }
  int Count() const { return across * down; }
  Tile At(int k) const {
    Tile t;
    t.left = (k % across) * tileW;
    t.top = (k / across) * tileH;
    t.width = std::min(tileW, width - t.left);
    t.height = std::min(tileH, height - t.top);
    return t;
  }
};

// What the workers need, made before they start and shared with them.
struct Job {
  const PictureRequest& req;
  SceneColorTable colors;
  const HelixState& state;
  double viewMatrix[16];
  double pixelX = 0, pixelY = 0;
  SceneMeshes meshes;
  Tiling tiling;
  // The ranges of strand pieces each pass of a tile is cut into, each
  // drawn on its own and composited by depth; a "quality" pass drawn whole
  // (1) is summed by the worker that drew it.
  int ranges = 1;
  Job(const PictureScene& scene, const SceneColorTable& c) : Job(scene.request, scene.rope, c) {}
  Job(const PictureRequest& r, const HelixState& s, const SceneColorTable& c)
      : req(r), colors(c), state(s), tiling(req.width, req.height) {}
  bool Quality() const { return req.switches.quality; }
  int Passes() const { return Quality() ? kPasses : 1; }
  bool SummedByWorkers() const { return Quality() && ranges == 1; }
  // Unit u: tile u / (passes * ranges), then pass, then range.
  int PartsPerTile() const { return Passes() * ranges; }
};

// The worker's own context, of exactly the tile's size.
std::unique_ptr<OffscreenContext> workerContext(const Job& job) {
  // One rasteriser thread a worker: the workers fill the cores, and at the
  // densities worth splitting the driver's own threads only wait on each
  // other. A value the user set stays.
  ::setenv("LP_NUM_THREADS", "1", 0);
  std::string error;
  auto ctx = OffscreenContext::CreateForTiles(job.req.width, job.req.height, kDefaultTileSide, &error);
  if (!ctx) throw Failure("no offscreen OpenGL context: " + error);
  if (ctx->Width() != job.tiling.tileW || ctx->Height() != job.tiling.tileH)
    throw TextError("the driver's framebuffer is smaller than a tile");
  ctx->MakeCurrent();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SetupLighting();
  return ctx;
}

void clearTile() {
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Passes of "quality": each tile's sum of the passes this worker drew, sent
// when it moves on to another tile and at the end.
void drawPasses(Job& job, SplitWorkerLink& link) {
  auto ctx = workerContext(job);
  int tileIndex = -1, passes = 0;
  Tile tile;
  std::vector<std::uint16_t> sum;
  std::vector<unsigned char> px;
  const auto send = [&] {
    if (passes == 0) return;
    SplitHeader h;
    h.value[0] = tileIndex;
    h.value[1] = passes;
    if (!link.Send(h, {{sum.data(), sum.size() * sizeof sum[0]}})) throw TextError("the parent is gone");
    passes = 0;
  };
  for (std::int64_t u; (u = link.NextUnit()) >= 0;) {
    ThrowIfNoRoomToDraw();
    const int t = static_cast<int>(u / kPasses), pass = static_cast<int>(u % kPasses);
    if (t != tileIndex) {
      send();
      tileIndex = t;
      tile = job.tiling.At(t);
      sum.assign(tile.Pixels() * 4, 0);
      px.resize(tile.Pixels() * 4);
    }
    ProjectPictureTile(job.req, tile.left, tile.top, tile.width, tile.height);
    clearTile();
    float x = 0, y = 0;
    QualityPassShift(pass / QualityAccumulator::kGrid, pass % QualityAccumulator::kGrid, job.pixelX, job.pixelY, &x,
                     &y);
    // Every pass but the picture's very first follows a whole frame.
    DrawFramePieces(job.state, job.colors, job.req.switches, job.meshes, job.viewMatrix, true, x, y,
                    WindowRect{tile.width, tile.height}, 0, INT64_MAX, u > 0);
    ctx->ReadRgba(tile.width, tile.height, px.data(), static_cast<std::size_t>(tile.width) * 4);
    for (std::size_t k = 0; k < px.size(); ++k) sum[k] = static_cast<std::uint16_t>(sum[k] + px[k]);
    ++passes;
  }
  send();
}

// A unit of an anti-aliased picture: rows [top, top + height) of the large
// picture, within tile `tile`.
struct Band {
  int tile = 0, top = 0, height = 0;
};

// Each tile of the large picture cut into bands of about kBandRows rows, so
// that the few tiles that hold the rope are shared out too. The bands meet
// at rows that are multiples of n, so a block of n x n pixels lies within
// one band of each tile it reaches.
constexpr int kBandRows = 128;
std::vector<Band> bandsOf(const Tiling& tiling, int n) {
  const int rows = (kBandRows + n - 1) / n * n;
  std::vector<Band> bands;
  for (int t = 0; t < tiling.Count(); ++t) {
    const Tile tile = tiling.At(t);
    for (int top = tile.top; top < tile.top + tile.height;) {
      const int end = std::min(tile.top + tile.height, (top / rows + 1) * rows);
      bands.push_back({t, top, end - top});
      top = end;
    }
  }
  return bands;
}

// Bands of an anti-aliased picture's large one: each drawn as part of its
// tile (the tile's viewport and projection, its other rows cut off by the
// scissor, which changes no pixel inside it) and summed over the blocks of
// the picture it reaches, sent as those sums.
void drawAveraged(Job& job, int n, const std::vector<Band>& bands, SplitWorkerLink& link) {
  auto ctx = workerContext(job);
  std::vector<unsigned char> px;
  for (std::int64_t u; (u = link.NextUnit()) >= 0;) {
    const Band& band = bands[static_cast<std::size_t>(u)];
    const Tile tile = job.tiling.At(band.tile);
    ProjectPictureTile(job.req, tile.left, tile.top, tile.width, tile.height);
    // The band's rows in the tile's framebuffer, counted from its bottom.
    const int bottom = tile.height - (band.top - tile.top) - band.height;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, bottom, tile.width, band.height);
    clearTile();
    // Every tile but the first follows a whole frame, as in one process.
    DrawFramePieces(job.state, job.colors, job.req.switches, job.meshes, job.viewMatrix, false, 0.0f, 0.0f,
                    WindowRect{tile.width, band.height, 0, bottom}, 0, INT64_MAX, band.tile > 0);
    glDisable(GL_SCISSOR_TEST);
    const std::size_t rowBytes = static_cast<std::size_t>(tile.width) * 4;
    px.resize(rowBytes * static_cast<std::size_t>(band.height));
    ctx->ReadRgba(tile.width, band.height, px.data(), rowBytes, bottom);
    const BlockSums sums = SumBlocks(n, tile.left, band.top, tile.width, band.height, px.data(), rowBytes);
    SplitHeader head;
    head.unit = u;
    head.value[0] = sums.x0;
    head.value[1] = sums.y0;
    head.value[2] = sums.width;
    head.value[3] = sums.height;
    if (!link.Send(head, {{sums.sum.data(), sums.sum.size() * sizeof sums.sum[0]}})) throw TextError("the parent is gone");
  }
}

// The first piece of range r of ranges, by the pieces in view.
std::int64_t rangeStart(const std::vector<unsigned char>& visible, std::int64_t inView, int r, int ranges) {
  if (r <= 0) return 0;
  if (r >= ranges) return static_cast<std::int64_t>(visible.size());
  const std::int64_t want = inView * r / ranges;
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    if (seen >= want) return static_cast<std::int64_t>(i);
    seen += visible[i];
  }
  return static_cast<std::int64_t>(visible.size());
}

// Ranges of a frame's pieces (of a "quality" pass, or of a plain frame):
// colour and depth of the pixels the range drew, within their bounding box.
void drawRanges(Job& job, SplitWorkerLink& link) {
  auto ctx = workerContext(job);
  int visibleOf = -1;
  std::vector<unsigned char> visible;
  std::int64_t inView = 0;
  std::vector<unsigned char> rgba, box;
  std::vector<std::uint32_t> depth, rowBuf;
  for (std::int64_t u; (u = link.NextUnit()) >= 0;) {
    ThrowIfNoRoomToDraw();
    const int t = static_cast<int>(u / job.PartsPerTile());
    const int pass = static_cast<int>(u / job.ranges % job.Passes()), r = static_cast<int>(u % job.ranges);
    const Tile tile = job.tiling.At(t);
    const WindowRect rect{tile.width, tile.height};
    ProjectPictureTile(job.req, tile.left, tile.top, tile.width, tile.height);
    if (visibleOf != t) {
      visible = FramePieceVisibility(job.state, job.req.switches, job.meshes, job.viewMatrix, rect);
      inView = 0;
      for (const unsigned char v : visible) inView += v;
      visibleOf = t;
    }
    const std::int64_t from = rangeStart(visible, inView, r, job.ranges);
    const std::int64_t to = rangeStart(visible, inView, r + 1, job.ranges);
    clearTile();
    float x = 0, y = 0;
    if (job.Quality())
      QualityPassShift(pass / QualityAccumulator::kGrid, pass % QualityAccumulator::kGrid, job.pixelX, job.pixelY,
                       &x, &y);
    // Every pass but the picture's first follows a whole frame (of the pass
    // or the tile before).
    DrawFramePieces(job.state, job.colors, job.req.switches, job.meshes, job.viewMatrix, job.Quality(), x, y, rect,
                    from, to, u / job.ranges > 0);
    const std::size_t w = static_cast<std::size_t>(tile.width), h = static_cast<std::size_t>(tile.height);
    rgba.resize(w * h * 4);
    ctx->ReadRgba(tile.width, tile.height, rgba.data(), w * 4);
    depth.resize(w * h);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, tile.width, tile.height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
    glPopClientAttrib();
    // GL's rows run bottom up; the colour's top down.
    rowBuf.resize(w);
    for (std::size_t y = 0; y < h / 2; ++y) {
      std::uint32_t* a = depth.data() + y * w;
      std::uint32_t* b = depth.data() + (h - 1 - y) * w;
      std::memcpy(rowBuf.data(), a, w * 4);
      std::memcpy(a, b, w * 4);
      std::memcpy(b, rowBuf.data(), w * 4);
    }
    std::size_t x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        if (depth[y * w + x] != kFarthest) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x + 1);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y + 1);
        }
    SplitHeader head;
    head.unit = u;
    head.value[0] = t;
    head.value[1] = r;
    if (x1 <= x0) {
      if (!link.Send(head, {})) throw TextError("the parent is gone");
      continue;
    }
    const std::size_t bw = x1 - x0, bh = y1 - y0;
    head.value[2] = static_cast<std::int32_t>(x0);
    head.value[3] = static_cast<std::int32_t>(y0);
    head.value[4] = static_cast<std::int32_t>(bw);
    head.value[5] = static_cast<std::int32_t>(bh);
    box.resize(bw * bh * 8);
    for (std::size_t y = 0; y < bh; ++y) {
      std::memcpy(box.data() + y * bw * 4, rgba.data() + ((y0 + y) * w + x0) * 4, bw * 4);
      std::memcpy(box.data() + bw * bh * 4 + y * bw * 4, depth.data() + (y0 + y) * w + x0, bw * 4);
    }
    if (!link.Send(head, {{box.data(), box.size()}})) throw TextError("the parent is gone");
  }
}

// The parent's side: the tiles in the making, each handed to finish(tile,
// rgba top row first) once all its parts are in.
class Assembler {
 public:
  Assembler(const Job& job, std::function<void(const Tile&, std::vector<unsigned char>&)> finish)
      : job_(job), finish_(std::move(finish)) {}

  void Take(const SplitHeader& h, std::vector<unsigned char>&& bytes) {
    const int t = h.value[0];
    if (t < 0 || t >= job_.tiling.Count()) throw TextError("a render worker sent a tile that does not exist");
    const Tile tile = job_.tiling.At(t);
    const std::size_t pixels = tile.Pixels();
    if (job_.SummedByWorkers()) {
      if (bytes.size() != pixels * 4 * sizeof(std::uint16_t)) throw TextError("a render worker sent a sum of the wrong size");
      addToSum(t, tile, reinterpret_cast<const std::uint16_t*>(bytes.data()), h.value[1]);
      return;
    }
    // A range of one pass: composited with the pass's other ranges.
    const std::int64_t key = h.unit / job_.ranges;
    if (h.unit < 0 || key / job_.Passes() != t) throw TextError("a render worker sent a part that does not exist");
    Composite& part = composites_[key];
    if (part.rgba.empty()) {
      part.rgba.assign(pixels * 4, 255);
      part.depth.assign(pixels, kFarthest);
      part.range.assign(pixels, UINT16_MAX);
    }
    const std::size_t x0 = static_cast<std::size_t>(h.value[2]), y0 = static_cast<std::size_t>(h.value[3]);
    const std::size_t bw = static_cast<std::size_t>(h.value[4]), bh = static_cast<std::size_t>(h.value[5]);
    const std::uint16_t range = static_cast<std::uint16_t>(h.value[1]);
    if (x0 + bw > static_cast<std::size_t>(tile.width) || y0 + bh > static_cast<std::size_t>(tile.height) ||
        bytes.size() != bw * bh * 8)
      throw TextError("a render worker sent a part of the wrong size");
    const unsigned char* colour = bytes.data();
    const unsigned char* depthBytes = bytes.data() + bw * bh * 4;
    const std::size_t w = static_cast<std::size_t>(tile.width);
    for (std::size_t y = 0; y < bh; ++y)
      for (std::size_t x = 0; x < bw; ++x) {
        std::uint32_t z;
        std::memcpy(&z, depthBytes + (y * bw + x) * 4, 4);
        const std::size_t at = (y0 + y) * w + x0 + x;
        // The nearer fragment; of two as near, the one drawn first.
        if (z < part.depth[at] || (z == part.depth[at] && range < part.range[at])) {
          part.depth[at] = z;
          part.range[at] = range;
          std::memcpy(part.rgba.data() + at * 4, colour + (y * bw + x) * 4, 4);
        }
      }
    if (++part.done < job_.ranges) return;
    std::vector<unsigned char> rgba = std::move(part.rgba);
    composites_.erase(key);
    if (!job_.Quality()) return finish_(tile, rgba);
    std::vector<std::uint16_t> pass(rgba.begin(), rgba.end());
    addToSum(t, tile, pass.data(), 1);
  }

 private:
  struct Composite {
    int done = 0;
    std::vector<unsigned char> rgba;
    std::vector<std::uint32_t> depth;
    std::vector<std::uint16_t> range;
  };
  struct Sum {
    int passes = 0;
    std::vector<std::uint16_t> sum;
  };

  // Adds passes passes of tile t; the tile is finished with all of them.
  void addToSum(int t, const Tile& tile, const std::uint16_t* add, int passes) {
    Sum& s = sums_[t];
    if (s.sum.empty()) s.sum.assign(tile.Pixels() * 4, 0);
    for (std::size_t k = 0; k < s.sum.size(); ++k) s.sum[k] = static_cast<std::uint16_t>(s.sum[k] + add[k]);
    s.passes += passes;
    if (s.passes < kPasses) return;
    std::vector<unsigned char> rgba(s.sum.size());
    for (std::size_t k = 0; k < rgba.size(); ++k)
      rgba[k] = static_cast<unsigned char>((2u * s.sum[k] + kPasses) / (2u * kPasses));
    sums_.erase(t);
    finish_(tile, rgba);
  }

  const Job& job_;
  std::function<void(const Tile&, std::vector<unsigned char>&)> finish_;
  std::map<std::int64_t, Composite> composites_;
  std::map<int, Sum> sums_;
};

// How many ranges each "quality" pass is cut into for workers processes:
// whole passes leave workers idle at the end when they do not share out
// evenly (25 passes on 10 workers take 3 rounds); cut into r ranges they
// take about 25 r / workers rounds of a range each. A range costs a
// composite by depth, a little more than a pass summed by its worker.
int passRanges(int workers, int tiles) {
  const double units = static_cast<double>(kPasses) * tiles;
  int best = 1;
  double bestCost = 1e300;
  for (int r = 1; r <= 4; ++r) {
    const double rounds = std::ceil(units * r / std::max(workers, 1)) / r;
    const double cost = rounds + (r > 1 ? 0.05 * r : 0.0);
    if (cost < bestCost - 1e-9) {
      bestCost = cost;
      best = r;
    }
  }
  return best;
}

// Draws req with workers processes, handing each finished tile to finish;
// false when no worker could be started.
// An anti-aliased picture: the bands of its large one's tiles shared out,
// their sums added up here, and each row of the picture handed to finish as
// a tile one row high once it is whole.
bool drawAveragedSplit(const PictureScene& scene, const SceneColorTable& colors, int workers,
                       const std::function<void(const Tile&, std::vector<unsigned char>&)>& finish) {
  const PictureRequest& req = scene.request;
  const PictureRequest big = DrawnRequest(req);
  Job job(big, scene.rope, colors);
  RequestViewMatrix(big, job.viewMatrix);
  PicturePixelSize(big, &job.pixelX, &job.pixelY);
  BuildFrameMeshes(scene.rope, big.switches, job.meshes);
  const int n = req.antialias;
  std::vector<unsigned char> row;
  ScreenAverage average(req.width, req.height, n, job.tiling.tileW, job.tiling.tileH,
                        [&](int y, const unsigned char* rgba) {
                          row.assign(rgba, rgba + static_cast<std::size_t>(req.width) * 4);
                          finish(Tile{0, y, req.width, 1}, row);
                        });
  const std::vector<Band> bands = bandsOf(job.tiling, n);
  const std::int64_t units = static_cast<std::int64_t>(bands.size());
  const bool ran = RunSplitWorkers(
      workers, units, [&job, n, &bands](SplitWorkerLink& link) { drawAveraged(job, n, bands, link); },
      [&](const SplitHeader& h, std::vector<unsigned char>&& bytes) {
        const std::size_t cells = static_cast<std::size_t>(std::max(h.value[2], 0)) *
                                  static_cast<std::size_t>(std::max(h.value[3], 0));
        if (h.unit < 0 || h.unit >= units || bytes.size() != cells * 4 * sizeof(std::uint16_t))
          throw TextError("a render worker sent a part of the wrong size");
        average.Add(h.value[0], h.value[1], h.value[2], h.value[3], reinterpret_cast<const std::uint16_t*>(bytes.data()));
      });
  if (ran && !average.Complete()) throw TextError("a render worker's share of the picture is missing");
  return ran;
}

bool drawSplit(const PictureScene& scene, const SceneColorTable& colors, int workers,
               const std::function<void(const Tile&, std::vector<unsigned char>&)>& finish) {
  const PictureRequest& req = scene.request;
  if (req.width < 1 || req.height < 1) throw TextError("RenderPicture: the picture is empty");
  if (req.antialias > 1) return drawAveragedSplit(scene, colors, workers, finish);
  Job job(scene, colors);
  RequestViewMatrix(req, job.viewMatrix);
  PicturePixelSize(req, &job.pixelX, &job.pixelY);
  BuildFrameMeshes(scene.rope, req.switches, job.meshes);
  job.ranges = job.Quality() ? passRanges(workers, job.tiling.Count()) : std::clamp(workers, 1, 256);
  const std::int64_t units = static_cast<std::int64_t>(job.tiling.Count()) * job.PartsPerTile();
  Assembler assembler(job, finish);
  return RunSplitWorkers(
      workers, units, [&job](SplitWorkerLink& link) { job.SummedByWorkers() ? drawPasses(job, link) : drawRanges(job, link); },
      [&assembler](const SplitHeader& h, std::vector<unsigned char>&& bytes) { assembler.Take(h, std::move(bytes)); });
}

std::unique_ptr<OffscreenContext> contextHere(const PictureRequest& req) {
  std::string error;
  const PictureRequest drawn = DrawnRequest(req);
  auto ctx = OffscreenContext::CreateForTiles(drawn.width, drawn.height, kDefaultTileSide, &error);
  if (!ctx) throw Failure("no offscreen OpenGL context: " + error);
  return ctx;
}

}  // namespace

RgbImage RenderPictureSplit(const PictureScene& scene, int workers) {
  const PictureRequest& req = scene.request;
  RgbImage image;
  image.width = req.width;
  image.height = req.height;
  image.rgb.resize(static_cast<std::size_t>(std::max(req.width, 0)) * static_cast<std::size_t>(std::max(req.height, 0)) *
                   3);
  const bool split = drawSplit(scene, req.colors, workers, [&](const Tile& t, std::vector<unsigned char>& rgba) {
    for (int y = 0; y < t.height; ++y) {
      const unsigned char* src = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) * 4;
      unsigned char* dst =
          image.rgb.data() + (static_cast<std::size_t>(t.top + y) * static_cast<std::size_t>(req.width) + t.left) * 3;
      for (int x = 0; x < t.width; ++x) {
        dst[3 * x] = src[4 * x];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
      }
    }
  });
  if (split) return image;
  auto ctx = contextHere(req);
  return RenderPictureInTiles(*ctx, scene);
}

RgbaImage RenderTransparentPictureSplit(const PictureScene& scene, int workers) {
  const PictureRequest& req = scene.request;
  // As RenderTransparentPicture: every material with alpha 0 over the white clear.
  const SceneColorTable colors = TransparentColors(req.colors);
  RgbaImage image = EmptyRgbaPicture(req);
  const bool split = drawSplit(scene, colors, workers, [&](const Tile& t, std::vector<unsigned char>& rgba) {
    for (int y = 0; y < t.height; ++y) {
      unsigned char* row = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) * 4;
      CoverageFromWhite(row, static_cast<std::size_t>(t.width));
      std::memcpy(
          image.rgba.data() + (static_cast<std::size_t>(t.top + y) * static_cast<std::size_t>(req.width) + t.left) * 4,
          row, static_cast<std::size_t>(t.width) * 4);
    }
  });
  if (split) return image;
  auto ctx = contextHere(req);
  return RenderTransparentPicture(*ctx, scene);
}

namespace {

// Quads of all strands together: the strands share the rope's length, with
// about g / pi samples a unit of length and g quads round each.
double strandQuads(const PictureRequest& req) {
  const double g = ClampGridDensity(req.rope.gridDensity);
  return UsedRopeLength(req.rope) * g / 3.141592653589793 * g;
}

// The share of the strands' samples that the view shows (with a tube's
// width round the world rectangle): only their pieces are drawn.
double shareInView(const PictureScene& scene) {
  const PictureRequest& req = scene.request;
  const HelixState& s = scene.rope;
  double m[16];
  RequestViewMatrix(req, m);
  double scale = 0;
  for (int c = 0; c < 3; ++c) scale = std::max(scale, std::hypot(m[4 * c], m[4 * c + 1], m[4 * c + 2]));
  const double margin = scale;  // a tube's diameter, turned and stretched as the view stretches it
  std::int64_t inside = 0, all = 0;
  for (int k = 0; k < SampledStrandCount(s); ++k) {
    const SampledStrand st = StrandAt(s, k);
    for (std::int32_t i = 0; st.points && i < st.count; ++i) {
      const WK3D& p = st.points[i];
      const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
      const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
      inside += x >= req.xmin - margin && x <= req.xmax + margin && y >= req.ymin - margin && y <= req.ymax + margin;
      ++all;
    }
  }
  return all > 0 ? static_cast<double>(inside) / static_cast<double>(all) : 0.0;
}

}  // namespace

double FrontEndSeconds(const PictureScene& scene) {
  const PictureRequest& req = scene.request;
  // Fitted to one process on the software rasteriser: about 175 ns a quad
  // in view, each pass. The filling of pixels is left out: the rasteriser
  // already shares it among its own threads, and processes gain nothing on
  // it.
  const double passes = req.switches.quality ? kPasses : 1;
  return passes * strandQuads(req) * shareInView(scene) * 175e-9;
}

bool SplitPays(const PictureScene& scene) { return FrontEndSeconds(scene) >= kSplitSeconds; }

std::size_t SplitWorkerMemoryEstimate(const PictureRequest& req) {
  // Measured with each worker's private memory (Private_Dirty) at sides up
  // to 2048 and densities up to 1000, plus 20 %: a context with one
  // rasteriser thread, about 50 bytes of the driver's for each quad a
  // worker draws in one frame (a "quality" pass draws them all, a plain
  // range its share), and the tile read back, summed and composited.
  // An anti-aliased picture's tiles are of its large picture.
  const int n = std::max(req.antialias, 1);
  const double tile = static_cast<double>(std::min(std::max(req.width, 1) * n, kDefaultTileSide)) *
                      std::min(std::max(req.height, 1) * n, kDefaultTileSide);
  return static_cast<std::size_t>((80e6 + strandQuads(req) * 50 + tile * 40) * 1.2);
}

}  // namespace torvisk
