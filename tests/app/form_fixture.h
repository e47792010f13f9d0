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
#include "model/strands.h"
#include "render/blad.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <stdlib.h>

#include <chrono>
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

// The question asked before a file is replaced, in tests: recorded, and
// answered with ReplaceAnswer() (Replace unless a test says otherwise).
inline std::vector<std::string>& ReplaceQuestions() {
  static std::vector<std::string> asked;
  return asked;
}
inline bool& ReplaceAnswer() {
  static bool answer = true;
  return answer;
}
inline bool RecordReplaceQuestion(const char* question) {
  ReplaceQuestions().emplace_back(question);
  return ReplaceAnswer();
}

// The 3D view's menu in tests is dismissed unless a test puts its own in
// place, so that no click waits on a real menu.
inline const char* DismissViewMenu(const ViewMenuEntry*, int, const MenuPlace*) { return nullptr; }

// The window's dialogs in tests: errors recorded, the menus answered by the
// recorders above; the rest as the program has them, for tests to replace.
inline WindowDialogs TestDialogs() {
  WindowDialogs d = WindowDialogs::Native();
  d.reportError = [](const char* text) { ReportedErrors().emplace_back(text); };
  d.popUpMenu = RecordChartMenu;
  d.viewMenu = DismissViewMenu;
  d.confirmReplace = RecordReplaceQuestion;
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
    // The window's settings in a folder of this program's own (one a test
    // names in TORVISK_TEST_CONFIG_DIR for its fresh programs), never the
    // user's.
    static std::string config;
    const char* given = std::getenv("TORVISK_TEST_CONFIG_DIR");
    if (given && *given) {
      config = given;
    } else {
      config = testing::TempDir() + "torvisk_config_XXXXXX";
      if (!mkdtemp(config.data())) return nullptr;
      std::atexit([] { std::system(("rm -rf '" + config + "'").c_str()); });
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    auto* f = new TForm1(TestDialogs());
    f->show();
    Fl::check();
    return f;
  }();
  return form;
}

// Runs body in a new run of this test program (a "threadsafe" death test
// starts one), where the shared form is built afresh: for checks of the
// start-up state, which the other tests, in whatever order, change. What
// the new run writes on standard error must match stderrPattern.
template <typename Body>
void InFreshProgram(Body body, const char* stderrPattern = "") {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), stderrPattern);
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = SharedForm();
    if (!form) GTEST_SKIP() << "no display";
    ReportedErrors().clear();
    ChartMenuShown() = 0;
    ChartMenuAnswer() = nullptr;
    ReplaceQuestions().clear();
    ReplaceAnswer() = true;
    form->Dialogs.confirmReplace = RecordReplaceQuestion;
    // Saves are drawn on their own thread unless a test says otherwise, and
    // none is left from a test before.
    form->DrawSavesOnThread = true;
    WaitForSaves();
    // No box stays red from a value a test before refused.
    for (Fl_Widget* box : std::initializer_list<Fl_Widget*>{
             form->Parameters().EditWsr, form->Graphics().EditNaObw, form->Graphics().EditLRazem,
             form->Pictures().EditWpocz, form->Pictures().EditWkonc, form->Pictures().EditWN,
             form->Parameters().EditCore})
      if (form->IsRefused(box)) form->EditNaBialo(box);
    // And from no core, shown.
    form->Parameters().ChBoxCore->value(0);
    if (HasCore(form->Parameters().TypedCore) || form->Parameters().EditCore->size() > 0) {
      form->Parameters().EditCore->value("");
      form->Parameters().TypedCore = {};
      App.Core = {};
      form->RedrawChartPicture();
    }
    // Every test starts from a rope of two strands, whatever one before chose.
    form->Parameters().ComboBoxStrands->value(2 - kMinStrandCount);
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
  // Handles the window's events until no picture or series is being saved
  // (a minute at most); false when one still is.
  bool WaitForSaves() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (form->SavesRunning()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Fl::wait(0.05);
    }
    return true;
  }
  TForm1* form = nullptr;
};
