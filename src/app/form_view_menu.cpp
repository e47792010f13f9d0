// The 3D view's own actions: its right-click menu, its keys, and the rule
// that keeps one scale on both axes while Keep proportions is on. Every
// action goes through the handlers the mouse uses (the drags, the wheel's
// zoom, PanelResize), so that a key does what the matching gesture does.
#include "app/dispatch.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "app/help_window.h"
#include "mesh/scene_fit.h"
#include "model/view_framing.h"

#include <FL/Fl_Check_Button.H>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace torvisk {

namespace {

void ReadRect(const GRAFVCL& vw, double r[4]) {
  r[0] = vw.XMin();
  r[1] = vw.YMin();
  r[2] = vw.XMax();
  r[3] = vw.YMax();
}

bool SameRect(const GRAFVCL& vw, const double r[4]) {
  return vw.XMin() == r[0] && vw.YMin() == r[1] && vw.XMax() == r[2] && vw.YMax() == r[3];
}

// Moves the zoom centre to the middle of the rectangle (the view window sets
// it by percentages only).
void CentreZoom(GRAFVCL& vw) { vw.SetZoomCenter(50, 50); }

}  // namespace

void TForm1::PaintBoxContextMenu(Fl_Widget* Sender, bool fromKeyboard) {
  const ViewMenuEntry entries[] = {
      {kResetViewItem, FL_Home, false, false, false},
      {kFitItem, 'f', false, false, false},
      {kKeepProportionsItem, 'p', true, keepProportions_, true},
      {kStartLookItem, '1', false, false, false},
      {kSideLookItem, '2', false, false, false},
      {kEndLookItem, '3', false, false, false},
      {kObliqueLookItem, '4', false, false, true},
      {kSmoothEdgesItem, 0, true, smoothEdges_, true},
      {kHideBoxItem, 0, true, hideBox_, false},
      {kHideHandlesItem, 0, true, hideHandles_, false},
      {kHidePropsItem, 0, true, hideBox_ && hideHandles_ && Switches().hideTip, true},
      {kSavePictureItem, 0, false, false, false},
      {kSaveChartItem, 0, false, false, false},
      {kChartWindowItem, 'c', false, false, false},
  };
  // The keyboard's menu: over the view's corner, in the window's coordinates.
  const MenuPlace corner{Panel->x() + 12, Panel->y() + 12};
  const char* picked = Dialogs.viewMenu(entries, static_cast<int>(std::size(entries)), fromKeyboard ? &corner : nullptr);
  if (!picked) return;
  const std::string item = picked;
  if (item == kResetViewItem)
    ResetViewClick(Sender);
  else if (item == kFitItem)
    FitViewClick(Sender);
  else if (item == kKeepProportionsItem)
    KeepProportionsClick(Sender);
  else if (item == kStartLookItem)
    LookClick(Sender, ViewLook::Start);
  else if (item == kSideLookItem)
    LookClick(Sender, ViewLook::Side);
  else if (item == kEndLookItem)
    LookClick(Sender, ViewLook::End);
  else if (item == kObliqueLookItem)
    LookClick(Sender, ViewLook::Oblique);
  else if (item == kSmoothEdgesItem)
    SmoothEdgesClick(Sender);
  else if (item == kHideBoxItem || item == kHideHandlesItem || item == kHidePropsItem)
    HidePropsClick(Sender, picked);
  else if (item == kSavePictureItem)
    Button5Click(Sender);
  else if (item == kSaveChartItem)
    SaveChartClick(Sender);
  else if (item == kChartWindowItem)
    ChartWindowClick(Sender);
}

bool TForm1::PaintBoxKeyDown(Fl_Widget* Sender, int Key, int Shift, const char* Text) {
  // Ctrl and Alt keys belong to the window (Ctrl+S, Ctrl+O, Ctrl+Q).
  if (Shift & (FL_CTRL | FL_ALT | FL_META)) return false;
  const bool shift = (Shift & FL_SHIFT) != 0;
  const char typed = Text && Text[0] && !Text[1] ? Text[0] : 0;
  const int d = kKeyDragPixels;
  switch (Key) {
    case FL_Home: ResetViewClick(Sender); return true;
    case FL_Left: KeyDrag(Sender, -d, 0, shift); return true;
    case FL_Right: KeyDrag(Sender, d, 0, shift); return true;
    case FL_Up: KeyDrag(Sender, 0, -d, shift); return true;
    case FL_Down: KeyDrag(Sender, 0, d, shift); return true;
    default: break;
  }
  const bool in = Key == FL_KP + '+' || typed == '+' || typed == '=';
  if (in || Key == FL_KP + '-' || typed == '-') {
    // About the middle of the view, or after a fit or a look about the
    // framed scene's centre.
    const GRAFVCL& vw = App.ViewWindow;
    double cx = 0.5 * (vw.XMin() + vw.XMax()), cy = 0.5 * (vw.YMin() + vw.YMax());
    if (pivotSet_) EyeOfPoint(ViewMatrix, pivot_, &cx, &cy);
    ZoomViewAbout(Sender, cx, cy, in ? -1 : 1);
    return true;
  }
  const int k = (Key >= FL_KP + '1' && Key <= FL_KP + '4') ? Key - FL_KP : Key;
  switch (k) {
    case 'f': FitViewClick(Sender); return true;
    case 'c': ChartWindowClick(Sender); return true;
    case 'p': KeepProportionsClick(Sender); return true;
    case '1': LookClick(Sender, ViewLook::Start); return true;
    case '2': LookClick(Sender, ViewLook::Side); return true;
    case '3': LookClick(Sender, ViewLook::End); return true;
    case '4': LookClick(Sender, ViewLook::Oblique); return true;
    default: return false;
  }
}

void TForm1::HelpClick(Fl_Widget*) {
  if (!helpWindow_) helpWindow_ = MakeHelpWindow();
  helpWindow_->show();
}

Fl_Window* TForm1::HelpWindow() const { return helpWindow_.get(); }

void TForm1::KeyDrag(Fl_Widget* Sender, int dx, int dy, bool pan) {
  // The drag starts where the pointer was last seen; afterwards the
  // pointer's own last position and anchor are back, so that the mouse
  // carries on from where it is.
  const int lastX = App.LastMouseX, lastY = App.LastMouseY;
  struct Restore {
    int x, y;
    DragAnchor& anchor;
    DragAnchor saved;
    ~Restore() {
      App.LastMouseX = x;
      App.LastMouseY = y;
      anchor = saved;
    }
  } restore{lastX, lastY, Anchor, Anchor};
  if (pan) GRAFVCL::SetDragAnchor(Anchor, lastX, lastY);
  PaintBoxMouseMove(Sender, pan ? FL_BUTTON3 : FL_BUTTON1, lastX + dx, lastY + dy);
}

void TForm1::ResetViewClick(Fl_Widget* Sender) {
  SetStartupViewMatrix();
  GRAFVCL& vw = App.ViewWindow;
  // The start-up zoom centre is the world origin, the middle of this square.
  vw.Scale(-1, -1, 1, 1);
  CentreZoom(vw);
  vw.Scale(-3, -24, 3, 9);
  framing_ = ViewFraming{};
  pivotSet_ = false;
  PanelResize(Sender);
}

void TForm1::FitViewClick(Fl_Widget* Sender) {
  const std::optional<ViewLook> look = CurrentFraming().look;
  const FittedView f = FitView(App, Switches(), ViewMatrix, Panel->w(), Panel->h());
  std::memcpy(ViewMatrix, f.viewMatrix, sizeof ViewMatrix);
  GRAFVCL& vw = App.ViewWindow;
  vw.Scale(f.xmin, f.ymin, f.xmax, f.ymax);
  CentreZoom(vw);
  PanelResize(Sender);
  framing_.look = look;
  framing_.fit = true;
  std::memcpy(framingMatrix_, ViewMatrix, sizeof framingMatrix_);
  ReadRect(vw, framingRect_);
  pivot_ = f.centre;
  pivotSet_ = true;
}

void TForm1::LookClick(Fl_Widget* Sender, ViewLook look) {
  LookViewMatrix(look, ViewMatrix);
  framing_.look = look;
  std::memcpy(framingMatrix_, ViewMatrix, sizeof framingMatrix_);
  // Fitted, so that the rope seen from the new side is in the view.
  FitViewClick(Sender);
}

ViewFraming TForm1::CurrentFraming() const {
  ViewFraming f;
  if (framing_.look && std::equal(ViewMatrix, ViewMatrix + 16, framingMatrix_)) f.look = framing_.look;
  f.fit = framing_.fit && SameRect(App.ViewWindow, framingRect_) && std::equal(ViewMatrix, ViewMatrix + 16, framingMatrix_);
  return f;
}

void TForm1::HidePropsClick(Fl_Widget* Sender, const char* item) {
  const std::string what = item;
  if (what == kHideBoxItem) {
    hideBox_ = !hideBox_;
  } else if (what == kHideHandlesItem) {
    hideHandles_ = !hideHandles_;
  } else if (what == kHidePropsItem) {
    Fl_Check_Button* tip = Graphics().ChBoxKoncowke;
    const bool hide = !(hideBox_ && hideHandles_ && tip->value() != 0);
    hideBox_ = hideHandles_ = hide;
    tip->value(hide);
  }
  PaintBoxPaint(Sender);
}

void TForm1::SmoothEdgesClick(Fl_Widget* Sender) {
  smoothEdges_ = !smoothEdges_;
  PaintBoxPaint(Sender);
}

TForm1::PivotPlace TForm1::PivotPlaceNow() const {
  PivotPlace p;
  if (!pivotSet_) return p;
  const GRAFVCL& vw = App.ViewWindow;
  double x = 0, y = 0;
  EyeOfPoint(ViewMatrix, pivot_, &x, &y);
  p.set = true;
  p.fx = (x - vw.XMin()) / vw.WorldWidth();
  p.fy = (y - vw.YMin()) / vw.WorldHeight();
  return p;
}

void TForm1::KeepPivotAt(const PivotPlace& place) {
  if (!place.set) return;
  GRAFVCL& vw = App.ViewWindow;
  double x = 0, y = 0;
  EyeOfPoint(ViewMatrix, pivot_, &x, &y);
  const double w = vw.WorldWidth(), h = vw.WorldHeight();
  const double x0 = x - place.fx * w, y0 = y - place.fy * h;
  try {
    vw.Scale(x0, y0, x0 + w, y0 + h);
  } catch (const TextError&) {
    // At the limits of doubles the rectangle stays where the gesture left it.
  }
}

void TForm1::KeepProportionsClick(Fl_Widget* Sender) {
  keepProportions_ = !keepProportions_;
  // The rectangle shown now is the one kept in proportion from here on.
  if (keepProportions_) ReadRect(App.ViewWindow, keptRect_);
  std::memcpy(shownRect_, keptRect_, sizeof shownRect_);
  PanelResize(Sender);
}

void TForm1::KeepViewProportions() {
  if (!keepProportions_) return;
  GRAFVCL& vw = App.ViewWindow;
  // A rectangle changed by anything but this rule (a drag, a reset, a fit,
  // a loaded view) is the user's new one.
  if (!SameRect(vw, shownRect_)) ReadRect(vw, keptRect_);
  const double cx = 0.5 * (keptRect_[0] + keptRect_[2]), cy = 0.5 * (keptRect_[1] + keptRect_[3]);
  const double pw = vw.PixelWidth(), ph = vw.PixelHeight();
  // Pixels per world unit: the smaller of the two, so that all of the kept
  // rectangle stays in view.
  const double scale = std::min(pw / (keptRect_[2] - keptRect_[0]), ph / (keptRect_[3] - keptRect_[1]));
  const double hw = 0.5 * pw / scale, hh = 0.5 * ph / scale;
  try {
    vw.Scale(cx - hw, cy - hh, cx + hw, cy + hh);
  } catch (const TextError&) {
    // At the limits of doubles the rectangle stays as it is.
  }
  ReadRect(vw, shownRect_);
}

}  // namespace torvisk
