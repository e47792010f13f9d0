#pragma once
// A picture rendered offscreen as its PictureScene (mesh/scene_fit.h:
// the request resolved, its rope made) gives it.
#include "base/image.h"
#include "model/picture_settings.h"
#include "mesh/scene_fit.h"

#include <cstddef>

namespace torvisk {

class OffscreenContext;

// The picture req is drawn as: with screen-space anti-aliasing
// (req.antialias above 1) the large one, antialias times req's size in each
// direction over the same world rectangle, otherwise req itself. Contexts
// for req are made for its size. Raises TextError for a factor above
// kMaxAntialias or one with "quality".
PictureRequest DrawnRequest(const PictureRequest& req);

// Renders the scene's rope as its request says into ctx, which must have
// the size of DrawnRequest(scene.request).
RgbImage RenderPicture(OffscreenContext& ctx, const PictureScene& scene);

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
// origin (a colour level here and there).
// Anti-aliased, the large picture is drawn in tiles of ctx's size, made
// for DrawnRequest(req) (OffscreenContext::CreateForTiles with
// kDefaultTileSide, as for any large picture), and averaged as
// render/screen_average.h says: exactly the large picture, drawn as such,
// averaged over its blocks.
RgbImage RenderPictureInTiles(OffscreenContext& ctx, const PictureScene& scene);
// The same with a transparent background: alpha is the scene's coverage, 0
// where nothing was drawn and in between on the averaged edges of "quality",
// and partly covered pixels carry the scene's own colour, not its mix with
// the white background.
RgbaImage RenderTransparentPicture(OffscreenContext& ctx, const PictureScene& scene);

// The pieces of drawing a picture that the pictures drawn by several
// processes (render/picture_split.h) share with these.
// The world size of one pixel of req's picture.
void PicturePixelSize(const PictureRequest& req, double* pixelX, double* pixelY);
// Viewport and projection for the tile of req's picture whose top-left
// pixel is (left, top) (top row 0) and whose size is tw x th, drawn into
// the lower-left corner of the current context's framebuffer.
void ProjectPictureTile(const PictureRequest& req, int left, int top, int tw, int th);
// Turns pixels drawn with alpha 0 over a white clear (RenderTransparentPicture)
// into coverage: alpha 0 where nothing was drawn, the scene's own colour
// where something partly covers the pixel.
void CoverageFromWhite(unsigned char* rgba, std::size_t pixels);
// The colours a transparent picture is drawn with (RenderTransparentPicture):
// colors with alpha 0 in every slot.
SceneColorTable TransparentColors(const SceneColorTable& colors);
// req's transparent picture before it is drawn: its size, every byte 0.
RgbaImage EmptyRgbaPicture(const PictureRequest& req);
// ctx made current, with the lighting set the first time: once, under the
// identity model-view matrix, as the window sets it.
void MakeCurrentAndLit(OffscreenContext& ctx);

// About the most memory one process takes to render req and write it (a
// little above what was measured): the program and the GL libraries, the
// tile's framebuffers (twice with "quality"), the whole picture, and the
// PNG encoder's copy when png. Bytes.
std::size_t PictureMemoryEstimate(const PictureRequest& req, bool png, bool transparent);

}  // namespace torvisk
