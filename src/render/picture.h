#pragma once
// The picture the window shows at start-up for one w, rendered offscreen:
// start-up ViewMatrix (turned by the given drags), world rectangle
// (-3, -24) to (3, 9), the given colours and switches.
#include "model/helix_state.h"
#include "render/image_file.h"
#include "render/scene.h"

#include <string>
#include <utility>
#include <vector>

class OffscreenContext;

struct PictureRequest {
  double w = 0.707107;
  double ropeLength = 40.0;
  int gridDensity = 40;
  int width = 249;
  int height = 481;
  SceneSwitches switches;
  SceneColorTable colors = DefaultSceneColors();
  std::vector<std::pair<int, int>> turns;  // RotateView drags applied in order
  // When set, the whole view matrix instead of the start-up one; turns are
  // applied after it.
  bool hasViewMatrix = false;
  double viewMatrix[16] = {};
  double xmin = -3, ymin = -24, xmax = 3, ymax = 9;
};

// Computes the helix for req.w (as the window does, clamping the inputs) and
// renders it into ctx, which must have req's size. Raises TextError where the
// window would report an error (w >= 1).
RgbImage RenderPicture(OffscreenContext& ctx, const PictureRequest& req, HelixState* stateOut = nullptr);
