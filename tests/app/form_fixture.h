#pragma once
// One main window per test program, built as the program builds it, with
// recorders in place of the message boxes.
// GoogleTest before the X headers, whose macros (None, Bool) it would trip over.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dispatch.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "base/number_text.h"
#include "render/blad.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>
#include <string>
#include <vector>

using namespace torvisk;

inline std::vector<std::string>& ReportedErrors() {
  static std::vector<std::string> errors;
  return errors;
}
inline std::vector<std::string>& BladBoxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

// The chart's right-click menu in tests: records each showing and answers
// with ChartMenuAnswer() (null: dismissed), so no test waits on a real menu.
inline int& ChartMenuShown() {
  static int shown = 0;
  return shown;
}
inline const char*& ChartMenuAnswer() {
  static const char* answer = nullptr;
  return answer;
}
inline const char* RecordChartMenu(const char* const*, int) {
  ++ChartMenuShown();
  return ChartMenuAnswer();
}

// The 3D view's menu in tests is dismissed unless a test puts its own in
// place, so that no click waits on a real menu.
inline const char* DismissViewMenu(const ViewMenuEntry*, int) { return nullptr; }

// The window's dialogs in tests: errors recorded, the menus answered by the
// recorders above; the rest as the program has them, for tests to replace.
inline WindowDialogs TestDialogs() {
  WindowDialogs d = WindowDialogs::Native();
  d.reportError = [](const char* text) { ReportedErrors().emplace_back(text); };
  d.chartMenu = RecordChartMenu;
  d.viewMenu = DismissViewMenu;
  return d;
}

// Null when there is no display to open.
inline TForm1* SharedForm() {
  static TForm1* form = [] () -> TForm1* {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return nullptr;
    fl_open_display(dpy);
    OPENGL::UseDisplay(fl_display);
    SetBladHandler([](const char* text) { BladBoxes().emplace_back(text); });
    SetDecimalSeparator('.');
    auto* f = new TForm1(TestDialogs());
    f->show();
    Fl::check();
    return f;
  }();
  return form;
}

// Runs body in a new run of this test program (a "threadsafe" death test
// starts one), where the shared form is built afresh: for checks of the
// start-up state, which the other tests, in whatever order, change.
template <typename Body>
void InFreshProgram(Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = SharedForm();
    if (!form) GTEST_SKIP() << "no display";
    ReportedErrors().clear();
    ChartMenuShown() = 0;
    ChartMenuAnswer() = nullptr;
    // No box stays red from a value a test before refused.
    for (Fl_Widget* box : std::initializer_list<Fl_Widget*>{
             form->Parameters().EditWsr, form->Graphics().EditNaObw, form->Graphics().EditLRazem,
             form->Pictures().EditWpocz, form->Pictures().EditWkonc, form->Pictures().EditWN})
      if (form->IsRefused(box)) form->EditNaBialo(box);
    // Every test starts from a rope of two strands, whatever one before chose.
    form->Parameters().ComboBoxStrands->value(0);
    if (App.StrandCount != 2) {
      App.StrandCount = 2;
      form->RedrawChartPicture();
    }
  }
  // Types text into a box and presses a key on it, as the toolkit delivers it.
  void PressKey(Fl_Widget* w, int key) {
    Fl::e_keysym = key;
    Fl::e_state = 0;
    w->handle(FL_KEYDOWN);
  }
  void Apply() { form->Graphics().Button1->do_callback(); }
  TForm1* form = nullptr;
};
