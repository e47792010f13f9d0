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

// Tiles of this side keep a framebuffer at 16 MB of colour, whatever the
// size of the picture.
constexpr int kDefaultTileSide = 2048;

// The picture of req at its full size, drawn in tiles of ctx's size (ctx may
// be smaller than the picture or as large; OffscreenContext::CreateForTiles
// makes one). Every tile projects its own part of the world rectangle with
// the pixel size and "quality" shifts of the whole picture, so the tiles join
// without a seam. A picture that fits in ctx is drawn exactly as
// RenderPicture draws it; a tiled one differs from a single large
// framebuffer's only where the rasteriser rounds differently away from its
// origin (a colour level here and there). Raises like RenderPicture.
RgbImage RenderPictureInTiles(OffscreenContext& ctx, const PictureRequest& req, HelixState* stateOut = nullptr);
// The same with a transparent background: alpha is the scene's coverage, 0
// where nothing was drawn and in between on the averaged edges of "quality",
// and partly covered pixels carry the scene's own colour, not its mix with
// the white background.
RgbaImage RenderTransparentPicture(OffscreenContext& ctx, const PictureRequest& req,
                                   HelixState* stateOut = nullptr);

// The view matrix req draws with: its own or the start-up one, then its
// turns. The program-wide ViewMatrix is left as it was.
void RequestViewMatrix(const PictureRequest& req, double out[16]);


// The numbers behind a picture as CSV, one header line and one row: w, R1,
// R2, H, Lav, K and points as `torvisk params` gives them, then the rope
// length and grid density used, the size, the 16 numbers of the view matrix
// (column-major) and the world rectangle, all at full precision. s is the
// state the picture was drawn from.
std::string PictureParamsCsv(const PictureRequest& req, const HelixState& s);
