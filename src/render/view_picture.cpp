#include "render/view_picture.h"

#include "base/text_error.h"
#include "render/gl.h"
#include "render/lighting.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/quality_average.h"
#include "render/scene.h"
#include "render/smooth_frame.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace torvisk {

namespace {

using Clock = std::chrono::steady_clock;

// A step of about this long between two questions whether to go on: the
// drawing stops well within a second of being asked to.
constexpr double kStepSeconds = 0.05;
constexpr std::int64_t kMaxPieces = std::int64_t{1} << 20;

// Draws slices until the frame is complete; false when told to stop first.
bool DrawAllSlices(PlainFrameSlices& slices, std::int64_t& pieces, const std::function<bool()>& go) {
  for (;;) {
    const Clock::time_point start = Clock::now();
    if (slices.DrawSlice(pieces)) return true;
    // The rasteriser's own threads go on while the next slice is handed
    // over; the wait for them comes with the read-back.
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (took < kStepSeconds / 2 && pieces < kMaxPieces)
      pieces *= 2;
    else if (took > kStepSeconds && pieces > 1)
      pieces = std::max<std::int64_t>(1, pieces / 2);
    if (!go()) return false;
  }
}

}  // namespace

std::optional<RgbImage> DrawViewPicture(OffscreenContext& ctx, const ViewPicture& p, SceneMeshes& meshes,
                                        const KeepDrawing& keepDrawing) {
  if (!p.rope) throw TextError("DrawViewPicture: no rope to draw");
  if (p.width != ctx.Width() || p.height != ctx.Height())
    throw TextError("DrawViewPicture: the picture size differs from the offscreen context's");
  MakeCurrentAndLit(ctx);
  SetViewportAndProjection(p.width, p.height, p.xmin, p.xmax, p.ymin, p.ymax);
  const HelixState& rope = *p.rope;
  BuildFrameMeshes(rope, p.switches, meshes);
  const int passes = p.switches.quality ? QualityAccumulator::kPasses : 1;
  if (!keepDrawing(0, passes)) return std::nullopt;
  // The size of a pixel in world units, as the window works it out.
  const double pixelX = (p.xmax - p.xmin) / p.width, pixelY = (p.ymax - p.ymin) / p.height;
  std::int64_t pieces = 512;
  SmoothFrame smooth;
  if (!p.switches.quality && p.smoothEdges && smooth.Begin(p.width, p.height, p.xmin, p.xmax, p.ymin, p.ymax)) {
    // The frame drawn larger, tile by tile, as the window draws it.
    while (!smooth.Finished()) {
      smooth.BeginTile();
      PlainFrameSlices slices(rope, p.colors, p.switches, meshes, p.viewMatrix, smooth.TileWidth(),
                              smooth.TileHeight());
      if (!DrawAllSlices(slices, pieces, [&] { return keepDrawing(0, passes); })) {
        smooth.AbandonTile();
        return std::nullopt;
      }
      smooth.EndTile();
    }
    smooth.Present();
  } else if (!p.switches.quality) {
    PlainFrameSlices slices(rope, p.colors, p.switches, meshes, p.viewMatrix, p.width, p.height);
    if (!DrawAllSlices(slices, pieces, [&] { return keepDrawing(0, passes); })) return std::nullopt;
  } else {
    QualityAccumulator& q = meshes.Quality();
    q.Begin(p.width, p.height);
    while (!q.Finished()) {
      int i = 0, j = 0;
      q.BeginPass(&i, &j);
      float x = 0, y = 0;
      QualityPassShift(i, j, pixelX, pixelY, &x, &y);
      PlainFrameSlices slices(rope, p.colors, p.switches, meshes, p.viewMatrix, p.width, p.height, x, y);
      const int done = q.PassesDone();
      if (!DrawAllSlices(slices, pieces, [&] { return keepDrawing(done, passes); })) {
        q.AbandonPass();
        return std::nullopt;
      }
      q.EndPass();
      if (!q.Finished() && !keepDrawing(q.PassesDone(), passes)) return std::nullopt;
    }
    q.Present();
  }
  RgbImage image = ctx.ReadPixels();
  keepDrawing(passes, passes);
  return image;
}

}  // namespace torvisk
