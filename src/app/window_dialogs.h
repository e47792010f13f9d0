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
// A file dialog: true with *name set when the user confirms a name, and
// *filterChosen (0 before the call) the line of filter shown then. Filters
// are "Name\tpattern" lines.
using FileDialogFn = bool (*)(const char* title, const char* filter, std::string* name, int* filterChosen);
// Asked before files are replaced, with the question whole
// ("'rope.bmp' exists. Replace it?"): true replaces, false (Cancel) keeps
// every file as it is.
using ConfirmFn = bool (*)(const char* question);
// A right-click menu of items (the chart's, the folder list's), shown at
// the pointer: the chosen item's label, or null when it is dismissed.
using PopUpMenuFn = const char* (*)(const char* const* items, int count);
// A question answered with a line of text: true with *text set when the
// user confirms it.
using TextDialogFn = bool (*)(const char* title, const char* question, std::string* text);
// The 3D view's right-click menu (form_view_menu.cpp). An entry: its label,
// the key that does the same (0: none), whether it is a toggle and is on,
// and whether a line follows it. The menu shows at the pointer, or, when
// *at is given (the keyboard opened it), with its corner at that point of
// the window in front; it answers with the chosen entry's label, or null
// when dismissed.
struct ViewMenuEntry {
  const char* label;
  int shortcut;
  bool toggle;
  bool on;
  bool lineAfter;
};
struct MenuPlace {
  int x, y;
};
using ViewMenuFn = const char* (*)(const ViewMenuEntry* entries, int count, const MenuPlace* at);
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
  PopUpMenuFn popUpMenu;
  TextDialogFn askText;
  ViewMenuFn viewMenu;
  SeriesEventsFn seriesEvents;

  // The toolkit's own.
  static WindowDialogs Native();
};

}  // namespace torvisk
