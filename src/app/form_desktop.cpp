// The window as a desktop citizen: its class and icon (shared with every
// dialog), titled message boxes, the toolkit's own file chooser, and Tab.
#include "app/form.h"
#include "app/form_pages.h"
#include "app/window_icon.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>

#include <algorithm>

namespace torvisk {

namespace {

// Tab and Shift+Tab in the main window go round its own order; every other
// event takes the toolkit's way.
// In the file chooser's name box, a "/" that replaces the whole text begins
// a new full path. The chooser itself would take it for a change to the
// folder "" (the current one) and write that folder in again before the
// path being typed; the "/" is put in here, and the path typed after it
// goes on as the chooser's own typing.
bool BeginTypedPath(int event) {
  if (event != FL_KEYBOARD || Fl::event_length() != 1 || Fl::event_text()[0] != '/') return false;
  if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return false;
  auto* input = dynamic_cast<Fl_File_Input*>(Fl::focus());
  if (!input || input->readonly()) return false;
  const int from = std::min(input->position(), input->mark()), to = std::max(input->position(), input->mark());
  if (from != 0 || to != input->size()) return false;
  input->value("/");
  input->position(1);
  return true;
}

int DispatchEvent(int event, Fl_Window* window) {
  if (BeginTypedPath(event)) return 1;
  if (event == FL_KEYBOARD && window && Fl::event_key() == FL_Tab &&
      !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))) {
    if (auto* form = dynamic_cast<TForm1*>(window->top_window())) {
      // The toolkit's own handling would record the event; controls taking
      // the focus ask which event brings it.
      Fl::e_number = event;
      form->FocusNext((Fl::event_state() & FL_SHIFT) != 0);
      return 1;
    }
  }
  return Fl::handle_(event, window);
}

}  // namespace

void TForm1::SetupDesktop() {
  // WM_CLASS "torvisk", "Torvisk" on this window and every dialog, so that a
  // task bar groups them and finds the launcher entry.
  Fl_Window::default_xclass("torvisk");
  xclass("torvisk");
  static const RgbaIcon icon = DrawWindowIcon(64);
  static const Fl_RGB_Image image(icon.rgba.data(), icon.size, icon.size, 4);
  Fl_Window::default_icon(&image);
  fl_message_title_default("Torvisk");
  // The desktop's chooser would write a recently-used list and warn on stderr.
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  Fl::event_dispatch(DispatchEvent);
}

std::vector<Fl_Widget*> TForm1::TabOrder() const {
  std::vector<Fl_Widget*> order;
  const Fl_Widget* page = PageControl1->value();
  if (page == TabSheet1) {
    const ParametersPage& par = Parameters();
    order = {par.EditWsr,       par.EditRz,   par.EditH,         par.EditLsr,         par.EditKz,
             par.ComboBoxStrands, par.EditCore, par.ShapeCore, par.ChBoxCore, par.ButtonOptimum,
             par.EditDerived};
  } else if (page == TabSheet2) {
    const GraphicsPage& gr = Graphics();
    // The colour swatches come after the page's given order (Space opens
    // the chooser).
    order = {gr.EditNaObw, gr.Button1,  gr.EditLRazem,    gr.Button5,  gr.ChBoxGrid,
             gr.ChBoxAkum, gr.ChBoxH2, gr.ChBoxKoncowke, gr.ChBoxLine, gr.Shape0,
             gr.Shape1,    gr.Shape2,  gr.Shape3,        gr.Shape4,   gr.Shape5};
  } else if (page == TabSheet3) {
    const PicturesPage& pic = Pictures();
    // The series button comes after the page's given order, so that a
    // keyboard alone can start and stop a series (Space).
    order = {pic.EditWpocz,      pic.EditWkonc,      pic.EditWN,           pic.EditNameFiles,
             pic.DriveComboBox1, pic.DirectoryListBox1, pic.SButtonSave};
  }
  order.push_back(PageControl1);
  order.push_back(SBarWsr);
  // Last the 3D view, for its keys.
  order.push_back(Panel);
  return order;
}

void TForm1::FocusNext(bool backward) {
  const std::vector<Fl_Widget*> order = TabOrder();
  const int n = static_cast<int>(order.size());
  // The focus may sit inside a control of the list (or nowhere in it).
  int at = -1;
  for (Fl_Widget* f = Fl::focus(); f && at < 0; f = f->parent()) {
    const auto it = std::find(order.begin(), order.end(), f);
    if (it != order.end()) at = static_cast<int>(it - order.begin());
  }
  const int start = at >= 0 ? at : (backward ? n : -1);
  for (int k = 1; k <= n; ++k) {
    const int i = (((start + (backward ? -k : k)) % n) + n) % n;
    Fl_Widget* w = order[static_cast<std::size_t>(i)];
    if (w == PageControl1) {
      // The tab headers hold the page's controls, and take_focus would see
      // the focus already inside them.
      if (!w->visible_focus() || !w->handle(FL_FOCUS)) continue;
      Fl::focus(w);
      w->redraw();
      return;
    }
    if (w->take_focus()) return;
  }
}

}  // namespace torvisk
