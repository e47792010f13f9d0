#pragma once
// The options render and series share: what the picture shows and how large
// it is, the rope's sampling, the background, framing and view files; and
// render's turns. Options over a PictureOptions, which each command's table
// reaches within its own arguments.
#include "cli/options.h"
#include "model/picture_settings.h"

#include <string>
#include <vector>

namespace torvisk {

struct PictureOptions {
  PictureRequest request;
  bool transparent = false;
  // Whether request.rope.w was given, by render's --w or by a view file (a
  // series sets w itself and ignores it).
  bool wGiven = false;
  // The resolution written into the picture files (--dpi); 0 for none.
  int dpi = 0;
  // The view files read, which no output may overwrite.
  std::vector<std::string> viewFiles;
};

// A comma-separated list of the parts of kHideParts; sets those hide switches.
bool ParseHideList(const std::string& text, SceneSwitches& sw);

// What the shared options refuse together, as the one line a command
// gives; empty when they go together.
std::string PictureRefusal(const PictureOptions& pic);

// The shared options, in the order the help lists them: --size, --quality,
// --antialias, --grid, --hide, --strands, --rope-length, --grid-density, --background,
// --fit, --look, --dpi, --view. --look sets the orientation at once (in the
// order of the options); --fit is recorded in request.framing, and
// ResolvePicture (mesh/scene_fit.h) does it for each picture once its w and
// size are known.
const std::vector<Option<PictureOptions>>& PictureOptionGroup();

// render's --w: the rope's w, noted as given.
Option<PictureOptions> PictureShapeRatioOption();
// render's --turn DX,DY: one drag of the view in whole pixels, repeatable;
// turning clears the look the matrix was set to.
Option<PictureOptions> TurnOption();

}  // namespace torvisk
