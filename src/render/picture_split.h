#pragma once
// A picture drawn by several worker processes at once, byte for byte the
// picture one process draws (render/picture.h).
//
// - "quality": the 25 shifted passes are shared out; each worker adds up
//   the 8-bit passes it drew in integers, and the parent adds the workers'
//   sums and rounds the average once. A sum of integers does not depend on
//   its order, so the average is exactly the one process's.
// - A plain picture: the frame's strand pieces are cut into as many ranges
//   in drawing order as there are workers, each with about the same number
//   of pieces in view; each worker draws its range (the props with the
//   last) with colour and depth, and the parent keeps at every pixel the
//   nearest fragment, of the earliest range where two are equally near: the
//   depth test (GL_LESS) keeps the first of equal fragments, so this is the
//   fragment the whole frame drawn at once keeps.
// - Anti-aliased (PictureRequest::antialias): the tiles of the large picture
//   are cut into bands of rows, which are shared out; each worker draws a
//   band as part of its tile (the tile's viewport and projection, the other
//   rows cut off by the scissor, which changes no pixel within it), sums it
//   over the blocks of the picture it reaches, and the parent adds the sums
//   and rounds each pixel once (render/screen_average.h).
// Pictures larger than a tile go tile by tile, each tile's passes or ranges
// shared out in turn.
//
// The meshes are built here before the workers start, and the workers
// share them. The window can draw its "quality" frame this way too: the
// frame is the picture of a scene made from its state.
#include "base/image.h"
#include "model/picture_settings.h"
#include "mesh/scene_fit.h"

#include <cstddef>

namespace torvisk {

// Both raise as RenderPictureInTiles and RenderTransparentPicture, and
// StopRequested on a stop (see render/split_workers.h). Where no worker can
// be started the picture is drawn in this process. Call them where no GL
// context is current (see render/split_workers.h).
RgbImage RenderPictureSplit(const PictureScene& scene, int workers);
RgbaImage RenderTransparentPictureSplit(const PictureScene& scene, int workers);

// About how long one process spends in the front end drawing the scene (the
// vertices of its passes, on one core): the work the workers share.
double FrontEndSeconds(const PictureScene& scene);
// Whether drawing req on several cores pays for starting the workers: more
// than about half a second of the front end's work ("quality" of a dense
// rope, a plain picture of a very dense one in view). Filling pixels, which
// one process already does on all cores, does not count.
bool SplitPays(const PictureScene& scene);
// About the memory a worker takes beyond what it shares with the parent
// (the meshes): its context, the tile's buffers, the driver's own; bytes.
std::size_t SplitWorkerMemoryEstimate(const PictureRequest& req);

}  // namespace torvisk
