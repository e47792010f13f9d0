#pragma once
// The numbers behind a picture, for the file written beside it.
#include "mesh/scene_fit.h"

#include <string>

namespace torvisk {

// CSV, one header line and one row: w, R1, R2, H, Lav, K and points as
// `torvisk params` gives them, then the rope length and grid density used,
// the size, the 16 numbers of the view matrix (column-major) and the world
// rectangle, all at full precision, and for ropes of more than two strands
// the strand count. With derived, the first five columns of `torvisk params
// --derived` follow, for a framed view (req.framing) its look (empty when
// none) and fit (0 or 1), and for a rope with a core its diameter and
// whether it binds last, so that every other column keeps its place. The numbers are those of the scene's rope and resolved request,
// as the picture was drawn from them.
std::string PictureParamsCsv(const PictureScene& scene, bool derived = false);

}  // namespace torvisk
