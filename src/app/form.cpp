// The window's creation and destruction.
#include "app/form.h"

#include "app/dispatch.h"
#include "app/form_pages.h"
#include "app/chart_window.h"
#include "app/picture_jobs.h"
#include "app/view_frame.h"
#include "base/failure.h"
#include "model/view_rotation.h"

#include "app/window_settings.h"
#include "base/quoted.h"
#include "io/file_output.h"

#include <FL/x.H>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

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
  UseSettings();
  // Every save of the window asks before it replaces a file, a read-only
  // one too ("... exists and is read-only. Replace it?"): where the
  // commands refuse such a file without --force, the window's answer is
  // the user's.
  ReplaceReadOnlyFiles(true);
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
  EndSaves();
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

void TForm1::UseSettings() {
  settingsPath_ = WindowSettingsPath();
  std::string warning;
  const WindowSettings s = LoadWindowSettings(settingsPath_, &warning);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  if (s.width && s.height) size(std::max(*s.width, kMinWindowWidth), std::max(*s.height, kMinWindowHeight));
  if (s.colors)
    for (int i = 0; i < 6; ++i) Swatch(i)->SetBrush((*s.colors)[static_cast<std::size_t>(i)]);
  struct stat st {};
  if (s.folder && ::stat(s.folder->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Pictures().Folders->SetFolder(*s.folder);
  if (s.keepProportions && *s.keepProportions) {
    // Kept for the start-up rectangle, which FormCreate sets.
    keepProportions_ = true;
    const double start[4] = {-3, -24, 3, 9};
    std::memcpy(keptRect_, start, sizeof keptRect_);
    std::memcpy(shownRect_, start, sizeof shownRect_);
  }
}

void TForm1::KeepSettings() {
  // A settings file its owner made read-only is theirs to keep as it is.
  if (!settingsPath_.empty() && IsReadOnlyFile(settingsPath_)) {
    std::fprintf(stderr, "torvisk: the window's settings %s are read-only and were left as they are\n",
                 Quoted(settingsPath_).c_str());
    return;
  }
  WindowSettings s;
  s.width = w();
  s.height = h();
  std::array<std::uint32_t, 6> colors{};
  for (int i = 0; i < 6; ++i) colors[static_cast<std::size_t>(i)] = Swatch(i)->Brush();
  s.colors = colors;
  if (!CurrentDirectory.empty()) s.folder = CurrentDirectory;
  s.keepProportions = keepProportions_;
  try {
    SaveWindowSettings(settingsPath_, s);
  } catch (const Failure& f) {
    std::fprintf(stderr, "torvisk: the window's settings were not kept: %s\n", f.what());
  }
}

void TForm1::FormDestroy(Fl_Widget*) {
  KeepSettings();
  destroyed_ = true;
  // Saves in progress end first: nothing more is written once the window goes.
  EndSaves();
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
