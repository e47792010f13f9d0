// The toolkit's own message boxes, choosers and menus behind the window's
// dialogs.
#include "app/window_dialogs.h"

#include "app/file_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_ask.H>

#include <vector>

namespace torvisk {

namespace {

void AlertReporter(const char* text) { fl_alert("%s", text ? text : ""); }

int ColorChooser(const char* title, unsigned char& r, unsigned char& g, unsigned char& b) {
  return fl_color_chooser(title, r, g, b, -1);
}

bool SavePictureDialog(const char* title, const char* filter, std::string* name) {
  // No overwrite prompt and no default extension: the name is used as typed.
  return ChooseFile(true, title, filter, false, name);
}

bool SaveViewDialog(const char* title, const char* filter, std::string* name) {
  return ChooseFile(true, title, filter, true, name);
}

bool OpenViewDialog(const char* title, const char* filter, std::string* name) {
  return ChooseFile(false, title, filter, false, name);
}

bool AskReplace(const char* name) {
  return fl_choice("%s already exists.\nReplace it?", "Cancel", "Replace", nullptr, name) == 1;
}

const char* PopUpChartMenu(const char* const* items, int count) {
  std::vector<Fl_Menu_Item> menu(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i < count; ++i) menu[static_cast<std::size_t>(i)].label(items[i]);
  const Fl_Menu_Item* picked = menu[0].popup(Fl::event_x(), Fl::event_y());
  return picked ? picked->label() : nullptr;
}

const char* PopUpViewMenu(const ViewMenuEntry* entries, int count) {
  std::vector<Fl_Menu_Item> menu(static_cast<std::size_t>(count) + 1, Fl_Menu_Item{});
  for (int i = 0; i < count; ++i) {
    Fl_Menu_Item& item = menu[static_cast<std::size_t>(i)];
    const ViewMenuEntry& e = entries[i];
    item.label(e.label);
    item.shortcut(e.shortcut);
    int flags = 0;
    if (e.toggle) flags |= FL_MENU_TOGGLE | (e.on ? FL_MENU_VALUE : 0);
    if (e.lineAfter) flags |= FL_MENU_DIVIDER;
    item.flags = flags;
  }
  const Fl_Menu_Item* picked = menu[0].popup(Fl::event_x(), Fl::event_y());
  return picked ? picked->label() : nullptr;
}

void CheckEvents(TForm1&) { Fl::check(); }

}  // namespace

WindowDialogs WindowDialogs::Native() {
  WindowDialogs d;
  d.reportError = AlertReporter;
  d.chooseColor = ColorChooser;
  d.savePicture = SavePictureDialog;
  d.saveView = SaveViewDialog;
  d.openView = OpenViewDialog;
  d.confirmReplace = AskReplace;
  d.chartMenu = PopUpChartMenu;
  d.viewMenu = PopUpViewMenu;
  d.seriesEvents = CheckEvents;
  return d;
}

}  // namespace torvisk
