// The chart's geometry without a painter: the window's pixel mappings and
// scale for every strand count, and the figure's axis ranges.
#include "figure/chart_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace torvisk;

namespace {

// Columns worked by hand from trunc(300 w + 0.5): most of these w lie where
// rounding to the nearest column and dropping the fraction differ.
TEST(WindowChart, MarkerColumnsAndRowsRoundToTheNearestPixel) {
  struct Column {
    double w;
    int column;
  };
  for (const Column& c : {Column{0.0, 0}, Column{0.0018, 1},  // 0.54: trunc would give 0
                          Column{0.0049, 1},                   // 1.47: a ceiling would give 2
                          Column{0.0051, 2},                   // 1.53
                          Column{0.5, 150}, Column{0.7085, 213},  // 212.55
                          Column{0.9985, 300},                    // 299.55
                          Column{1.0, 300}})
    EXPECT_EQ(ChartX(c.w), c.column) << c.w;
  // Rows from trunc((6.5 - v) 40 + 0.5).
  struct Row {
    double v;
    int row;
  };
  for (const Row& r : {Row{0.5, 240}, Row{1.0125, 220},  // 219.5: trunc would give 219
                       Row{1.0, 220}, Row{6.5, 0}, Row{6.6, -3},  // -3.5 towards zero
                       Row{2000.0, -79739}, Row{1e300, -2000000000}})
    EXPECT_EQ(ChartY(r.v), r.row) << r.v;
}

// Two strands keep the picture as it always was; more strands scale its
// values so that the top (6.5 steps) reaches one and a half times the
// smallest length per turn: 9.22, 12.16, 15.13, 18.10, 21.09 and 24.08 for
// 3 to 8 strands (the smallest lengths 6.149, 8.108, 10.085, 12.070, 14.060,
// 16.052), which the least of 2, 2.5, 3, 4 and 5 with 6.5 steps above it
// gives as below.
TEST(WindowChart, ValueStepAndMarkersFollowTheRope) {
  const double steps[] = {1, 2, 2, 2.5, 3, 4, 4};
  for (int n = 2; n <= 8; ++n) EXPECT_EQ(WindowChartValueStep(n), steps[n - 2]) << n;
  // Value 5 at 2.5 to a step sits where 2 sits for two strands: row 180.
  EXPECT_EQ(WindowChartMarker(0.5, 5.0, 5), (std::pair<int, int>{150, 180}));
  EXPECT_EQ(WindowChartMarker(0.0018, 0.5, 2), (std::pair<int, int>{1, 240}));
  EXPECT_EQ(WindowChartMarker(0.9985, 26.0, 8), (std::pair<int, int>{300, 0}));

  // The labels say the scale; for two strands exactly the picture's own.
  auto labels = [](int n) {
    std::vector<std::string> out;
    for (const ChartText& t : WindowChartGeometry(n).texts) out.push_back(t.text);
    return out;
  };
  EXPECT_EQ(labels(2), (std::vector<std::string>{"0.2", "0.4", "0.6", "0.8", "1", "1", "2", "3", "4", "5", "6",
                                                 "-1", "w"}));
  EXPECT_EQ(labels(5), (std::vector<std::string>{"0.2", "0.4", "0.6", "0.8", "1", "2.5", "5", "7.5", "10",
                                                 "12.5", "15", "-2.5", "w"}));
  std::vector<std::string> legend;
  for (const ChartText& t : WindowChartGeometry(2).legend.entries) legend.push_back(t.text);
  EXPECT_EQ(legend, (std::vector<std::string>{"- average lenght", "- curvature", "- radius", "- pitch"}));
}

// One strand, more than 8 and cores, by the same rule: one strand's scale is
// its length per turn at the optimal helix, 2.917 (1.5 times it is 4.38, so
// a step of 1); 12 and 16 strands have smallest lengths 24.03 and 32.03
// (36.05 and 48.04 wanted: 6 and 8); a core of 1.5 inside 6 strands binds
// only past their least Lav (12.07, so 3 as without it); a touching core
// leaves the strands as they are.
TEST(WindowChart, ValueStepForOneStrandManyAndCores) {
  EXPECT_EQ(WindowChartValueStep(1), 1.0);
  EXPECT_EQ(WindowChartValueStep(12), 6.0);
  EXPECT_EQ(WindowChartValueStep(16), 8.0);
  EXPECT_EQ(WindowChartValueStep(6, {RopeCore::Kind::Diameter, 1.5}), 3.0);
  EXPECT_EQ(WindowChartValueStep(3, {RopeCore::Kind::Touch, 0.0}), 2.0);
  // A core of 10 holds 3 strands at radius 5.5 from w = 0.0868 on (where
  // R = 3 / (2 pi w) about): Lav is least there, 2 pi 5.5 / sqrt(1 - w^2) =
  // 34.69, so 52.03 is wanted, just past 6.5 times 8: 10.
  EXPECT_EQ(WindowChartValueStep(3, {RopeCore::Kind::Diameter, 10.0}), 10.0);
}

struct ChartRope {
  int n;
  RopeCore core;
};
const ChartRope kChartRopes[] = {{1, {}},
                                 {12, {}},
                                 {16, {}},
                                 {6, {RopeCore::Kind::Diameter, 1.5}},
                                 {3, {RopeCore::Kind::Diameter, 10.0}},
                                 {3, {RopeCore::Kind::Touch, 0.0}}};

// Every curve of the window's picture stays in view for every strand count
// and core: each has drawn pixels over most of the columns.
TEST(WindowChart, EveryCurveInViewForEveryStrandCount) {
  std::vector<ChartRope> ropes(std::begin(kChartRopes), std::end(kChartRopes));
  for (int n = 2; n <= 8; ++n) ropes.push_back({n, {}});
  for (const ChartRope& r : ropes) {
    for (const ChartCurve& c : WindowChartGeometry(r.n, r.core).curves) {
      int columns = 0;
      for (const auto& run : c.runs)
        for (std::size_t i = 1; i < run.size(); ++i)
          columns += run[i].y >= 0 && run[i].y < kChartHeight && run[i - 1].y >= 0 && run[i - 1].y < kChartHeight;
      EXPECT_GT(columns, 150) << r.n << " strands, core " << static_cast<int>(r.core.kind) << ", curve "
                              << static_cast<int>(c.quantity);
    }
  }
  // A touching core inside two strands exists only below w = 1/sqrt(2),
  // column 212: the curves stop there.
  for (const ChartCurve& c : WindowChartGeometry(2, {RopeCore::Kind::Touch, 0.0}).curves) {
    ASSERT_FALSE(c.runs.empty());
    EXPECT_LE(c.runs.back().back().x, 212.0) << static_cast<int>(c.quantity);
    EXPECT_GE(c.runs.back().back().x, 211.0) << static_cast<int>(c.quantity);
  }
}

// The figure's axes by the rule in the header, worked by hand from the
// smallest lengths per turn above (4.251 for two strands) and the largest
// curvatures 1.188, 0.800, 0.602, 0.482, 0.402, 0.345 and 0.302: twice
// each, rounded up to the least step of 1, 2, 2.5 or 5 times a power of ten
// that needs at most seven steps.
TEST(FigureChart, AxesReachTwiceTheExtremesRoundedUpToALabelledTick) {
  struct Axes {
    int n;
    double lengthTop, lengthStep, curvatureTop, curvatureStep;
  };
  for (const Axes& a : {Axes{2, 10, 2, 2.5, 0.5}, Axes{3, 14, 2, 1.75, 0.25}, Axes{4, 17.5, 2.5, 1.4, 0.2},
                        Axes{5, 25, 5, 1.0, 0.2}, Axes{6, 25, 5, 1.0, 0.2}, Axes{7, 30, 5, 0.7, 0.1},
                        Axes{8, 35, 5, 0.7, 0.1}}) {
    SCOPED_TRACE(a.n);
    const ChartRanges r = FigureChartRanges(a.n);
    EXPECT_DOUBLE_EQ(r.lengthTop, a.lengthTop);
    EXPECT_DOUBLE_EQ(r.lengthStep, a.lengthStep);
    EXPECT_DOUBLE_EQ(r.curvatureTop, a.curvatureTop);
    EXPECT_DOUBLE_EQ(r.curvatureStep, a.curvatureStep);
  }
}

// The same rule for one strand (its scale the optimal helix's Lav 2.917 and
// its curvature bound 2: twice each is 5.83 and 4), 12 and 16 strands
// (smallest Lav 24.03 and 32.03, largest K 0.2014 and 0.1511) and a core of
// 1.5 in 6 strands (12.07 and 0.4024, the core binding past both).
TEST(FigureChart, AxesForOneStrandManyAndACore) {
  struct Axes {
    int n;
    RopeCore core;
    double lengthTop, lengthStep, curvatureTop, curvatureStep;
  };
  for (const Axes& a : {Axes{1, {}, 6, 1, 4, 1}, Axes{12, {}, 50, 10, 0.5, 0.1}, Axes{16, {}, 70, 10, 0.35, 0.05},
                        Axes{6, {RopeCore::Kind::Diameter, 1.5}, 25, 5, 1.0, 0.2},
                        Axes{3, {RopeCore::Kind::Touch, 0.0}, 14, 2, 1.75, 0.25}}) {
    SCOPED_TRACE(a.n);
    const ChartRanges r = FigureChartRanges(a.n, a.core);
    EXPECT_DOUBLE_EQ(r.lengthTop, a.lengthTop);
    EXPECT_DOUBLE_EQ(r.lengthStep, a.lengthStep);
    EXPECT_DOUBLE_EQ(r.curvatureTop, a.curvatureTop);
    EXPECT_DOUBLE_EQ(r.curvatureStep, a.curvatureStep);
  }
}

// A legend that fits nowhere inside the plot (here its texts measure wider
// than the plot) goes above it, one entry a row, clear of every curve.
TEST(FigureChart, LegendAboveThePlotWhenNoPlaceInsideIsClear) {
  ChartFigure fig;
  fig.w = 0.5;
  const auto measure = [](const std::string& text, const ChartFont& font) {
    const bool legend = font.size == 9.5;  // the legend's size at the chart's own scale
    return ChartTextSize{legend ? 400.0 : 0.6 * font.size * static_cast<double>(text.size()), 0.7 * font.size,
                         0.2 * font.size};
  };
  const ChartGeometry g = FigureChartGeometry(fig, measure);
  EXPECT_FALSE(g.legend.frame);
  ASSERT_EQ(g.legend.entries.size(), 4u);
  ASSERT_EQ(g.legend.swatches.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_LT(g.legend.swatches[i].from.y, g.plot.y);
    EXPECT_LT(g.legend.entries[i].y, g.plot.y);
    if (i > 0) {
      EXPECT_GT(g.legend.entries[i].y, g.legend.entries[i - 1].y);
    }
  }
  EXPECT_GT(g.plot.y, 4 * 9.5);
  EXPECT_EQ(g.markers.size(), 5u);
}

}  // namespace
