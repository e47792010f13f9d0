/*
 * Checks how a series of pictures is planned from three typed texts: start w, end w and count.
 * PrepareSeries reads the texts into SeriesFields, sets a mark for each bad input and fills the
 * SeriesPlan when no mark stands. The plan then gives w and the number text for picture 0 up to
 * and including picture count. Marks and fields outlive a call, so some tests make several calls
 * on the same objects to see what an earlier attempt leaves behind. Further tests cover file
 * names, the split of a series into slices, and the order of w when an end is moved in from 0 or
 * 1.
 */
#include "model/series.h"

#include "base/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace torvisk;

namespace {

// The expected state of the marks, one for each input.
struct Marks {
  bool start, end, count;
};

// One row of the table: the typed texts with their separator, then the expected outcome. The lists
// name just the pictures worth checking and may be empty.
struct SeriesCase {
  const char* name;
  char separator;
  const char* start;
  const char* end;
  const char* count;
  bool runs;
  Marks marks;
  int digits;                                      // checked when the series runs
  std::vector<std::pair<int, double>> ws;          // picture index, expected w
  std::vector<std::pair<int, const char*>> numbers;  // picture index, number text
};

class SeriesInputs : public testing::TestWithParam<SeriesCase> {
 protected:
  // The separator is shared by the whole process, so it is reset after each case, failed ones
  // included.
  void TearDown() override { SetDecimalSeparator('.'); }
};

TEST_P(SeriesInputs, ReadsChecksAndPlans) {
  const SeriesCase& c = GetParam();
  SetDecimalSeparator(c.separator);
  SeriesFields fields;
  SeriesMarks marks;
  SeriesPlan plan;
  const bool runs = PrepareSeries(c.start, c.end, c.count, fields, marks, &plan);
  EXPECT_EQ(runs, c.runs);
  EXPECT_EQ(marks.start, c.marks.start);
  EXPECT_EQ(marks.end, c.marks.end);
  EXPECT_EQ(marks.count, c.marks.count);
  // A refused series leaves the plan unfilled, so there is nothing further to compare.
  if (!runs) return;
  EXPECT_EQ(plan.digits, c.digits);
  // Compared within a few units in the last place, since w(j) is computed by steps and need not
  // round like the literal.
  for (const auto& [j, w] : c.ws) EXPECT_DOUBLE_EQ(plan.w(j), w) << "picture " << j;
  for (const auto& [j, text] : c.numbers) EXPECT_EQ(plan.number(j), text) << "picture " << j;
}

// A count of n means n steps and n + 1 pictures. Steps are measured between the typed ends, and
// only a w landing on 0 or 1 is moved in: 0.3 to 1 in 2 gives 0.3, 0.65 and 0.999999999, and 0 to
// 1 in 50 has w(1) = 0.02 although w(0) is 0.001. The number text is padded to the digits of the
// count, so 9000 makes picture 7 "0007".
const SeriesCase kCases[] = {
    {"TwoPicturesGiveThree", '.', "0.3", "1", "2", true, {false, false, false}, 1,
     {{0, 0.3}, {1, 0.65}, {2, 0.999999999}}, {{0, "0"}, {1, "1"}, {2, "2"}}},
    {"ZeroToOneMovesTheEnds", '.', "0", "1", "50", true, {false, false, false}, 2,
     {{0, 0.001}, {1, 0.02}, {25, 0.5}, {49, 0.98}, {50, 0.999999999}},
     {{0, "00"}, {7, "07"}, {50, "50"}}},
    {"FiftyFromPointThree", '.', "0.3", "1", "50", true, {false, false, false}, 2,
     {{0, 0.3}, {1, 0.314}, {49, 0.986}, {50, 0.999999999}}, {{50, "50"}}},
    {"Downwards", '.', "0.9", "0.1", "4", true, {false, false, false}, 1,
     {{0, 0.9}, {1, 0.7}, {3, 0.3}, {4, 0.1}}, {}},
    {"DownwardsFromOne", '.', "1", "0", "2", true, {false, false, false}, 1,
     {{0, 0.999999999}, {1, 0.5}, {2, 0.001}}, {}},
    {"NineThousandFourDigits", '.', "0.3", "1", "9000", true, {false, false, false}, 4, {{9000, 0.999999999}},
     {{0, "0000"}, {7, "0007"}, {123, "0123"}, {9000, "9000"}}},
    {"CountTwoIsTheLeast", '.', "0.3", "1", "2", true, {false, false, false}, 1, {}, {}},
    {"CountTenTwoDigits", '.', "0.3", "1", "10", true, {false, false, false}, 2, {}, {{0, "00"}, {10, "10"}}},
    {"CommaSeparator", ',', "0,3", "0,5", "2", true, {false, false, false}, 1, {{0, 0.3}, {2, 0.5}}, {}},
    {"Count9001", '.', "0.3", "1", "9001", false, {false, false, true}, 0, {}, {}},
    {"Count1", '.', "0.3", "1", "1", false, {false, false, true}, 0, {}, {}},
    {"CountNegative", '.', "0.3", "1", "-5", false, {false, false, true}, 0, {}, {}},
    {"StartOnePointFive", '.', "1.5", "1", "50", false, {true, false, false}, 0, {}, {}},
    {"StartMinusPointOne", '.', "-0.1", "1", "50", false, {true, false, false}, 0, {}, {}},
    {"EndCheckedWhenStartFails", '.', "1.5", "2", "50", false, {true, true, false}, 0, {}, {}},
    {"AllRangesFail", '.', "-1", "2", "1", false, {true, true, true}, 0, {}, {}},
    {"InitialStartTextWithPoint", '.', "0,3", "1", "50", false, {true, false, false}, 0, {}, {}},
    {"PointWithCommaSeparator", ',', "0.3", "1", "50", false, {true, false, false}, 0, {}, {}},
    // A bad text blocks the range checks, so the out-of-range end is not marked.
    {"BadTextSkipsRangeChecks", '.', "abc", "5", "9001", false, {true, false, false}, 0, {}, {}},
    {"CountNotWhole", '.', "0.3", "1", "2.5", false, {false, false, true}, 0, {}, {}},
    {"EmptyTexts", '.', "", "", "", false, {true, true, true}, 0, {}, {}},
    // Both ends on 1: the steps between would be w = 1, which has no pitch.
    {"StepsOnOneMovedIn", '.', "1", "1", "3", true, {false, false, false}, 1,
     {{0, 0.999999999}, {1, 0.999999999}, {3, 0.999999999}}, {}},
    {"StepsOnZeroMovedIn", '.', "0", "0", "3", true, {false, false, false}, 1, {{0, 0.001}, {2, 0.001}}, {}},
};

// Names each case after its row, so a failure can be found and rerun by name; googletest requires
// these names to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, SeriesInputs, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SeriesCase>& i) { return std::string(i.param.name); });

TEST(Series, MarkLeftFromEarlierAttemptBlocks) {
  SeriesFields fields;
  SeriesMarks marks;
  // A null plan is allowed when only the checks matter.
  ASSERT_FALSE(PrepareSeries("1.5", "1", "50", fields, marks, nullptr));
  ASSERT_TRUE(marks.start);
  // Pressed again without editing: still red, nothing else checked.
  EXPECT_FALSE(PrepareSeries("1.5", "1", "9001", fields, marks, nullptr));
  EXPECT_TRUE(marks.start);
  // The count 9001 is out of range, yet it stays unmarked: the mark left on start stops the range
  // checks.
  EXPECT_FALSE(marks.count);
  // Even good texts do not run while the mark stands; they are read though.
  SeriesPlan plan;
  // A value no accepted series can have, to show that a refused call does not touch the plan.
  plan.count = -1;
  EXPECT_FALSE(PrepareSeries("0.2", "0.4", "3", fields, marks, &plan));
  EXPECT_EQ(plan.count, -1);
  EXPECT_EQ(fields.start, 0.2);
  EXPECT_EQ(fields.count, 3);
  // Once the box is edited (mark cleared) the series runs.
  marks.start = false;
  // PrepareSeries does not clear marks itself; the caller has to do it when the box is edited.
  EXPECT_TRUE(PrepareSeries("0.2", "0.4", "3", fields, marks, &plan));
  EXPECT_EQ(plan.count, 3);
}

TEST(Series, BadTextKeepsLastValue) {
  // Distinct starting values, so that a field that was kept can be told from one that was
  // overwritten by the readable "0.5".
  SeriesFields fields{0.25, 0.75, 12};
  SeriesMarks marks;
  EXPECT_FALSE(PrepareSeries("x", "0.5", "y", fields, marks, nullptr));
  EXPECT_EQ(fields.start, 0.25);
  EXPECT_EQ(fields.end, 0.5);
  EXPECT_EQ(fields.count, 12);
  EXPECT_TRUE(marks.start && marks.count && !marks.end);
}

// The bounds 0 and 1 are allowed for both ends, and counts from 2 to 9000. 1.0000000000000002 is
// the next double above 1. 4294967298 is 2^32 + 2, which would pass as 2 if the count were cut to
// 32 bits before the check.
TEST(Series, RangeChecksAtTheBounds) {
  struct {
    double start, end;
    long long count;
    bool bad;
  } cases[] = {{0, 1, 2, false},       {1, 0, 9000, false},     {0, 1, 9001, true},
               {0, 1, 1, true},        {-1e-300, 1, 2, true},   {0, 1.0000000000000002, 2, true},
               {0, 1, 4294967298LL, true}};
  for (const auto& c : cases) {
    // Fresh marks for each row, because a mark already set would carry over.
    SeriesMarks m;
    CheckSeriesRanges(c.start, c.end, c.count, m);
    EXPECT_EQ(m.any(), c.bad) << c.start << " " << c.end << " " << c.count;
  }
}

TEST(Series, FileNames) {
  struct {
    const char *dir, *prefix, *number, *ext, *name;
  } cases[] = {
      {"/", "helixes", "00", ".bmp", "/helixes00.bmp"},
      {"/tmp/pics", "helixes", "07", ".bmp", "/tmp/pics/helixes07.bmp"},
      {"/tmp/pics/", "helixes", "07", ".bmp", "/tmp/pics/helixes07.bmp"},
      {"/tmp/pics", "", "1", ".png", "/tmp/pics/1.png"},
      {"", "a", "2", ".bmp", "a2.bmp"},
  };
  // A slash is added only where the directory lacks one, and an empty directory gets none, so the
  // name stays relative.
  for (const auto& c : cases) EXPECT_EQ(SeriesFileName(c.dir, c.prefix, c.number, c.ext), c.name);
  // Without an extension argument the name ends in .bmp.
  EXPECT_EQ(SeriesFileName("/x", "p", "3"), "/x/p3.bmp");
}

TEST(Series, DecimalDigits) {
  // Zero counts as one digit; 9 to 10 and 99 to 100 are the steps where a digit is added.
  const std::pair<long long, int> cases[] = {{0, 1}, {9, 1}, {10, 2}, {50, 2}, {99, 2}, {100, 3}, {9000, 4}};
  for (const auto& [n, d] : cases) EXPECT_EQ(DecimalDigits(n), d) << n;
}

TEST(Series, SlicesCoverEveryPictureOnce) {
  for (int count : {2, 3, 50, 9000}) {
    for (long long m : {1LL, 2LL, 3LL, 7LL, 51LL, 100000LL}) {
      // The first picture not yet covered. Each slice must begin exactly there, which rules out
      // both gaps and overlaps.
      long long next = 0;
      for (long long k = 1; k <= m && k <= 200; ++k) {
        const SeriesSlice s = SliceOfSeries(count, k, m);
        // With more parts than pictures some parts are empty, and their bounds are not compared.
        if (s.size() == 0) continue;
        EXPECT_EQ(s.first, next) << count << " " << k << "/" << m;
        next = s.last + 1;
      }
      // The loop stops at 200 parts, so full coverage can be judged only when there are no more
      // than that.
      if (m <= 200) {
        EXPECT_EQ(next, count + 1) << count << " /" << m;
      }
    }
  }
  // Three pictures in two parts: the first gets picture 0, the second pictures 1 and 2.
  const SeriesSlice a = SliceOfSeries(2, 1, 2), b = SliceOfSeries(2, 2, 2);
  EXPECT_EQ(a.first, 0);
  EXPECT_EQ(a.last, 0);
  EXPECT_EQ(b.first, 1);
  EXPECT_EQ(b.last, 2);
  // Parts are numbered from 1 to m; a number outside that gives an empty slice.
  EXPECT_EQ(SliceOfSeries(50, 0, 2).size(), 0);
  EXPECT_EQ(SliceOfSeries(50, 3, 2).size(), 0);
  // With 2^31 parts, part number times picture count goes far beyond 32 bits, and the last part
  // must still end on the last picture.
  EXPECT_EQ(SliceOfSeries(9000, 2147483648LL, 2147483648LL).last, 9000);
}

}  // namespace

// An end moved in from 0 or 1 never reaches or passes its neighbour: every
// accepted range with distinct ends runs strictly one way.
TEST(Series, EndsMovedInStayShortOfTheirNeighbours) {
  const struct {
    double start, end;
    std::int32_t count;
  } cases[] = {
      {0, 0.001, 10},        {0, 0.0005, 2},          {0, 1e-9, 9000},     {0, 0.01, 9000},
      {0, 1, 9000},          {0.001, 0, 10},          {1, 0.9999999999, 5}, {0.99999999999, 1, 3},
      {0, 1e-300, 2},        {1 - 1e-11, 1, 9000},    {0.3, 0.7, 4},
  };
  for (const auto& c : cases) {
    const SeriesPlan p = MakeSeriesPlan(c.start, c.end, c.count);
    // The plan's own verdict comes first; the loop below then checks it pair by pair.
    EXPECT_TRUE(p.StrictlyOrdered()) << c.start << " to " << c.end;
    // Multiplying by the direction lets one comparison serve both rising and falling series.
    const double direction = c.end > c.start ? 1 : -1;
    for (std::int32_t j = 0; j < c.count; ++j) {
      const double a = p.w(j), b = p.w(j + 1);
      ASSERT_GT(direction * (b - a), 0) << c.start << " to " << c.end << " in " << c.count << ": w(" << j
                                        << ") = " << a << ", w(" << j + 1 << ") = " << b;
      ASSERT_TRUE(a > 0 && a < 1 && b > 0 && b < 1) << c.start << " to " << c.end << ": " << j << " " << a << " " << b;
    }
  }
  // More pictures than doubles in the range, or equal ends: not in order,
  // which the series command refuses.
  EXPECT_FALSE(MakeSeriesPlan(1 - 1e-12, 1, 9000).StrictlyOrdered());
  // 5e-324 is the smallest positive double, so no value lies between the ends for the middle
  // picture.
  EXPECT_FALSE(MakeSeriesPlan(0, 5e-324, 2).StrictlyOrdered());
  EXPECT_FALSE(MakeSeriesPlan(0.5, 0.5, 2).StrictlyOrdered());
  // Where 0.001 stays clear of the next w, it is kept.
  EXPECT_EQ(MakeSeriesPlan(0, 1, 50).w(0), kSeriesWAtZero);
  // The step is 0.001 / 10 = 0.0001, so a start of 0.001 would lie beyond w(1). The start moves in
  // by half a step instead, to 0.00005.
  EXPECT_EQ(MakeSeriesPlan(0, 0.001, 10).w(0), 0.0001 / 2);
}
