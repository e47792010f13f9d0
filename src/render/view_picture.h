#pragma once
// The 3D view's frame drawn away from the window, on an offscreen context of
// the caller's thread, in the steps the window draws it (slices of strand
// pieces, one "quality" pass after another, the tiles of a smooth frame),
// so that the bytes are the window's and the drawing can stop between any
// two steps.
#include "base/image.h"
#include "model/helix_state.h"
#include "model/picture_settings.h"

#include <functional>
#include <optional>

namespace torvisk {

class OffscreenContext;
class SceneMeshes;

// What the window's frame is made of at one moment.
struct ViewPicture {
  const HelixState* rope = nullptr;  // the rope as sampled; the caller keeps it
  SceneColorTable colors = DefaultSceneColors();
  SceneSwitches switches;
  double viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The world rectangle of the orthographic projection, and the view's size.
  double xmin = -3, xmax = 3, ymin = -24, ymax = 9;
  int width = 249, height = 481;
  // The view menu's Smooth edges (render/smooth_frame.h), unless "quality"
  // is ticked.
  bool smoothEdges = false;
};

// Told how far the frame is (passes done of the passes it has: 0 of 1 for a
// plain frame until it is done) between steps; false stops the drawing.
using KeepDrawing = std::function<bool(int passesDone, int passes)>;

// Draws picture into ctx, which must have its size, with meshes of its rope
// (built here when they are not yet); top row first. Nothing when
// keepDrawing said to stop. Raises TextError where the window's frame would.
std::optional<RgbImage> DrawViewPicture(OffscreenContext& ctx, const ViewPicture& picture, SceneMeshes& meshes,
                                        const KeepDrawing& keepDrawing);

}  // namespace torvisk
