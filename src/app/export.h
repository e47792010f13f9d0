#pragma once
// Saving pictures of the 3D view: one picture through the save dialog, or a
// numbered series into the folder of the Pictures page. The pictures are
// read from the OpenGL context, never from the screen, so a window or dialog
// lying over the view never ends up in them.
#include "base/image.h"

#include <string>

class Fl_Widget;

namespace torvisk {

class FolderPicker;
class TForm1;

// Renders the current state once more, to the end before it returns, and
// reads the frame from the back buffer before it is presented: Panel's
// size, top row first.
RgbImage CapturePanel(TForm1& form, Fl_Widget* sender);

// The place picker and folder list of the form's Pictures page.
FolderPicker& PictureFolders(TForm1& form);

}  // namespace torvisk
