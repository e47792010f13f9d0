#include "form_fixture.h"

#include "cli/commands.h"

#include <cstdlib>

using namespace torvisk;

namespace {

// Closing destroys the shared form, so it is closed in a fresh run of this
// program, and a repeated or reordered run still finds its form.
TEST_F(FormTest, ClosingRunsFormDestroyEscapeDoesNot) {
  InFreshProgram([&] {
    ASSERT_EQ(App.GlContext.Initialized, 1);
    ASSERT_TRUE(App.Helix1Points);
    Fl::e_number = FL_SHORTCUT;
    Fl::e_keysym = FL_Escape;
    form->do_callback();
    EXPECT_TRUE(form->shown());
    EXPECT_EQ(App.GlContext.Initialized, 1);

    Fl::e_number = FL_CLOSE;
    Fl::e_keysym = 0;
    form->do_callback();
    EXPECT_FALSE(form->shown());
    EXPECT_EQ(App.GlContext.Initialized, 0);
    EXPECT_FALSE(App.Helix1Points);
    EXPECT_FALSE(App.Helix2Points);
    EXPECT_EQ(App.Helix1Count, 257);
    EXPECT_EQ(App.Helix2Count, 257);
    // Nothing draws afterwards, not even a repaint asked for directly.
    const auto frames = form->FrameCount;
    form->Panel->draw();
    EXPECT_EQ(form->FrameCount, frames);
    EXPECT_TRUE(ReportedErrors().empty());
    delete form;
    EXPECT_TRUE(BladBoxes().empty());
  });
}

TEST(RunWindow, NoDisplayPrintsOneLine) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  testing::internal::CaptureStderr();
  const int rc = RunWindow(0, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(err,
            "torvisk: no display to open (DISPLAY is not set or unreachable); for pictures without a window use "
            "'torvisk render' or 'torvisk series'\n");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
