#pragma once
// The options render and series share: what the picture shows and how large
// it is, the rope's sampling, the background, and view files; render's
// turns, the chart's figure options and the mesh's scale. The Python module
// takes its arguments through the same options.
#include "cli/options.h"
#include "figure/chart_geometry.h"
#include "render/picture.h"

#include <optional>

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

// A comma-separated list of helix2, tip, line, box, handles and props (the
// box, the handles and the tip); sets those hide switches.
bool ParseHideList(const std::string& text, SceneSwitches& sw);

// What the shared options refuse together, as the one line a command
// gives; empty when they go together.
std::string PictureRefusal(const PictureOptions& pic);

// Appends the shared options, which write into pic (it must outlive the parse).
// --look sets the orientation at once (in the order of the options); --fit
// is recorded in request.framing, and FitRequest (model/view_framing.h) does
// it for each picture once its w and size are known.
void AddPictureOptions(std::vector<Option>& options, PictureOptions& pic);

// render's --turn DX,DY: one drag of the view in whole pixels, repeatable;
// turning clears the look the matrix was set to.
Option TurnOption(PictureRequest& req);

// chart's options of the figure itself: --w (the markers), --size, --strands,
// --values and --dpi (0 while not given).
void AddChartOptions(std::vector<Option>& options, ChartFigure& figure, int& dpi);

// mesh's --scale: the tube diameter in file units (kMeshScaleLimit).
Option MeshScaleOption(double& scale);

}  // namespace torvisk
