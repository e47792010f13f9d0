// Ctrl+S and Ctrl+O: the window's view to a view file and back.
#include "app/dispatch.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "base/failure.h"
#include "base/number_text.h"
#include "io/view_file.h"
#include "mesh/scene_fit.h"
#include "model/view_framing.h"
#include "model/strands.h"


#include <cmath>
#include <cstring>
#include <string>

namespace torvisk {

namespace {

constexpr const char* kViewFilter = "view\t*.view\nall\t*";

}  // namespace

int TForm1::handle(int event) {
  if (event == FL_SHORTCUT || event == FL_KEYBOARD) {
    const int state = Fl::event_state();
    const int key = Fl::event_key();
    // The Menu key and Shift+F10 open the view's menu, wherever the focus
    // is: its entries are the window's actions. F1 opens the help.
    const bool plain = !(state & (FL_CTRL | FL_ALT | FL_META));
    if (plain && (key == FL_Menu || (key == FL_F + 10 && (state & FL_SHIFT)))) {
      Dispatch(*this, [&] { PaintBoxContextMenu(PaintBox, true); });
      return 1;
    }
    if (plain && !(state & FL_SHIFT) && key == FL_F + 1) {
      Dispatch(*this, [&] { HelpClick(this); });
      return 1;
    }
    // Ctrl+Q closes the window as its close button does.
    if ((state & FL_CTRL) && !(state & (FL_ALT | FL_META | FL_SHIFT)) && key == 'q') {
      do_callback();
      return 1;
    }
    // Escape stops a running series, as a second click on its button does,
    // and every picture being saved.
    if (key == FL_Escape && (Pictures().SeriesRunning || SavesRunning()) && !(state & (FL_CTRL | FL_ALT | FL_META))) {
      if (Pictures().SeriesRunning) {
        Pictures().SButtonSave->value(0);
        Pictures().SButtonSave->redraw();
      }
      StopSaves();
      return 1;
    }
    if ((state & FL_CTRL) && !(state & (FL_ALT | FL_META)) && (key == 's' || key == 'o')) {
      std::uint16_t code = key == 's' ? 'S' : 'O';
      Dispatch(*this, [&] { FormKeyDown(this, code, state); });
      return 1;
    }
  }
  return Fl_Double_Window::handle(event);
}

void TForm1::FormKeyDown(Fl_Widget* Sender, std::uint16_t& Key, int Shift) {
  if (!(Shift & FL_CTRL)) return;
  if (Key == 'S')
    SaveViewClick(Sender);
  else if (Key == 'O')
    OpenViewClick(Sender);
}

void TForm1::SaveViewClick(Fl_Widget*) {
  // Taken before the dialog opens; the state does not change meanwhile.
  const ViewState view = CurrentView();
  // A name without an extension gets the one the open dialog lists.
  const std::optional<std::string> name = AskSaveName(Dialogs.saveView, "Save view", kViewFilter);
  if (!name) return;
  try {
    SaveViewFile(*name, view);
  } catch (const Failure& f) {
    ReportError(f.what());
  }
}

void TForm1::OpenViewClick(Fl_Widget* Sender) {
  std::string name;
  int chosen = 0;
  if (!Dialogs.openView("Open view", kViewFilter, &name, &chosen)) return;
  ViewState view;
  std::string error;
  // A refused file changes nothing.
  if (!LoadViewFile(name, &view, &error)) {
    ReportError(error.c_str());
    return;
  }
  ApplyView(view, Sender);
}

ViewState TForm1::CurrentView() const {
  ViewState v;
  v.rope = RopeInputsOf(App);
  // The core as typed: the view keeps it also where this w has none.
  v.rope.core = ChartCore();
  std::memcpy(v.viewMatrix, ViewMatrix, sizeof v.viewMatrix);
  const GRAFVCL& vw = App.ViewWindow;
  v.xmin = vw.XMin();
  v.ymin = vw.YMin();
  v.xmax = vw.XMax();
  v.ymax = vw.YMax();
  for (int i = 0; i < 6; ++i) SetSlotColor(v.colors.slot[i], Swatch(i)->Brush());
  SetSlotColor(v.colors.slot[kCoreColorSlot], Parameters().ShapeCore->Brush());
  v.switches = Switches();
  v.framing = CurrentFraming();
  return v;
}

void TForm1::ApplyView(const ViewState& view, Fl_Widget*) {
  GraphicsPage& gr = Graphics();
  ParametersPage& par = Parameters();
  for (int i = 0; i < 6; ++i) Swatch(i)->SetBrush(SlotColor(view.colors.slot[i]));
  par.ShapeCore->SetBrush(SlotColor(view.colors.slot[kCoreColorSlot]));
  ShapeMouseDown(nullptr, 0, 0, 0, 0);
  par.ChBoxCore->value(view.switches.hideCore);
  // In the box's own words: a diameter with the user's decimal separator.
  const RopeCore& core = view.rope.core;
  par.EditCore->value(
      (core.kind == RopeCore::Kind::Diameter ? FormatGeneral(core.diameter) : CoreText(core)).c_str());
  if (IsRefused(par.EditCore)) EditNaBialo(par.EditCore);
  const bool coreChanged = !(par.TypedCore == view.rope.core);
  par.TypedCore = view.rope.core;
  gr.ChBoxGrid->value(view.switches.viewGrid);
  gr.ChBoxAkum->value(view.switches.quality);
  gr.ChBoxH2->value(view.switches.hideHelix2);
  gr.ChBoxKoncowke->value(view.switches.hideTip);
  gr.ChBoxLine->value(view.switches.hideLine);
  hideBox_ = view.switches.hideBox;
  hideHandles_ = view.switches.hideHandles;
  // The apply step at the end of the w chain reads these two boxes.
  gr.EditLRazem->value(FormatGeneral(view.rope.ropeLength).c_str());
  gr.EditNaObw->value(std::to_string(view.rope.gridDensity).c_str());
  std::memcpy(ViewMatrix, view.viewMatrix, sizeof ViewMatrix);
  App.ViewWindow.Scale(view.xmin, view.ymin, view.xmax, view.ymax);
  // As the panel's own resize does: projection only, no frame yet.
  PanelResize(Panel);
  framing_ = view.framing;
  std::memcpy(framingMatrix_, ViewMatrix, sizeof framingMatrix_);
  const GRAFVCL& vw = App.ViewWindow;
  const double rect[4] = {vw.XMin(), vw.YMin(), vw.XMax(), vw.YMax()};
  std::memcpy(framingRect_, rect, sizeof framingRect_);
  // The window itself as the sender: the w box and the scroll bar follow w,
  // and the chain draws the one frame.
  App.w = view.rope.w;
  Parameters().ComboBoxStrands->value(view.rope.strandCount - kMinStrandCount);
  if (App.StrandCount != view.rope.strandCount || coreChanged) {
    App.StrandCount = view.rope.strandCount;
    RedrawChartPicture();
  }
  SBarWsrChange(this);
  // A framed view turns and zooms about its scene's centre, as after Fit.
  pivotSet_ = view.framing.fit || view.framing.look.has_value();
  if (pivotSet_) pivot_ = FitView(App, Switches(), ViewMatrix, Panel->w(), Panel->h()).centre;
}

}  // namespace torvisk
