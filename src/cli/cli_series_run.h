#pragma once
// Rendering the pictures of a series in worker processes. llvmpipe renders
// the contexts of one process through one rasteriser, so parallel pictures
// need separate processes; each child makes its own offscreen context after
// the fork, and the parent never touches EGL or GL.
#include "model/series.h"
#include "render/picture.h"

#include <string>

struct SeriesJob {
  SeriesPlan plan;
  SeriesSlice slice;          // the indices to render
  PictureRequest picture;     // everything but w
  std::string directory;
  std::string prefix;
  std::string extension;      // ".bmp" or ".png"
  int jobs = 1;               // worker processes, at least 1
  bool progressBar = false;   // a redrawn bar instead of one "k/n" line a picture
  bool transparent = false;   // PNG with alpha 0 where nothing was drawn
  bool sidecar = false;       // NAME.csv with the picture's numbers beside each picture
};

// Renders and writes every picture of the slice. Returns the exit status:
// 0 when all were written, 1 after the first failure (reported on stderr,
// naming the file; the pictures already written stay).
int RunSeriesJob(const SeriesJob& job);
