#pragma once
// A view file: the state that makes a picture (the rope's fields of
// kRopeFields: w, the strand count when it is not 2, rope length, grid
// density; the view matrix, the world rectangle, the six colours and the five check
// boxes, and for a framed view its look and fit), saved as small human-readable text so a figure made in the window
// can be made again exactly, in the window or on a server.
#include "base/failure.h"
#include "model/picture_settings.h"

#include <string>

namespace torvisk {

// Whole or not at all (temporary file, then rename). Raises Failure with a
// line naming the file or the fault.
void SaveViewFile(const std::string& path, const ViewState& view);
// All or nothing: *view is written only when every field is present, known
// and in range; otherwise false with a message naming the line and the fault.
// "-" reads standard input, waiting for it while no stop is requested
// (base/stop_request.h): after a stop, false with "stopped by a signal".
bool LoadViewFile(const std::string& path, ViewState* view, std::string* error);
// ApplyViewToRequest and ViewStateOf, between a view and a picture's
// request, are in model/picture_settings.h.

}  // namespace torvisk
