// The window's creation and destruction.
#include "app/form.h"

#include "app/dispatch.h"
#include "app/form_pages.h"
#include "app/view_frame.h"
#include "model/view_rotation.h"

#include <FL/x.H>

namespace torvisk {

TForm1::TForm1(const WindowDialogs& dialogs)
    : Fl_Double_Window(579, 131, 551, 485),
      Dialogs(dialogs),
      parameters_(std::make_unique<ParametersPage>()),
      graphics_(std::make_unique<GraphicsPage>()),
      pictures_(std::make_unique<PicturesPage>()),
      viewFrame_(std::make_unique<ViewFrame>()) {
  SetupDesktop();
  BuildControls();
  // Closing the window destroys the form's state while its windows still
  // exist; Escape, which the toolkit takes for a close, does nothing here.
  callback(
      [](Fl_Widget* w, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        auto* form = static_cast<TForm1*>(w);
        if (!form->Destroyed()) Dispatch(*form, [&] { form->FormDestroy(form); });
        form->hide();
      },
      nullptr);
  Dispatch(*this, [&] { FormCreate(this); });
  // The keyboard starts on w: the scroll bar is the w control of every page.
  if (!destroyed_) SBarWsr->take_focus();
}

TForm1::~TForm1() {
  if (!destroyed_) Dispatch(*this, [&] { FormDestroy(this); });
  Fl::remove_timeout(RestCallback, this);
  EndRopeBuilds();
  EndFrameSteps();
  hide();
}

void TForm1::FormCreate(Fl_Widget* Sender) {
  App.ViewWindow.SetPaintBox(PaintBox);
  App.ViewWindow.Scale(-3, -24, 3, 9);
  // The panel's window exists only once the form's does.
  if (!shown()) show();
  if (!Panel->shown()) Panel->show();
  App.GlContext.Inicjuj(fl_xid(Panel));
  SetStartupViewMatrix();
  App.GlContext.SetupLighting();
  ShapeMouseDown(nullptr, 0, 0, 0, 0);
  created_ = true;
  SBarWsrChange(Sender);
  PanelResize(Panel);
  WyznaczTypSkretkiNaDiagramie(Sender);
}

double* TForm1::RotateView(int dx, int dy) { return App.GlContext.RotateView(ViewMatrix, dx, dy); }

void TForm1::SetStartupViewMatrix() { SetStartupOrientation(RotateView(0, 0)); }

void TForm1::FormDestroy(Fl_Widget*) {
  destroyed_ = true;
  Fl::remove_timeout(RestCallback, this);
  EndRopeBuilds();
  EndFrameSteps();
  viewFrame_->keptKey.clear();
  App.GlContext.Usun();
  App.Helix1Points.reset();
  App.Helix2Points.reset();
  App.MoreStrandPoints.clear();
}

}  // namespace torvisk
