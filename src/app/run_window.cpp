/*
 * Opens the X display, hands it to the toolkit and the OpenGL binding, then runs the form's event
 * loop. Both need the display before TForm1 is built; if it cannot be opened, the result is 1.
 */
#include "app/dispatch.h"
#include "app/form.h"
#include "render/blad.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <X11/Xlib.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace torvisk {

int RunWindow(int argc, char** argv) {
  (void)argc;
  (void)argv;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs(
        "torvisk: no display to open (DISPLAY is not set or unreachable); for pictures without a window use "
        "'torvisk render' or 'torvisk series'\n",
        stderr);
    return 1;
  }
  fl_open_display(display);
  OPENGL::UseDisplay(fl_display);
  SetBladHandler(ShowBladBox);
  try {
    // Owned inside the try block, so an exception destroys the form before its message is shown.
    auto form = std::make_unique<TForm1>();
    form->show();
    Fl::run();
  } catch (const std::exception& e) {
    fl_alert("%s", e.what());
  }
  return 0;
}

}  // namespace torvisk
