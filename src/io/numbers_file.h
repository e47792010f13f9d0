#pragma once
// The numbers behind a picture, for the file written beside it.
#include "model/helix_state.h"
#include "model/picture_settings.h"

#include <string>

namespace torvisk {

// CSV, one header line and one row: w, R1, R2, H, Lav, K and points as
// `torvisk params` gives them, then the rope length and grid density used,
// the size, the 16 numbers of the view matrix (column-major) and the world
// rectangle, all at full precision, and for ropes of more than two strands
// the strand count. With derived, the five columns of `torvisk params
// --derived` follow, and for a framed view (req.framing) its look (empty
// when none) and fit (0 or 1) last, so that every other column keeps its
// place. s is the state the picture was drawn from.
std::string PictureParamsCsv(const PictureRequest& req, const HelixState& s, bool derived = false);

}  // namespace torvisk
