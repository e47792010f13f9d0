/*
 * Turns three texts into a plan of evenly spaced w values, then names and slices the pictures made
 * from it. Control runs from PrepareSeries through reading and range checks to MakeSeriesPlan, and
 * the marks handed along keep a later stage from running once an earlier one has failed. The
 * finished plan computes w and the padded number from the index alone, so separate slices of one
 * series agree on both.
 */
#include "model/series.h"

#include "base/number_text.h"

namespace torvisk {

double SeriesEndW(double v) {
  if (v == 0.0) return kSeriesWAtZero;
  if (v == 1.0) return kSeriesWAtOne;
  return v;
}

void ReadSeriesTexts(std::string_view start, std::string_view end, std::string_view count, SeriesFields& fields,
                     SeriesMarks& marks) {
  if (const auto v = TextToFloat(start))
    fields.start = *v;
  else
    marks.start = true;
  if (const auto v = TextToFloat(end))
    fields.end = *v;
  else
    marks.end = true;
  if (const auto v = TextToInt(count))
    fields.count = *v;
  else
    marks.count = true;
}

void CheckSeriesRanges(double start, double end, std::int64_t count, SeriesMarks& marks) {
  // A marked box may still have an older value in its field, so a range check would judge a number
  // that its text does not show.
  if (marks.any()) return;
  if (count < kMinSeriesCount || count > kMaxSeriesCount) marks.count = true;
  // The negated form also marks NaN, which fails both comparisons.
  if (!(start >= 0.0 && start <= 1.0)) marks.start = true;
  if (!(end >= 0.0 && end <= 1.0)) marks.end = true;
}

int DecimalDigits(std::int64_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

SeriesPlan MakeSeriesPlan(double start, double end, std::int32_t count) {
  SeriesPlan p;
  p.start = start;
  p.end = end;
  p.count = count;
  // An end moved in from 0 or 1 must stay short of its neighbour, or a
  // short range near 0 or 1 would repeat the neighbour's w (or pass it): it
  // goes halfway to the neighbour instead.
  const auto inner = [&](std::int32_t j) { return start + j * (end - start) / count; };
  // With start 0, end 0.001 and count 2 the neighbour is 0.0005; the usual 0.001 would pass it, so
  // the first w becomes 0.00025.
  const auto endW = [](double v, double neighbour) {
    const double moved = SeriesEndW(v);
    // Where no double lies between, the neighbour's own w is left, and
    // StrictlyOrdered says so.
    if (v == 0.0 && neighbour > 0.0 && !(moved < neighbour)) {
      const double half = neighbour / 2;
      return half > 0.0 ? half : neighbour;
    }
    if (v == 1.0 && neighbour < 1.0 && !(moved > neighbour)) {
      const double half = 1.0 - (1.0 - neighbour) / 2;
      return half < 1.0 && half > neighbour ? half : neighbour;
    }
    return moved;
  };
  // A count of at least 2 keeps both neighbours inside the range; at exactly 2 they are the same
  // midpoint.
  p.firstW = endW(start, inner(1));
  p.lastW = endW(end, inner(count - 1));
  p.digits = DecimalDigits(count);
  return p;
}

double SeriesPlan::w(std::int32_t j) const {
  if (j == 0) return firstW;
  if (j == count) return lastW;
  return SeriesEndW(start + j * (end - start) / count);
}

bool SeriesPlan::StrictlyOrdered() const {
  const bool up = end > start;
  // Rounding can make two neighbours equal anywhere in the range, so each step is compared. Equal
  // ends take the downward test and fail at once.
  for (std::int32_t j = 0; j < count; ++j) {
    const double a = w(j), b = w(j + 1);
    if (up ? !(b > a) : !(b < a)) return false;
  }
  return true;
}

std::string SeriesPlan::number(std::int32_t j) const {
  std::string s = std::to_string(j);
  // With count 50, picture 7 becomes "07", so names sort in picture order.
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return s;
}

bool PrepareSeries(std::string_view start, std::string_view end, std::string_view count, SeriesFields& fields,
                   SeriesMarks& marks, SeriesPlan* plan) {
  ReadSeriesTexts(start, end, count, fields, marks);
  CheckSeriesRanges(fields.start, fields.end, fields.count, marks);
  if (marks.any()) return false;
  if (plan) *plan = MakeSeriesPlan(fields.start, fields.end, fields.count);
  return true;
}

std::string SeriesFileName(std::string_view directory, std::string_view prefix, std::string_view number,
                           std::string_view extension) {
  std::string name(directory);
  // An empty folder means the current one, never the root.
  if (!name.empty() && name.back() != '/') name += '/';
  name += prefix;
  name += number;
  name += extension;
  return name;
}

SeriesSlice SliceOfSeries(std::int32_t count, std::int64_t k, std::int64_t m) {
  const std::int64_t n = static_cast<std::int64_t>(count) + 1;
  SeriesSlice s;
  if (m < 1 || k < 1 || k > m) return s;
  // Both bounds round down the same way, so each part starts right after the one before. Count 9
  // in 3 parts gives 0..2, 3..5 and 6..9.
  s.first = (k - 1) * n / m;
  s.last = k * n / m - 1;
  return s;
}

}  // namespace torvisk
