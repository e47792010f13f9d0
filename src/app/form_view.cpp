// The 3D view: its paint, its resize and the mouse gestures over it.
#include "app/form.h"
#include "model/view_rotation.h"

#include <cmath>
#include <cstdlib>
#include <string>

void TForm1::PaintBoxMouseDown(Fl_Widget*, int, int, int X, int Y) { GRAFVCL::SetDragAnchor(X, Y); }

void TForm1::PaintBoxMouseMove(Fl_Widget* Sender, int Shift, int X, int Y) {
  const bool ctrl = (Shift & FL_CTRL) != 0;
  const bool left = (Shift & FL_BUTTON1) != 0;
  const bool right = (Shift & FL_BUTTON3) != 0;
  bool gesture = true;
  if (ctrl && left)
    App.ViewWindow.DragZoom(X, Y);
  else if (left)
    App.GlContext.RotateView(X - App.LastMouseX, Y - App.LastMouseY);
  else if (right)
    App.ViewWindow.DragPan(X, Y);
  else
    gesture = false;
  App.LastMouseX = X;
  App.LastMouseY = Y;
  if (gesture) PanelResize(Sender);
}

void TForm1::PaintBoxMouseWheel(Fl_Widget* Sender, int Dy, int X, int Y) {
  if (Dy == 0) return;
  GRAFVCL& vw = App.ViewWindow;
  // The Ctrl+drag factor of a notch's movement, raised to the notch count,
  // on both axes alike so that the picture keeps its shape.
  const double b = 1.0 + 5.0 * kWheelNotchPixels / vw.PixelWidth();
  const double f = std::pow(Dy > 0 ? b : 1.0 / b, std::abs(Dy));
  // The world point under the pointer stays where it is.
  const double cx = vw.XMin() + (X + 0.5) / vw.PixelWidth() * vw.WorldWidth();
  const double cy = vw.YMax() - (Y + 0.5) / vw.PixelHeight() * vw.WorldHeight();
  try {
    vw.Scale(cx + f * (vw.XMin() - cx), cy + f * (vw.YMin() - cy), cx + f * (vw.XMax() - cx),
             cy + f * (vw.YMax() - cy));
  } catch (const TextError&) {
    return;  // at the limits of the view window the wheel stops; nothing changes
  }
  PanelResize(Sender);
}

void TForm1::PaintBoxPaint(Fl_Widget* Sender) {
  (void)Sender;
  const GRAFVCL& vw = App.ViewWindow;
  ::PaintBoxPaint(App, App.SceneColors, Switches(), meshes_, vw.WorldWidth() / vw.PixelWidth(),
                  vw.WorldHeight() / vw.PixelHeight(), Panel->w(), Panel->h(), [this] {
                    if (BeforePresent) BeforePresent();
                    App.GlContext.SwapBuffers();
                  });
  ++FrameCount;
}

void TForm1::PanelResize(Fl_Widget* Sender) {
  const std::string status = "X= " + std::to_string(Panel->w()) + "   Y=" + std::to_string(Panel->h());
  StatusBar1->copy_label(status.c_str());
  App.ViewWindow.AdjustToPaintBox();
  if (App.GlContext.Initialized == 1) {
    const GRAFVCL& vw = App.ViewWindow;
    SetViewportAndProjection(Panel->w(), Panel->h(), vw.XMin(), vw.XMax(), vw.YMin(), vw.YMax());
  }
  if (Sender != Panel) PaintBoxPaint(Sender);
}
