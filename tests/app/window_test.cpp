/*
 * Drives the main window's widgets from code and compares what comes out: the numbers in App, the
 * texts of the boxes, the scroll bar, the view rectangle and the drawn chart. A test sets a
 * widget's value, fires its callback, key or mouse event by hand, and then reads the results. The
 * form and App outlive a single test, so tests that change a length, a colour, the window size or
 * the view put it back for the next one. form->FrameCount read before and after an action shows
 * how many repaints it caused, which is how double or missing runs of an event chain are noticed.
 */
#include "form_fixture.h"

#include "model/strands.h"

#include "app/chart.h"
#include "base/number_text.h"
#include "model/helix.h"
#include "model/view_rotation.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <stdexcept>
#include <vector>

using namespace torvisk;

namespace {

// The checks are EXPECT_ and not ASSERT_, so a NaN or infinity in one value is reported and the
// others are still looked at.
void ExpectFiniteState() {
  for (double v : {App.w, App.R1, App.R2, App.H, App.RopeLength}) EXPECT_TRUE(std::isfinite(v));
}

// Copies the sixteen doubles out of the shared form, so a test can hold the matrix of an earlier
// moment and compare it with == after more events. The copy takes the size of m, so ViewMatrix has
// to hold at least sixteen doubles.
std::array<double, 16> CurrentViewMatrix() {
  std::array<double, 16> m;
  std::memcpy(m.data(), SharedForm()->ViewMatrix, sizeof m);
  return m;
}

// ------------------------------------------------------------ start-up

TEST_F(FormTest, StartUpState) {
  // The exact start values hold only before other tests have moved the form, hence the body goes
  // through InFreshProgram and not straight onto the form in use.
  InFreshProgram([&] {
    EXPECT_STREQ(form->label(), "View helices; author: Quillmarn");
    EXPECT_EQ(form->w(), 551);
    EXPECT_EQ(form->h(), 485);
    // This w lies just above 1/sqrt(2) = 0.70710678, so the strands touch at radius 0.5 exactly.
    // Its square is 0.50000031, which is why the curvature below, 2 (1 - w^2), reads 0.99999938
    // and not 1.
    EXPECT_EQ(App.w, 0.707107);
    EXPECT_STREQ(form->Parameters().EditWsr->value(), "0.707107");
    // The bar counts thousandths of w with the fraction dropped: 707.107 becomes 707.
    EXPECT_EQ(form->SBarWsrPosition(), 707);
    // 127 whole grid steps along the rope of 40 at density 40 give 2 * 127 + 3 = 257 points, the
    // same count for both helices.
    EXPECT_EQ(App.Helix1Count, 257);
    EXPECT_EQ(App.Helix2Count, 257);
    EXPECT_EQ(App.RopeLength, 40.0);
    EXPECT_EQ(App.GridDensity, 40);
    EXPECT_EQ(App.R1, 0.5);
    EXPECT_EQ(App.R2, -0.5);
    EXPECT_STREQ(form->Parameters().EditRz->value(), "0.5");
    // Worked by hand from the touching strands of radius 1/2: c = w / sqrt(1 - w^2),
    // H = pi c, Lav = pi sqrt(1 + c^2), K = 2 / (1 + c^2), to eight decimals.
    EXPECT_STREQ(form->Parameters().EditH->value(), "3.1415946");
    EXPECT_STREQ(form->Parameters().EditLsr->value(), "4.44288431");
    EXPECT_STREQ(form->Parameters().EditKz->value(), "0.99999938");
    EXPECT_EQ(App.GlContext.Initialized, 1);
    // The streamed text is evaluated only when the check fails, that is when the list has an
    // entry, so front() is not called on an empty list.
    EXPECT_TRUE(BladBoxes().empty()) << BladBoxes().front();
    EXPECT_EQ(form->PageControl1->value(), form->TabSheet2);
    // The status line shows the size of the view panel in pixels, the same 249 and 481 that the
    // view window reports below.
    EXPECT_STREQ(form->StatusBar1->label(), "X= 249   Y=481");
    EXPECT_EQ(App.ViewWindow.XMin(), -3);
    EXPECT_EQ(App.ViewWindow.YMax(), 9);
    EXPECT_EQ(App.ViewWindow.PixelWidth(), 249);
    EXPECT_EQ(App.ViewWindow.PixelHeight(), 481);
    // Start-up orientation: model y to the right, z down the picture.
    EXPECT_EQ(form->ViewMatrix[2], 1);
    // Entry 4 * column + row: index 4 is column 1, row 0, so model y runs along the eye's x; index
    // 9 is column 2, row 1, so model z runs along the eye's -y.
    EXPECT_EQ(form->ViewMatrix[4], 1);
    EXPECT_EQ(form->ViewMatrix[9], -1);
    EXPECT_EQ(form->ViewMatrix[15], 1);
    EXPECT_STREQ(form->Pictures().EditWpocz->value(), "0.3");
  });
}

struct Placed {
  const char* name;
  Fl_Widget* TForm1::*member;
  int x, y, w, h;
};

// Window-relative places: tab sheet contents sit 4 px right of and 23 px
// below the column's origin (the page control starts one row above it).
TEST_F(FormTest, ControlsStandWhereTheLayoutPutsThem) {
  struct Row {
    const char* name;
    Fl_Widget* widget;
    int x, y, w, h;
  };
  // The right-hand column has to fill the window of 551 x 485: 302 + 249 = 551 across, and panel,
  // splitter and lower panel 481 + 3 + 1 = 485 down. Changing one height means changing another.
  const Row rows[] = {
      {"SBarWsr", form->SBarWsr, 43, 27, 222, 16},
      {"PaintBoxWyk", form->PaintBoxWyk, 1, 262, 300, 300},
      {"PageControl1", form->PageControl1, 0, -1, 303, 262},
      {"EditWsr", form->Parameters().EditWsr, 44, 49, 109, 21},
      {"EditKz", form->Parameters().EditKz, 107, 207, 70, 21},
      {"EditLRazem", form->Graphics().EditLRazem, 12, 57, 33, 21},
      {"EditNaObw", form->Graphics().EditNaObw, 12, 78, 33, 21},
      {"EditWpocz", form->Pictures().EditWpocz, 76, 55, 65, 21},
      {"EditWN", form->Pictures().EditWN, 76, 103, 65, 21},
      {"Button1", form->Graphics().Button1, 14, 99, 118, 17},
      {"Button5", form->Graphics().Button5, 19, 173, 122, 23},
      {"Shape5", form->Graphics().Shape5, 205, 153, 20, 13},
      {"ChBoxLine", form->Graphics().ChBoxLine, 207, 223, 55, 17},
      {"DirectoryListBox1", form->Pictures().DirectoryListBox1, 148, 95, 145, 121},
      {"SButtonSave", form->Pictures().SButtonSave, 12, 167, 129, 25},
      {"Panel", form->Panel, 302, 0, 249, 481},
      {"Splitter1", form->Splitter1, 302, 481, 249, 3},
      {"PanelDol", form->PanelDol, 302, 484, 249, 1},
  };
  for (const Row& r : rows) {
    // The failing lines are the same for every row, so the trace tells which control is misplaced.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.widget->x(), r.x);
    EXPECT_EQ(r.widget->y(), r.y);
    EXPECT_EQ(r.widget->w(), r.w);
    EXPECT_EQ(r.widget->h(), r.h);
  }
  EXPECT_EQ(form->PaintBox->w(), 249);
  EXPECT_EQ(form->PaintBox->h(), 481);
  // The scroll bar lies in front of the page control and beside every
  // page's "w =" label.
  EXPECT_GT(form->PanelPulpit->find(form->SBarWsr), form->PanelPulpit->find(form->PageControl1));
  // Each page carries its own label for the one shared bar. The label has to end at the bar's left
  // edge or less than 8 px before it, and the two must share some rows, so that they read as one
  // line whichever page is shown.
  for (Fl_Box* label : {form->Parameters().Label1, form->Graphics().Label23, form->Pictures().Label8}) {
    SCOPED_TRACE(label->label());
    EXPECT_STREQ(label->label(), "w =");
    EXPECT_LE(label->x() + label->w(), form->SBarWsr->x());
    EXPECT_GT(label->x() + label->w(), form->SBarWsr->x() - 8);
    EXPECT_LT(label->y(), form->SBarWsr->y() + form->SBarWsr->h());
    EXPECT_GT(label->y() + label->h(), form->SBarWsr->y());
  }
  EXPECT_STREQ(form->Parameters().EditWsr->tooltip(), "Entering data - Enter");
  // The hint leads the tooltip; the value follows it whole.
  EXPECT_EQ(std::string(form->Parameters().EditLsr->tooltip()).rfind("average lenght", 0), 0u);
  EXPECT_EQ(form->Parameters().EditWsr->color(), fl_rgb_color(255, 255, 225));
  EXPECT_EQ(form->Parameters().Label7->labelcolor(), fl_rgb_color(119, 30, 172));
  EXPECT_EQ(form->Parameters().Label4->labelfont(), FL_HELVETICA_BOLD);
  EXPECT_TRUE(form->Parameters().EditRz->readonly());
  EXPECT_STREQ(form->Pictures().SButtonSave->label(), "Save all pictures (bmp)");
}

// The strands control, the core's and their labels stand where no other
// control of the Parameters page does, the scroll bar in front of the page
// included.
TEST_F(FormTest, StrandsControlOverlapsNothing) {
  const ParametersPage& par = form->Parameters();
  EXPECT_EQ(par.ComboBoxStrands->size() - 1, kMaxStrandCount - kMinStrandCount + 1);  // and the end mark
  // Item i stands for i + kMinStrandCount strands, which is why other tests choose n strands with
  // value(n - kMinStrandCount).
  EXPECT_STREQ(par.ComboBoxStrands->text(0), "1");
  EXPECT_STREQ(par.ComboBoxStrands->text(1), "2");
  EXPECT_STREQ(par.ComboBoxStrands->text(15), "16");
  EXPECT_STREQ(par.LabelStrands->label(), "strands =");
  // True when the two rectangles share at least one pixel. The comparisons are strict, so controls
  // that merely touch, one ending at x = 50 and the next starting there, do not count. FLTK gives
  // positions relative to the window and not to the group, so widgets of different parents compare
  // directly.
  auto overlap = [](const Fl_Widget* a, const Fl_Widget* b) {
    return a->x() < b->x() + b->w() && b->x() < a->x() + a->w() && a->y() < b->y() + b->h() &&
           b->y() < a->y() + a->h();
  };
  // The scroll bar is no child of the page but lies over it, so it is added by hand before the
  // page's children.
  std::vector<const Fl_Widget*> others = {form->SBarWsr};
  for (int i = 0; i < form->TabSheet1->children(); ++i) others.push_back(form->TabSheet1->child(i));
  // The core's box, label, swatch and hide switch beside it too.
  EXPECT_STREQ(par.LabelCore->label(), "core =");
  EXPECT_STREQ(par.ChBoxCore->label(), "core");
  EXPECT_STREQ(par.EditCore->value(), "");
  const Fl_Widget* const mine[] = {par.ComboBoxStrands, par.LabelStrands, par.LabelCore,
                                   par.EditCore,        par.ShapeCore,    par.ChBoxCore};
  for (const Fl_Widget* m : mine) {
    EXPECT_EQ(m->parent(), form->TabSheet1);
    for (const Fl_Widget* other : others) {
      // The list was built from all children of the page and so holds m itself, which would
      // overlap itself.
      if (other == m) continue;
      EXPECT_FALSE(overlap(m, other)) << (m->label() ? m->label() : "(no label)") << " on "
                                      << (other->label() ? other->label() : "(no label)");
    }
  }
}

// The special-rope menu and the derived numbers stand in the free space of
// the Parameters page, on no other control, and each line of the numbers
// fits the box.
TEST_F(FormTest, RopeNumbersStandInTheFreeSpace) {
  const ParametersPage& par = form->Parameters();
  auto overlap = [](const Fl_Widget* a, const Fl_Widget* b) {
    return a->x() < b->x() + b->w() && b->x() < a->x() + a->w() && a->y() < b->y() + b->h() &&
           b->y() < a->y() + a->h();
  };
  const Fl_Widget* mine[] = {par.ButtonOptimum, par.EditDerived};
  std::vector<const Fl_Widget*> others = {form->SBarWsr};
  for (int i = 0; i < form->TabSheet1->children(); ++i) others.push_back(form->TabSheet1->child(i));
  for (const Fl_Widget* w : mine) {
    EXPECT_EQ(w->parent(), form->TabSheet1);
    // Lying clear of other controls is not enough: a control reaching past the sheet's right or
    // lower edge would be cut off.
    EXPECT_LE(w->x() + w->w(), form->TabSheet1->x() + form->TabSheet1->w());
    EXPECT_LE(w->y() + w->h(), form->TabSheet1->y() + form->TabSheet1->h());
    for (const Fl_Widget* other : others) {
      if (other != w) {
        EXPECT_FALSE(overlap(w, other)) << (other->label() ? other->label() : "(no label)");
      }
    }
  }
  // The w change fills the box, so the texts are measured after one, here at w = 0.123.
  form->SBarWsr->value(123);
  form->SBarWsr->do_callback();
  // fl_measure and fl_height work with FLTK's current font, so the box's own font and size must be
  // selected first; otherwise the widths would be those of whatever was drawn last.
  fl_font(par.EditDerived->textfont(), par.EditDerived->textsize());
  std::string text = par.EditDerived->value();
  int lines = 0;
  // Walks the text line by line. A missing newline gives npos, cut to the text's size, and the
  // next start then lies past the end. For "a\nb" the starts are 0 and 2, then 4 > 3 ends the loop
  // with lines = 2. The <= lets a text ending in a newline count its empty last line.
  for (std::size_t at = 0; at <= text.size(); ++lines) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    // A width of 0 on entry tells fl_measure not to wrap; another value would fold the line and
    // hide that it is too long. The last argument, 0, keeps an @ from being read as a symbol.
    int tw = 0, th = 0;
    fl_measure(text.substr(at, end - at).c_str(), tw, th, 0);
    EXPECT_LE(tw, par.EditDerived->w() - 6) << text.substr(at, end - at);
    at = end + 1;
  }
  EXPECT_EQ(lines, 5);
  EXPECT_LE(5 * fl_height(), par.EditDerived->h() - 4);
}

// The derived numbers follow the rope. Steep two strands (R = 1/2): the pitch
// angle asin w, the torsion 2 w sqrt(1 - w^2), the packing 1 / (2 w), the
// diameter 2 and 1/H = sqrt(1 - w^2) / (pi w); at w = 0.8: 53.130 degrees,
// 0.96, 0.625 and 0.23873.
TEST_F(FormTest, DerivedNumbersOfTheRopeShown) {
  const ParametersPage& par = form->Parameters();
  // Position 800 gives w = 0.8, where sqrt(1 - w^2) is 0.6 and the numbers come out round: torsion
  // 2 * 0.8 * 0.6 = 0.96, packing 1 / 1.6 = 0.625.
  form->SBarWsr->value(800);
  form->SBarWsr->do_callback();
  EXPECT_EQ(std::string(par.EditDerived->value()),
            LocalizeDecimal("pitch 53.13\xC2\xB0\ntorsion 0.96\npacking 0.625\ndiameter 2\n1/H 0.23873"));
  EXPECT_TRUE(par.EditDerived->readonly());
  // 0.5: R = 0.64146 (the model's table), pitch 30 degrees.
  par.EditWsr->value("0.5");
  // Writing the text into the box changes nothing in the model; Enter is what hands it over.
  PressKey(par.EditWsr, FL_Enter);
  const std::string half = par.EditDerived->value();
  // rfind with start 0 can match at index 0 and nowhere else, so this asks whether the text begins
  // with the words.
  EXPECT_EQ(half.rfind("pitch 30\xC2\xB0\n", 0), 0u) << half;
  // The diameter is 2 R + 1, here 2 * 0.64146 + 1 = 2.28292. Searching for the leading digits
  // leaves the last ones free.
  EXPECT_NE(half.find(LocalizeDecimal("diameter 2.2829")), std::string::npos) << half;
}

// "optimum" sets w to a special rope of the strand count shown, through the
// change-of-w chain: the w box, the scroll bar, the values and one frame.
// Three strands' ideal rope (least Lav) as published: w = 0.679894, 42.835
// degrees; its Lav 6.148766240 from the independent table.
TEST_F(FormTest, OptimumSetsWThroughTheChain) {
  ParametersPage& par = form->Parameters();
  par.ComboBoxStrands->value(3 - kMinStrandCount);
  par.ComboBoxStrands->do_callback();
  // With another strand count the expected numbers below would mean nothing, so the test stops
  // here.
  ASSERT_EQ(App.StrandCount, 3);
  ASSERT_EQ(par.ButtonOptimum->size() - 1, 6);
  EXPECT_STREQ(par.ButtonOptimum->text(0), "least Lav (ideal rope)");
  EXPECT_STREQ(par.ButtonOptimum->text(4), "optimal helix (one strand)");
  // Items 0 to 3 are ropes of several strands, items 4 and 5 single helices, so which group can be
  // chosen depends on the strand count.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(par.ButtonOptimum->menu()[i].active() != 0, i < 4) << i;
  const auto frames = form->FrameCount;
  par.ButtonOptimum->value(0);
  par.ButtonOptimum->do_callback();
  EXPECT_TRUE(ReportedErrors().empty());
  // The tolerance is half a unit of the sixth decimal, the last one published.
  EXPECT_NEAR(App.w, 0.679894, 5e-7);
  EXPECT_STREQ(par.EditWsr->value(), LocalizeDecimal("0.67989433").c_str());
  // The bar shows 679.89 cut to 679, but w keeps its full value: moving the bar must not write
  // 0.679 back.
  EXPECT_EQ(form->SBarWsrPosition(), 679);
  EXPECT_STREQ(par.EditLsr->value(), LocalizeDecimal("6.14876624").c_str());
  EXPECT_EQ(std::string(par.EditDerived->value()).rfind(LocalizeDecimal("pitch 42.835"), 0), 0u);
  // The box, the bar and the values are all rewritten, yet one frame is drawn. A second one would
  // mean that the bar's own change event ran the chain again.
  EXPECT_EQ(form->FrameCount, frames + 1);
  // Left at 1, the flag would make later changes of w be skipped.
  EXPECT_EQ(App.WChangeBusy, 0);

  // Six strands have no densest rope: that item cannot be chosen.
  par.ComboBoxStrands->value(6 - kMinStrandCount);
  par.ComboBoxStrands->do_callback();
  EXPECT_FALSE(par.ButtonOptimum->menu()[3].active());
  EXPECT_TRUE(par.ButtonOptimum->menu()[0].active());
  const double w = App.w;
  // value() and do_callback() go past the menu, which would not let a user pick the greyed item,
  // so here the handler itself has to leave w alone.
  par.ButtonOptimum->value(3);
  par.ButtonOptimum->do_callback();
  EXPECT_EQ(App.w, w);

  // Two strands' largest torsion sits where contact leaves the axis.
  par.ComboBoxStrands->value(2 - kMinStrandCount);
  par.ComboBoxStrands->do_callback();
  EXPECT_TRUE(par.ButtonOptimum->menu()[3].active());
  par.ButtonOptimum->value(2);
  par.ButtonOptimum->do_callback();
  // The torsion 2 w sqrt(1 - w^2) peaks where w^2 = 1/2, with the value 1. The comparison is
  // exact, so the menu must deliver the double sqrt(0.5) itself and not a rounded 0.707107.
  EXPECT_EQ(App.w, std::sqrt(0.5));
  EXPECT_STREQ(par.EditRz->value(), "0.5");
  EXPECT_EQ(form->SBarWsrPosition(), 707);

  // One strand has none of the four, but its two helices: the optimal one
  // (w = 0.37123..., where K reaches 2) and the close-packed one.
  par.ComboBoxStrands->value(1 - kMinStrandCount);
  par.ComboBoxStrands->do_callback();
  ASSERT_EQ(App.StrandCount, 1);
  // The reverse of the check for three strands: now the rope items are off and the two helices on.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(par.ButtonOptimum->menu()[i].active() != 0, i >= 4) << i;
  par.ButtonOptimum->value(4);
  par.ButtonOptimum->do_callback();
  EXPECT_NEAR(App.w, 0.3712344, 1e-7);
  EXPECT_STREQ(par.EditKz->value(), "2");
  EXPECT_EQ(form->SBarWsrPosition(), 371);
  par.ButtonOptimum->value(5);
  par.ButtonOptimum->do_callback();
  EXPECT_NEAR(App.w, 0.3118445, 1e-7);
  EXPECT_TRUE(ReportedErrors().empty());
}

// ------------------------------------------------------------ w input

struct ScrollCase {
  // The bar's whole number, 1000 w, in the range 1 to 999.
  int position;
  double w;
  int column;  // of the markers, trunc(300 w + 0.5) by hand
};

// Adds a parameter to the form fixture, so that TEST_P runs once for each ScrollCase with a form
// at hand.
class ScrollBarTest : public FormTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollBarTest, PositionGivesW) {
  const auto [position, w, column] = GetParam();
  const auto frames = form->FrameCount;
  form->SBarWsr->value(position);
  form->SBarWsr->do_callback();
  // Compared exactly: position / 1000 rounds to the same double as the literal, while a product
  // with 0.001 may differ in the last bit.
  EXPECT_EQ(App.w, w);
  // Reading the shown text back must give w to the last bit, so the box may not round it.
  EXPECT_EQ(std::strtod(form->Parameters().EditWsr->value(), nullptr), w);
  EXPECT_NE(std::string(form->Parameters().EditWsr->value()).back(), '0') << "no trailing zeros";
  EXPECT_EQ(form->SBarWsrPosition(), position);
  EXPECT_EQ(form->FrameCount, frames + 1);
  EXPECT_EQ(App.WChangeBusy, 0);
  // The radius shown to eight decimals.
  EXPECT_NEAR(std::strtod(form->Parameters().EditRz->value(), nullptr), App.R1, 5e-9);
  // The loop below would pass on an empty list, so the number of markers is settled first.
  ASSERT_EQ(form->ChartMarkers.size(), 5u);
  for (const auto& [x, y] : form->ChartMarkers) EXPECT_EQ(x, column);
  ExpectFiniteState();
}
// Both ends, the middle and one more position. At the ends the rounding shows: 300 * 0.001 + 0.5 =
// 0.8 falls to column 0, and 299.7 + 0.5 = 300.2 to column 300, the last of the chart.
INSTANTIATE_TEST_SUITE_P(Positions, ScrollBarTest,
                         ::testing::Values(ScrollCase{1, 0.001, 0}, ScrollCase{500, 0.5, 150},
                                           ScrollCase{999, 0.999, 300},  // 299.7
                                           ScrollCase{300, 0.3, 90}));

// Typed w between the scroll bar's steps: the markers' column is the nearest
// one (trunc(300 w + 0.5), worked by hand), where dropping the fraction
// would give the column to its left; above 1/sqrt(2) the radius is 0.5, on
// row trunc((6.5 - 0.5) 40 + 0.5) = 240, and for three strands (a value
// step of 2) the radius near 0.577 is on row trunc((6.5 - 0.289) 40 + 0.5).
TEST_F(FormTest, MarkersOfATypedWOnTheNearestColumn) {
  struct Case {
    const char* text;
    int strands;
    int column;
    int radiusRow;  // 0: not checked
  };
  // By hand: 0.54 + 0.5 = 1.04 gives 1, 1.53 + 0.5 = 2.03 gives 2, 212.55 + 0.5 = 213.05 gives 213
  // and 299.55 + 0.5 = 300.05 gives 300. The three-strand radius gives 248.9, so row 248.
  for (const Case& c : {Case{"0.0018", 2, 1, 0}, Case{"0.0051", 2, 2, 0}, Case{"0.7085", 2, 213, 240},
                        Case{"0.9985", 2, 300, 240}, Case{"0.9985", 3, 300, 248}}) {
    SCOPED_TRACE(std::string(c.text) + ", " + std::to_string(c.strands) + " strands");
    form->Parameters().ComboBoxStrands->value(c.strands - kMinStrandCount);
    form->Parameters().ComboBoxStrands->do_callback();
    form->Parameters().EditWsr->value(c.text);
    PressKey(form->Parameters().EditWsr, FL_Enter);
    ASSERT_EQ(form->ChartMarkers.size(), 5u);
    for (const auto& [x, y] : form->ChartMarkers) EXPECT_EQ(x, c.column);
    if (c.radiusRow) {
      // Markers 0 and 1 share the radius row; the other three belong to pitch, curvature and
      // length.
      EXPECT_EQ(form->ChartMarkers[0].second, c.radiusRow);
      EXPECT_EQ(form->ChartMarkers[1].second, c.radiusRow);
    }
  }
  // Two strands again, the count on which the numbers of other tests rest.
  form->Parameters().ComboBoxStrands->value(2 - kMinStrandCount);
  form->Parameters().ComboBoxStrands->do_callback();
}

// One text typed into the w box and its outcome. An accepted text stays as typed even when w was
// limited, so "5" stands in the box while w is 0.999999; a refused one is replaced by the w still
// in force.
struct EnterCase {
  const char* name;
  const char* text;
  double w;             // NaN: the previous w
  const char* boxText;  // null: the typed text stays
  int position;         // 0: the previous position
};

class EnterTest : public FormTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, TypedWAfterEnter) {
  const EnterCase& c = GetParam();
  // Starts from 0.64, a value no accepted text gives, so a kept w cannot be mistaken for a newly
  // read one.
  form->SBarWsr->value(640);
  form->SBarWsr->do_callback();
  ASSERT_EQ(App.w, 0.64);
  const auto frames = form->FrameCount;
  form->Parameters().EditWsr->value(c.text);
  PressKey(form->Parameters().EditWsr, FL_Enter);
  // NaN equals nothing, itself included, so the mark for "previous w" has to be found with isnan.
  EXPECT_EQ(App.w, std::isnan(c.w) ? 0.64 : c.w);
  EXPECT_STREQ(form->Parameters().EditWsr->value(), c.boxText ? c.boxText : c.text);
  EXPECT_EQ(form->SBarWsrPosition(), c.position ? c.position : 640);
  // One run of the chain: the nested change event of the scroll bar returned.
  EXPECT_EQ(form->FrameCount, frames + 1);
  EXPECT_EQ(App.WChangeBusy, 0);
  EXPECT_TRUE(ReportedErrors().empty());
  ExpectFiniteState();
  const ParametersPage& par = form->Parameters();
  for (Fl_Input* box : {par.EditRz, par.EditH, par.EditLsr, par.EditKz}) {
    // The four letters are those of "nan" and "inf". The e of an exponent is not among them, so a
    // very small or large number still passes.
    EXPECT_EQ(std::strpbrk(box->value(), "naif"), nullptr) << box->value();
  }
}
// Values of 0 or less become 0.000001 and those of 1 or more 0.999999, but 1e-300 is already above
// 0 and stays. "1e308" is a finite double and is limited, while "1e999" is beyond the range and is
// refused like letters. "0,3" is refused because the point is the separator in force.
INSTANTIATE_TEST_SUITE_P(
    Texts, EnterTest,
    ::testing::Values(EnterCase{"exact", "0.3", 0.3, nullptr, 300},
                      EnterCase{"finer_than_the_bar", "0.3137", 0.3137, nullptr, 313},
                      EnterCase{"blanks", " 0.25 ", 0.25, nullptr, 250},
                      EnterCase{"above_one", "5", 0.999999, nullptr, 999},
                      EnterCase{"one", "1", 0.999999, nullptr, 999},
                      EnterCase{"huge", "1e308", 0.999999, nullptr, 999},
                      EnterCase{"zero", "0", 0.000001, nullptr, 1},
                      EnterCase{"negative", "-2", 0.000001, nullptr, 1},
                      EnterCase{"tiny", "1e-300", 1e-300, nullptr, 1},
                      EnterCase{"letters", "abc", NAN, "0.64", 0},
                      EnterCase{"empty", "", NAN, "0.64", 0},
                      EnterCase{"nan", "nan", NAN, "0.64", 0},
                      EnterCase{"inf", "inf", NAN, "0.64", 0},
                      EnterCase{"overflow", "1e999", NAN, "0.64", 0},
                      EnterCase{"other_separator", "0,3", NAN, "0.64", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, KeypadEnterAndOtherKeys) {
  form->Parameters().EditWsr->value("0.45");
  const auto frames = form->FrameCount;
  const double before = App.w;
  PressKey(form->Parameters().EditWsr, 'a');
  PressKey(form->Parameters().EditWsr, FL_Tab);
  EXPECT_EQ(App.w, before);
  EXPECT_EQ(form->FrameCount, frames);
  // Set once more, so that Enter reads a known text whatever the two keys before did to the box.
  form->Parameters().EditWsr->value("0.45");
  PressKey(form->Parameters().EditWsr, FL_KP_Enter);
  EXPECT_EQ(App.w, 0.45);
  EXPECT_EQ(form->SBarWsrPosition(), 450);
}

TEST_F(FormTest, TypedWWithCommaSeparator) {
  // The separator holds for the whole program. The shown radius is copied while the comma is in
  // force, and the point is put back before the checks so that later tests can type and read
  // points.
  SetDecimalSeparator(',');
  form->Parameters().EditWsr->value("0,35");
  PressKey(form->Parameters().EditWsr, FL_Enter);
  const std::string shown = form->Parameters().EditRz->value();
  SetDecimalSeparator('.');
  EXPECT_EQ(App.w, 0.35);
  EXPECT_NE(shown.find(','), std::string::npos);
}

TEST_F(FormTest, ProgramSetPositionFiresChangeOnlyOnRealChange) {
  form->SetSBarWsrPosition(420);
  EXPECT_EQ(App.w, 0.42);
  const auto frames = form->FrameCount;
  // 420.7 is cut to 420, where the bar already stands, so no change event may follow.
  form->SetSBarWsrPosition(420.7);
  EXPECT_EQ(form->FrameCount, frames);
  form->SetSBarWsrPosition(5000);
  EXPECT_EQ(form->SBarWsrPosition(), 999);
  EXPECT_EQ(App.w, 0.999);
  form->SetSBarWsrPosition(-3);
  EXPECT_EQ(form->SBarWsrPosition(), 1);
  form->SetSBarWsrPosition(NAN);
  EXPECT_EQ(form->SBarWsrPosition(), 1);
  // Two frames for four calls: the moves to 999 and to 1 each drew one, while 420.7 and NaN left
  // the bar where it was.
  EXPECT_EQ(form->FrameCount, frames + 2);
}

TEST_F(FormTest, OtherSenderWritesWIntoBoxAndBar) {
  App.w = 0.6666;
  // With a sender other than the w box or the bar, the flow is reversed: App.w is the source, and
  // box and bar follow it.
  form->SBarWsrChange(form->Pictures().SButtonSave);
  EXPECT_STREQ(form->Parameters().EditWsr->value(), "0.6666");
  EXPECT_EQ(form->SBarWsrPosition(), 666);
  // The bar stands at 666, but its change event must not bring w down to 0.666.
  EXPECT_EQ(App.w, 0.6666);
  // Not clamped for this sender; the bar still stays in range, and the
  // parameter step's error for w >= 1 reaches the report.
  App.w = 1e300;
  // Called through Dispatch because the parameter step throws here; the wrapper catches the error
  // and puts it on the list read below.
  Dispatch(*form, [&] { form->SBarWsrChange(form->Pictures().SButtonSave); });
  // 1000 w is 1e303 here, far beyond an int, so it has to be limited before it is converted:
  // converting such a double is undefined in C++.
  EXPECT_EQ(form->SBarWsrPosition(), 999);
  // The flag has to fall even when an exception leaves the chain halfway.
  EXPECT_EQ(App.WChangeBusy, 0);
  ASSERT_EQ(ReportedErrors().size(), 1u);
  EXPECT_EQ(ReportedErrors()[0], "WyznaczTypSkretkiNaDiagramie: dzielenie przez zero (w >= 1)");
  // Brings a usable w back into the program for the tests that follow.
  App.w = 0.5;
  form->SBarWsrChange(form);
}

TEST_F(FormTest, BusyGuardSkipsEverything) {
  const auto frames = form->FrameCount;
  // Set by hand, the flag imitates a w change under way, the state in which the bar's nested event
  // arrives.
  App.WChangeBusy = 1;
  form->SBarWsr->value(100);
  form->SBarWsr->do_callback();
  App.WChangeBusy = 0;
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_NE(App.w, 0.1);
  // The same callback at the same position now takes effect, so it was the flag that held it back
  // and not the position.
  form->SBarWsr->do_callback();
  EXPECT_EQ(App.w, 0.1);
}

// ------------------------------------------------------------ apply step

struct ApplyCase {
  const char* name;
  const char* rope;
  const char* density;
  const char* ropeBox;     // expected text afterwards
  const char* densityBox;  // expected text afterwards
  int points;              // 0: only check the inputs stayed in their limits
};

class ApplyTest : public FormTest, public ::testing::WithParamInterface<ApplyCase> {
 protected:
  // Puts rope and density back to 40 after each case. gtest runs TearDown even after SetUp failed,
  // so form can be null here.
  void TearDown() override {
    if (!form) return;
    form->Graphics().EditLRazem->value("40");
    form->Graphics().EditNaObw->value("40");
    Apply();
  }
};

TEST_P(ApplyTest, BoxesAreReadOrRestored) {
  const ApplyCase& c = GetParam();
  // A first apply with 40 and 40 gives refused texts a known previous value, so a restored "40"
  // can be told from one left by another case.
  form->Graphics().EditLRazem->value("40");
  form->Graphics().EditNaObw->value("40");
  Apply();
  form->Graphics().EditLRazem->value(c.rope);
  form->Graphics().EditNaObw->value(c.density);
  const auto frames = form->FrameCount;
  Apply();
  EXPECT_EQ(form->FrameCount, frames + 1);
  EXPECT_STREQ(form->Graphics().EditLRazem->value(), c.ropeBox);
  EXPECT_STREQ(form->Graphics().EditNaObw->value(), c.densityBox);
  // Where the density itself is limited the count is not spelled out, and the range checks below
  // have to do.
  if (c.points) {
    EXPECT_EQ(App.Helix1Count, c.points);
  }
  EXPECT_EQ(App.Helix1Count, App.Helix2Count);
  EXPECT_GE(App.Helix1Count, 3);
  EXPECT_LE(App.Helix1Count, kMaxStrandPoints);
  EXPECT_GE(App.GridDensity, kMinGridDensity);
  EXPECT_LE(App.GridDensity, kMaxGridDensity);
  EXPECT_GE(App.RopeLength, kMinRopeLength);
  EXPECT_LE(App.RopeLength, kMaxRopeLength);
  // Holds for these cases because none of them needs a rope shortened for its density.
  EXPECT_EQ(std::strtod(form->Graphics().EditLRazem->value(), nullptr), App.RopeLength)
      << "rope box shows what is used";
  EXPECT_TRUE(ReportedErrors().empty());
  ExpectFiniteState();
}
// The two boxes treat unreadable text differently. A refused rope length puts the previous 40 back
// into its box. A density that is no whole int stays as typed and gives 2 * 31 + 3 = 65 points,
// not the 257 of the density before. Readable values outside the limits are replaced in both
// boxes. The shortest rope has no whole step and 2 * 0 + 3 = 3 points.
INSTANTIATE_TEST_SUITE_P(
    Texts, ApplyTest,
    ::testing::Values(ApplyCase{"rope_letters", "abc", "40", "40", "40", 257},
                      ApplyCase{"rope_nan", "nan", "40", "40", "40", 257},
                      ApplyCase{"rope_empty", "", "40", "40", "40", 257},
                      ApplyCase{"density_fraction", "40", "2.5", "40", "2.5", 65},
                      ApplyCase{"density_letters", "40", "abc", "40", "abc", 65},
                      ApplyCase{"density_overflow", "40", "99999999999", "40", "99999999999", 65},
                      ApplyCase{"density_small", "40", "2", "40", "3", 0},
                      ApplyCase{"density_negative", "40", "-7", "40", "3", 0},
                      ApplyCase{"density_large", "1", "5000", "1", "1000", 2 * 79 + 3},
                      ApplyCase{"rope_negative", "-5", "40", "0.01", "40", 3},
                      ApplyCase{"rope_zero", "0", "40", "0.01", "40", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, HugeRopeIsClampedAndTheLimitWrittenBack) {
  form->Graphics().EditLRazem->value("1e308");
  form->Graphics().EditNaObw->value("40");
  Apply();
  EXPECT_LT(App.RopeLength, 1e308);
  // The limit depends on the density: more grid steps per unit need more points, and those may not
  // exceed kMaxStrandPoints.
  EXPECT_EQ(App.RopeLength, ClampRopeLength(1e308, 40));
  // The box shows the longest rope of any density; the tooltip the length used.
  EXPECT_EQ(std::strtod(form->Graphics().EditLRazem->value(), nullptr), kMaxRopeLength);
  ASSERT_NE(form->Graphics().EditLRazem->tooltip(), nullptr);
  EXPECT_LE(App.Helix1Count, kMaxStrandPoints);
  form->Graphics().EditLRazem->value("40");
  Apply();
  EXPECT_EQ(App.Helix1Count, 257);
  EXPECT_EQ(std::string(form->Graphics().EditLRazem->tooltip()).find("Length used"), std::string::npos);
}

// A density that forces a shorter rope leaves the typed length in the box,
// so that undoing the density gives the typed rope back.
TEST_F(FormTest, RopeBoxKeepsTheTypedLengthThroughADensityChange) {
  GraphicsPage& gr = form->Graphics();
  gr.EditLRazem->value("40");
  gr.EditNaObw->value("1000");
  Apply();
  const double used = ClampRopeLength(40, 1000);
  // If the clamp did not shorten this rope, the checks below would prove nothing.
  ASSERT_LT(used, 40);
  EXPECT_EQ(App.RopeLength, used);
  EXPECT_STREQ(gr.EditLRazem->value(), "40");
  ASSERT_NE(gr.EditLRazem->tooltip(), nullptr);
  char want[64];
  // snprintf writes the number in the C locale's form, so the text is passed through
  // LocalizeDecimal before it is compared with the tooltip.
  std::snprintf(want, sizeof want, "Length used: %.6g", used);
  const std::string tip = gr.EditLRazem->tooltip();
  // Compares the first line alone. Without a newline find gives npos, and substr then takes the
  // whole text.
  EXPECT_EQ(tip.substr(0, tip.find('\n')), LocalizeDecimal(want));

  gr.EditNaObw->value("40");
  Apply();
  EXPECT_EQ(App.RopeLength, 40);
  EXPECT_STREQ(gr.EditLRazem->value(), "40");
  EXPECT_EQ(std::string(gr.EditLRazem->tooltip()).find("Length used"), std::string::npos);
  EXPECT_EQ(App.Helix1Count, 257);
}

TEST_F(FormTest, DoubleClickOnRopeBoxApplies) {
  form->Graphics().EditLRazem->value("20");
  // With no real mouse at work, FLTK's event variables are filled by hand before handle() is
  // called. The point lies 5 px inside the box.
  Fl::e_x = form->Graphics().EditLRazem->x() + 5;
  Fl::e_y = form->Graphics().EditLRazem->y() + 5;
  // FLTK counts the clicks after the first, so 1 means a double click.
  Fl::e_clicks = 1;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_state = FL_BUTTON1;
  form->Graphics().EditLRazem->handle(FL_PUSH);
  Fl::e_clicks = 0;
  Fl::e_state = 0;
  // Push and release are sent as a pair, with the button taken out of the state in between, so the
  // input box is not left in the middle of a mouse selection.
  form->Graphics().EditLRazem->handle(FL_RELEASE);
  EXPECT_EQ(App.RopeLength, 20.0);
  // Half the rope of the start-up's 257 points: 2 * 63 + 3 (63 whole steps
  // of the grid along 20 units at density 40).
  EXPECT_EQ(App.Helix1Count, 129);
  form->Graphics().EditLRazem->value("40");
  Apply();
}

// ------------------------------------------------------------ switches and colours

TEST_F(FormTest, EachCheckBoxRepaintsOnce) {
  const GraphicsPage& gr = form->Graphics();
  for (Fl_Check_Button* box : {gr.ChBoxGrid, gr.ChBoxAkum, gr.ChBoxH2, gr.ChBoxKoncowke, gr.ChBoxLine}) {
    SCOPED_TRACE(box->label());
    const auto frames = form->FrameCount;
    box->value(1);
    // value() sets the tick without firing anything, so the callback is called as a click would do
    // it.
    box->do_callback();
    EXPECT_EQ(form->FrameCount, frames + 1);
    box->value(0);
    box->do_callback();
    EXPECT_EQ(form->FrameCount, frames + 2);
  }
  EXPECT_TRUE(ReportedErrors().empty());
}

// What the chooser functions below saw, kept outside them because the form and not the test calls
// them. A test sets the call count to 0 before it relies on it.
unsigned char g_chosen[3];
int g_chooserCalls = 0;
// Takes the place of the colour dialog and accepts white. The colours passed in are saved before
// they are overwritten, as they show what the dialog would have opened with.
int ChooseWhite(const char*, unsigned char& r, unsigned char& g, unsigned char& b) {
  ++g_chooserCalls;
  g_chosen[0] = r, g_chosen[1] = g, g_chosen[2] = b;
  r = g = b = 255;
  return 1;
}
// Refuses the choice by returning 0, but spoils r first.
int Cancel(const char*, unsigned char& r, unsigned char&, unsigned char&) {
  ++g_chooserCalls;
  r = 1;  // a cancelled dialog's colour must not be taken
  return 0;
}

TEST_F(FormTest, StartColoursLoadedFromSwatches) {
  const float expected[6][3] = {{222, 80, 119}, {0, 128, 0}, {249, 88, 19}, {61, 148, 173}, {255, 0, 255}, {255, 0, 0}};
  // The first six slots come from the swatches, scaled from 0..255 to 0..1. Slot 6 has no swatch
  // and is black; the fourth number is 1 in all seven.
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(App.SceneColors.slot[i][k], expected[i][k] / 255.0f) << i << k;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(App.SceneColors.slot[i][3], 1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(App.SceneColors.slot[6][k], 0.0f);
  EXPECT_EQ(form->Graphics().Shape0->color(), fl_rgb_color(222, 80, 119));
}

TEST_F(FormTest, SwatchClickOpensChooserForAnyButton) {
  const ColorChooserFn saved = form->Dialogs.chooseColor;
  const TColor start = form->Graphics().Shape2->Brush();
  g_chooserCalls = 0;

  // The dialog is reached through a function the form holds, so the test can swap it; the saved
  // one is put back at the end.
  form->Dialogs.chooseColor = Cancel;
  auto frames = form->FrameCount;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  form->Graphics().Shape2->handle(FL_PUSH);
  EXPECT_EQ(g_chooserCalls, 1);
  EXPECT_EQ(form->Graphics().Shape2->Brush(), start);
  EXPECT_FLOAT_EQ(App.SceneColors.slot[2][0], 249 / 255.0f);
  EXPECT_EQ(form->FrameCount, frames + 1) << "a cancelled dialog still repaints";

  form->Dialogs.chooseColor = ChooseWhite;
  frames = form->FrameCount;
  Fl::e_keysym = FL_Button + FL_RIGHT_MOUSE;
  form->Graphics().Shape2->handle(FL_PUSH);
  EXPECT_EQ(g_chooserCalls, 2);
  // The second click is offered 249, 88, 19, the colour from the start, so the r = 1 of the
  // refused dialog was kept nowhere.
  EXPECT_EQ(g_chosen[0], 249);
  EXPECT_EQ(g_chosen[1], 88);
  EXPECT_EQ(g_chosen[2], 19);
  EXPECT_EQ(form->Graphics().Shape2->Brush(), RgbColor(255, 255, 255));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(App.SceneColors.slot[2][k], 1.0f);
  // A neighbouring slot keeps its colour: loading the slots changed nothing but the swatch
  // clicked.
  EXPECT_FLOAT_EQ(App.SceneColors.slot[1][1], 128 / 255.0f);
  EXPECT_EQ(form->FrameCount, frames + 1);

  // Back to the start colour; no sender loads the slots without a dialog.
  form->Graphics().Shape2->SetBrush(start);
  frames = form->FrameCount;
  form->ShapeMouseDown(nullptr, 0, 0, 0, 0);
  EXPECT_EQ(g_chooserCalls, 2);
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_FLOAT_EQ(App.SceneColors.slot[2][0], 249 / 255.0f);
  form->Dialogs.chooseColor = saved;
}

// ------------------------------------------------------------ window rules

TEST_F(FormTest, FormResizeKeepsTheViewAtLeast100High) {
  struct Case {
    int clientHeight, dolBefore, dolAfter;
  };
  // The lower panel shrinks until 100 rows are left above it, the splitter's 3 included, but never
  // below 1. At 350 high, 300 is cut to 250, and the view panel gets 350 - 250 - 3 = 97. At 90 the
  // result would be negative and becomes 1. At 400 with 300 and at 200 with 100 exactly 100 rows
  // are left, so nothing moves.
  const Case cases[] = {{350, 300, 250}, {90, 300, 1}, {100, 50, 1}, {400, 300, 300}, {200, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientHeight);
    // Back to full height first, so that the lower panel of 300 fits and one case does not start
    // from the end of the one before.
    form->size(551, 485);
    form->SetPanelDolHeight(c.dolBefore);
    ASSERT_EQ(form->PanelDolHeight(), c.dolBefore);
    form->size(551, c.clientHeight);
    EXPECT_EQ(form->PanelDolHeight(), c.dolAfter);
    EXPECT_EQ(form->PanelDol->h(), c.dolAfter);
    const int panelH = std::max(1, c.clientHeight - c.dolAfter - 3);
    EXPECT_EQ(form->Panel->h(), panelH);
    EXPECT_EQ(std::string(form->StatusBar1->label()), "X= 249   Y=" + std::to_string(panelH));
    EXPECT_EQ(App.ViewWindow.PixelHeight(), panelH);
  }
  form->size(551, 485);
  form->SetPanelDolHeight(1);
  Fl::check();
  EXPECT_EQ(form->Panel->h(), 481);
  EXPECT_STREQ(form->StatusBar1->label(), "X= 249   Y=481");
  EXPECT_TRUE(ReportedErrors().empty());
}

TEST_F(FormTest, SplitterDragMovesTheBorder) {
  Fl::e_y_root = 600;
  form->Splitter1->handle(FL_PUSH);
  // The pointer goes up by 40, so the lower panel grows from 1 to 41 and the view panel gives up
  // those rows.
  Fl::e_y_root = 560;
  form->Splitter1->handle(FL_DRAG);
  EXPECT_EQ(form->PanelDolHeight(), 41);
  EXPECT_EQ(form->Panel->h(), 485 - 41 - 3);
  // The status bar, 19 px high, stays at the window's bottom edge wherever the splitter goes.
  EXPECT_EQ(form->StatusBar1->y(), 485 - 19);
  // Now the pointer is 50 below where it was pressed; the lower panel stops at 1 instead of going
  // negative.
  Fl::e_y_root = 650;
  form->Splitter1->handle(FL_DRAG);
  EXPECT_EQ(form->PanelDolHeight(), 1);
  form->Splitter1->handle(FL_RELEASE);
  EXPECT_EQ(form->Panel->h(), 481);
}

TEST_F(FormTest, EditingAPicturesBoxClearsItsRedMark) {
  const PicturesPage& pic = form->Pictures();
  for (Fl_Input* box : {pic.EditWpocz, pic.EditWkonc, pic.EditWN, pic.EditNameFiles}) {
    // The red mark is set by hand, and the callback then plays the part of the user's edit.
    box->color(FL_RED);
    box->do_callback();
    EXPECT_EQ(box->color(), fl_rgb_color(255, 255, 255));
  }
}

// ------------------------------------------------------------ mouse

class MouseTest : public FormTest {
 protected:
  // The start-up view on the start-up panel, zooming about the rectangle's
  // centre (0, -7.5), whatever a test before left.
  void SetUp() override {
    FormTest::SetUp();
    if (!form) return;
    form->size(551, 485);
    Fl::check();
    // The reset of the view comes after the resizing, because it ends in PanelResize, which has to
    // see the panel at its final size.
    TearDown();
    ASSERT_EQ(App.ViewWindow.PixelWidth(), 249);
    ASSERT_EQ(App.ViewWindow.PixelHeight(), 481);
  }
  void TearDown() override {
    if (!form) return;
    App.ViewWindow.Scale(-3, -24, 3, 9);
    // The centre is given in percent of the rectangle: halfway from -3 to 3 is 0, and halfway from
    // -24 to 9 is -7.5.
    App.ViewWindow.SetZoomCenter(50, 50);
    form->SetStartupViewMatrix();
    form->PanelResize(form->Panel);
  }
  // Sends one mouse event straight to the panel with FLTK's event variables filled in. state holds
  // the buttons and modifiers held down; button names the one just pressed and is left at 0 for
  // moves and drags, which keep the previous e_keysym.
  int Event(int event, int x, int y, int state, int button = 0) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_state = state;
    if (button) Fl::e_keysym = FL_Button + button;
    return form->Panel->handle(event);
  }
};

TEST_F(MouseTest, LeftDragRotatesByMovementSincePreviousMove) {
  // The move sets the last pointer position, from which the first drag measures its (10, 0).
  Event(FL_MOVE, 100, 100, 0);
  const auto frames = form->FrameCount;
  Event(FL_PUSH, 100, 100, FL_BUTTON1, FL_LEFT_MOUSE);
  Event(FL_DRAG, 110, 100, FL_BUTTON1);
  Event(FL_DRAG, 110, 95, FL_BUTTON1);
  EXPECT_EQ(form->FrameCount, frames + 2);
  EXPECT_EQ(App.LastMouseX, 110);
  EXPECT_EQ(App.LastMouseY, 95);
  // By hand: the drag (10, 0) turns the start-up columns (model x, y, z in
  // eye space: (0, 0, 1), (1, 0, 0), (0, -1, 0)) by 0.4 rad about the eye's
  // -y axis, then (0, -5) by 0.2 rad about its +x axis.
  const auto turned = CurrentViewMatrix();
  const double s4 = std::sin(0.4), c4 = std::cos(0.4), s2 = std::sin(0.2), c2 = std::cos(0.2);
  // One row for each model axis. For model x: (0, 0, 1) turned by 0.4 becomes (-s4, 0, c4), and
  // turned by 0.2 about x it becomes (-s4, -c4 s2, c4 c2). The pixels turn by 0.04 rad each.
  const double expected[3][3] = {{-s4, -c4 * s2, c4 * c2}, {c4, -s4 * s2, s4 * c2}, {0, -c2, -s2}};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row)
      EXPECT_NEAR(turned[static_cast<std::size_t>(4 * col + row)], expected[col][row], 1e-12) << col << "," << row;
  // These are the bottom row and the shift column. They must be exactly 0, so that turning never
  // moves or distorts the picture.
  for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(turned[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(turned[15], 1);
  // A drag event with no movement turns by (0, 0) and still repaints.
  Event(FL_DRAG, 110, 95, FL_BUTTON1);
  // Compared bit for bit: a turn by nothing may not even round the matrix.
  EXPECT_EQ(CurrentViewMatrix(), turned);
  EXPECT_EQ(form->FrameCount, frames + 3);
}

TEST_F(MouseTest, MoveWithoutButtonDrawsNothing) {
  const auto matrix = CurrentViewMatrix();
  const double xmin = App.ViewWindow.XMin();
  const auto frames = form->FrameCount;
  // Entering the panel records the position, so that a later drag does not measure from where the
  // pointer left it.
  Event(FL_ENTER, 77, 88, 0);
  EXPECT_EQ(App.LastMouseX, 77);
  EXPECT_EQ(App.LastMouseY, 88);
  Event(FL_MOVE, 30, 40, 0);
  Event(FL_MOVE, 35, 44, FL_SHIFT | FL_ALT);
  // A drag with the middle button neither turns nor moves the view, but the position is still
  // followed.
  Event(FL_DRAG, 50, 60, FL_BUTTON2);
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_EQ(CurrentViewMatrix(), matrix);
  EXPECT_EQ(App.ViewWindow.XMin(), xmin);
  EXPECT_EQ(App.LastMouseX, 50);
  EXPECT_EQ(App.LastMouseY, 60);
  // Any button sets the anchor, the middle one too.
  Event(FL_PUSH, 12, 34, FL_BUTTON2, FL_MIDDLE_MOUSE);
  EXPECT_EQ(form->Anchor.DragAnchorX, 12);
  EXPECT_EQ(form->Anchor.DragAnchorY, 34);
}

TEST_F(MouseTest, CtrlLeftZoomsFromTheAnchorEvenMidDrag) {
  Event(FL_PUSH, 50, 50, FL_BUTTON1, FL_LEFT_MOUSE);
  // After this drag the last position is 60 but the anchor still 50, so the zoom below can show
  // which of the two it measures from.
  Event(FL_DRAG, 60, 50, FL_BUTTON1);  // rotates; the anchor stays
  EXPECT_EQ(form->Anchor.DragAnchorX, 50);
  const auto frames = form->FrameCount;
  // By hand: (20, 15) pixels from the anchor on the 249 x 481 box scale the
  // rectangle (-3, -24) to (3, 9) about (0, -7.5) by 1 + 5 * 20 / 249 across
  // and 1 + 5 * 15 / 481 up; moving right and down makes it larger.
  Event(FL_DRAG, 70, 65, FL_BUTTON1 | FL_CTRL);
  EXPECT_EQ(form->FrameCount, frames + 1);
  // The rectangle is 33 high, so the rows reach 16.5 to either side of -7.5, and that half height
  // is what fy scales.
  const double fx = 1 + 100.0 / 249, fy = 1 + 75.0 / 481;
  EXPECT_NEAR(App.ViewWindow.XMin(), -3 * fx, 1e-12);
  EXPECT_NEAR(App.ViewWindow.XMax(), 3 * fx, 1e-12);
  EXPECT_NEAR(App.ViewWindow.YMin(), -7.5 - 16.5 * fy, 1e-12);
  EXPECT_NEAR(App.ViewWindow.YMax(), -7.5 + 16.5 * fy, 1e-12);
  // A zoom step moves the anchor to the pointer, so the next step counts from there and not from
  // the press.
  EXPECT_EQ(form->Anchor.DragAnchorX, 70);
  // Ctrl with both buttons still zooms: (-10, -5) back makes it smaller again.
  Event(FL_DRAG, 60, 60, FL_BUTTON1 | FL_BUTTON3 | FL_CTRL);
  // Going back divides by 1 + 5 * 10 / 249 instead of multiplying by 1 - 5 * 10 / 249, so the same
  // way out and back restores the size.
  EXPECT_NEAR(App.ViewWindow.XMax(), 3 * fx / (1 + 50.0 / 249), 1e-12);
  EXPECT_NEAR(App.ViewWindow.YMax(), -7.5 + 16.5 * fy / (1 + 25.0 / 481), 1e-12);
}

TEST_F(MouseTest, RightDragPans) {
  Event(FL_PUSH, 100, 100, FL_BUTTON3, FL_RIGHT_MOUSE);
  const auto matrix = CurrentViewMatrix();
  const auto frames = form->FrameCount;
  // Ctrl is held too, and with the right button alone it changes nothing: the view still pans.
  Event(FL_DRAG, 120, 90, FL_BUTTON3 | FL_CTRL);
  EXPECT_EQ(form->FrameCount, frames + 1);
  // By hand: the picture follows the pointer, 20 pixels right and 10 up, so
  // the rectangle moves 20 * 6 / 249 world units left and 10 * 33 / 481 down.
  EXPECT_NEAR(App.ViewWindow.XMin(), -3 - 120.0 / 249, 1e-12);
  EXPECT_NEAR(App.ViewWindow.XMax(), 3 - 120.0 / 249, 1e-12);
  EXPECT_NEAR(App.ViewWindow.YMin(), -24 - 330.0 / 481, 1e-12);
  EXPECT_NEAR(App.ViewWindow.YMax(), 9 - 330.0 / 481, 1e-12);
  // Panning moves the rectangle and must leave the rotation untouched.
  EXPECT_EQ(CurrentViewMatrix(), matrix);
}

// At the view window's limits a Ctrl+drag zoom stops as the wheel does:
// no message, no frame, the rectangle and the last pointer position stay.
TEST_F(MouseTest, FailedZoomStopsQuietlyAndLeavesLastMouse) {
  App.ViewWindow.Scale(-1e299, -1e299, 1e299, 1e299);
  App.ViewWindow.SetZoomCenter(50, 50);
  Event(FL_MOVE, 5, 5, 0);
  Event(FL_PUSH, 5, 5, FL_BUTTON1, FL_LEFT_MOUSE);
  const auto frames = form->FrameCount;
  // 600 px across asks for a factor of 1 + 5 * 600 / 249 = 13.05, which would put the sides at
  // about 1.3e300.
  Event(FL_DRAG, 605, 5, FL_BUTTON1 | FL_CTRL);
  EXPECT_TRUE(ReportedErrors().empty());
  // Still 5 and not 605: the refused step ends before the position is recorded.
  EXPECT_EQ(App.LastMouseX, 5);
  EXPECT_EQ(App.LastMouseY, 5);
  EXPECT_EQ(form->FrameCount, frames);
  EXPECT_EQ(App.ViewWindow.XMin(), -1e299);
}

// ------------------------------------------------------------ the dispatch wrapper

TEST_F(FormTest, DispatchReportsAndGoesOn) {
  Dispatch(*form, [] { throw TextError("wersor(WK3D): Wektor zerowy"); });
  Dispatch(*form, [] { throw std::runtime_error("plain"); });
  bool ran = false;
  // A third call after two failures shows that an exception leaves nothing behind that would stop
  // later events.
  Dispatch(*form, [&] { ran = true; });
  EXPECT_TRUE(ran);
  ASSERT_EQ(ReportedErrors().size(), 2u);
  EXPECT_EQ(ReportedErrors()[0], "wersor(WK3D): Wektor zerowy");
  EXPECT_EQ(ReportedErrors()[1], "plain");
}

// ------------------------------------------------------------ chart

TEST(Chart, Mappings) {
  EXPECT_EQ(ChartX(0.0), 0);
  EXPECT_EQ(ChartX(1.0), 300);
  EXPECT_EQ(ChartX(0.707107), 212);
  // The row is 40 (6.5 - v) + 0.5 with the fraction cut toward zero: 6.6 gives -3.5 and so -3, not
  // -4, and 2000 gives -79739.5 and so -79739. For 1e300 the result is held at -2000000000, which
  // still fits an int.
  const std::pair<double, int> rows[] = {{0.5, 240},     {3.141592653589793, 134}, {4.44288, 82}, {1.0, 220},
                                         {0.0, 260},     {6.5, 0},                 {6.6, -3},     {-1.0, 300},
                                         {2000, -79739}, {1e300, -2000000000}};
  for (const auto& [v, row] : rows) EXPECT_EQ(ChartY(v), row) << v;
}

class ChartPictureTest : public FormTest {
 protected:
  // Gives the three colour bytes of a pixel; the rows follow one another from the top, 3 bytes to
  // a pixel. The coordinates are not checked, so callers stay inside the picture.
  const unsigned char* Pixel(int x, int y) const {
    return &form->ChartPicture.rgb[(static_cast<size_t>(y) * form->ChartPicture.width + x) * 3];
  }
  // Accepts the colour one row above or below as well, since a drawn curve may miss the computed
  // row by rounding. y therefore has to keep one row away from the picture's edges.
  bool ColourNear(int x, int y, ChartRgb c) const {
    for (int dy = -1; dy <= 1; ++dy) {
      const unsigned char* p = Pixel(x, y + dy);
      if (p[0] == c.r && p[1] == c.g && p[2] == c.b) return true;
    }
    return false;
  }
};

TEST_F(ChartPictureTest, AxesAndCurves) {
  ASSERT_EQ(form->ChartPicture.width, 301);
  ASSERT_EQ(form->ChartPicture.height, 300);
  // The w axis runs over the whole width in row 259, and black means that the three bytes add up
  // to 0.
  for (int x = 0; x <= 300; ++x) {
    const unsigned char* p = Pixel(x, 259);
    EXPECT_EQ(p[0] + p[1] + p[2], 0) << x;
  }
  for (int y = 0; y < 300; ++y) EXPECT_EQ(Pixel(0, y)[0], 0) << y;
  EXPECT_EQ(Pixel(150, 290)[0], 255);  // background
  struct Sample {
    const char* name;
    double w;
    double value;
    ChartRgb color;
  };
  const Sample samples[] = {{"radius flat", 0.8, 0.5, kRadiusColor},
                            {"radius", 0.3, 1.06136, kRadiusColor},
                            {"pitch", 0.5, 2.32694, kPitchColor},
                            {"length", 0.6, 4.28077, kAverageLengthColor},
                            {"curvature", 0.5, 1.16922, kCurvatureColor}};
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    // The curves count up from the axis row 259, so 0.5 lies on row 239, one above the 240 that
    // ChartY gives the markers. The tolerance of one row in ColourNear applies on top.
    EXPECT_TRUE(ColourNear(ChartX(s.w), static_cast<int>(std::lround(259 - 40 * s.value)), s.color));
  }
  int legendPixels = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 148; x < 260; ++x) {
      const unsigned char* p = Pixel(x, y);
      // Each matching pixel adds 1. The shapes of letters differ between fonts, so more than 10 of
      // them are asked for and no exact number.
      legendPixels += p[0] == 127 && p[1] == 0 && p[2] == 255;
    }
  EXPECT_GT(legendPixels, 10);
}

TEST_F(ChartPictureTest, MarkersSurviveARepaint) {
  // The chart box reaches down to 262 + 300 = 562, below the usual height of 485, so the window is
  // made taller to have all of it inside.
  form->size(551, 600);
  form->SBarWsr->value(707);
  form->SBarWsr->do_callback();
  Fl::check();
  form->PaintBoxWyk->redraw();
  ASSERT_EQ(form->ChartMarkers.size(), 5u);
  const int bx = form->PaintBoxWyk->x(), by = form->PaintBoxWyk->y();
  std::vector<unsigned char> screen(300 * 300 * 3);
  // The repaint drawn again into a picture of its own: the screen may hold
  // the windows of other test programs over this one.
  form->make_current();
  // As large as the window, because draw() uses the widget's place in the window and would
  // otherwise fall outside.
  Fl_Offscreen picture = fl_create_offscreen(form->w(), form->h());
  fl_begin_offscreen(picture);
  form->PaintBoxWyk->draw();
  // fl_read_image reads from the surface being drawn on, so it has to come before
  // fl_end_offscreen.
  fl_read_image(screen.data(), bx, by, 300, 300);
  fl_end_offscreen();
  fl_delete_offscreen(picture);
  // The size goes back before the checks, since a failed ASSERT_ leaves the test at once.
  form->size(551, 485);
  Fl::check();
  auto at = [&](int x, int y) { return &screen[(static_cast<size_t>(y) * 300 + x) * 3]; };
  for (size_t i = 2; i < 5; ++i) {  // pitch, curvature, length: inside the box
    const auto [mx, my] = form->ChartMarkers[i];
    SCOPED_TRACE(i);
    // The square read below spans my - 3 to my + 2, so these two bounds keep it within the 300
    // rows of the buffer.
    ASSERT_GE(my, 3);
    ASSERT_LT(my, 297);
    const unsigned char* centre = at(mx, my);
    EXPECT_EQ(centre[0], 240);
    EXPECT_EQ(centre[1], 240);
    // Counts nearly black pixels among the 6 x 6 around the centre. A light centre alone could be
    // background; dark pixels around it show the marker itself.
    int black = 0;
    for (int y = my - 3; y < my + 3; ++y)
      for (int x = mx - 3; x < mx + 3; ++x) black += at(x, y)[0] + at(x, y)[1] + at(x, y)[2] < 100;
    EXPECT_GE(black, 8);
  }
  // Away from the markers the screen shows the picture itself.
  EXPECT_EQ(at(20, 259)[0], 0);
  EXPECT_EQ(at(150, 290)[0], 255);
}

}  // namespace

// InitGoogleTest takes its own options out of argv before the tests run, and the returned value
// tells the caller whether one failed.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
