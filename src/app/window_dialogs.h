#pragma once
// What the window asks the user through the toolkit's own boxes, choosers
// and menus, and where it reports an error that escapes a handler: one
// record of functions the window owns (TForm1::Dialogs). Tests put
// recorders and stubs in its place, so that no test waits on a real dialog.
#include <string>

namespace torvisk {

class TForm1;

// The error report that stands in for the toolkit's default one: a message
// box in the program.
using ErrorReporter = void (*)(const char* text);
// The colour dialog. Returns nonzero when the user confirms; r, g, b carry
// the start colour in and the chosen one out.
using ColorChooserFn = int (*)(const char* title, unsigned char& r, unsigned char& g, unsigned char& b);
// A file dialog: true with *name set when the user confirms a name.
using FileDialogFn = bool (*)(const char* title, const char* filter, std::string* name);
// Asked before a file the save dialog did not ask about is replaced; true
// replaces.
using ConfirmFn = bool (*)(const char* name);
// The chart's right-click menu, shown at the pointer: the chosen item's
// label, or null when the menu is dismissed.
using ChartMenuFn = const char* (*)(const char* const* items, int count);
// The 3D view's right-click menu (form_view_menu.cpp). An entry: its label,
// the key that does the same (0: none), whether it is a toggle and is on,
// and whether a line follows it. The shown menu answers with the chosen
// entry's label, or null when dismissed.
struct ViewMenuEntry {
  const char* label;
  int shortcut;
  bool toggle;
  bool on;
  bool lineAfter;
};
using ViewMenuFn = const char* (*)(const ViewMenuEntry* entries, int count);
// Lets the window handle its pending events between the pictures of a
// series drawn on the event loop (Fl::check()).
using SeriesEventsFn = void (*)(TForm1& form);

struct WindowDialogs {
  ErrorReporter reportError;
  ColorChooserFn chooseColor;
  FileDialogFn savePicture;  // pictures and the chart
  FileDialogFn saveView;
  FileDialogFn openView;
  ConfirmFn confirmReplace;
  ChartMenuFn chartMenu;
  ViewMenuFn viewMenu;
  SeriesEventsFn seriesEvents;

  // The toolkit's own.
  static WindowDialogs Native();
};

}  // namespace torvisk
