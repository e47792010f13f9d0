// The 3D view: its paint, its resize and the mouse gestures over it.
#include "app/form.h"
#include "model/view_rotation.h"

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
