// The toolkit's own message boxes, choosers and menus behind the window's
// dialogs.
#include "app/window_dialogs.h"

#include "app/file_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_ask.H>

#include <string>
#include <vector>

namespace torvisk {

namespace {

void AlertReporter(const char* text) { fl_alert("%s", text ? text : ""); }

int ColorChooser(const char* title, unsigned char& r, unsigned char& g, unsigned char& b) {
  return fl_color_chooser(title, r, g, b, -1);
}

// The chooser asks nothing before a file is replaced: the window asks, once,
// about the name it will write (which may have an extension added).
bool SaveDialog(const char* title, const char* filter, std::string* name, int* filterChosen) {
  return ChooseFile(true, title, filter, name, filterChosen);
}

bool OpenDialog(const char* title, const char* filter, std::string* name, int* filterChosen) {
  return ChooseFile(false, title, filter, name, filterChosen);
}

bool AskReplace(const char* question) {
  return fl_choice("%s", "Cancel", "Replace", nullptr, question) == 1;
}

const char* PopUpMenu(const char* const* items, int count) {
  std::vector<Fl_Menu_Item> menu(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i < count; ++i) menu[static_cast<std::size_t>(i)].label(items[i]);
  const Fl_Menu_Item* picked = menu[0].popup(Fl::event_x(), Fl::event_y());
  return picked ? picked->label() : nullptr;
}

const char* PopUpViewMenu(const ViewMenuEntry* entries, int count, const MenuPlace* at) {
  std::vector<Fl_Menu_Item> menu(static_cast<std::size_t>(count) + 1, Fl_Menu_Item{});
  // The toolkit leaves no room for a toggle's box when it lines up the
  // keys: the label of a toggle is given that room at its end, so that its
  // key stands apart ("Keep proportions   P", not "Keep proportionsP").
  std::vector<std::string> labels;
  labels.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) labels.push_back(std::string(entries[i].label) + (entries[i].toggle ? "      " : ""));
  for (int i = 0; i < count; ++i) {
    Fl_Menu_Item& item = menu[static_cast<std::size_t>(i)];
    const ViewMenuEntry& e = entries[i];
    item.label(labels[static_cast<std::size_t>(i)].c_str());
    item.shortcut(e.shortcut);
    int flags = 0;
    if (e.toggle) flags |= FL_MENU_TOGGLE | (e.on ? FL_MENU_VALUE : 0);
    if (e.lineAfter) flags |= FL_MENU_DIVIDER;
    item.flags = flags;
  }
  const Fl_Menu_Item* picked = at ? menu[0].popup(at->x, at->y) : menu[0].popup(Fl::event_x(), Fl::event_y());
  return picked ? entries[picked - menu.data()].label : nullptr;
}

bool AskText(const char* title, const char* question, std::string* text) {
  fl_message_title(title);
  const char* typed = fl_input("%s", text && !text->empty() ? text->c_str() : nullptr, question);
  if (!typed) return false;
  *text = typed;
  return true;
}

void CheckEvents(TForm1&) { Fl::check(); }

}  // namespace

WindowDialogs WindowDialogs::Native() {
  WindowDialogs d;
  d.reportError = AlertReporter;
  d.chooseColor = ColorChooser;
  d.savePicture = SaveDialog;
  d.saveView = SaveDialog;
  d.openView = OpenDialog;
  d.confirmReplace = AskReplace;
  d.popUpMenu = PopUpMenu;
  d.askText = AskText;
  d.viewMenu = PopUpViewMenu;
  d.seriesEvents = CheckEvents;
  return d;
}

}  // namespace torvisk
