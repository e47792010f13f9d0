#pragma once
// A numbered picture series: w running evenly from a start to an end value.
// The same rules serve the window's Pictures page and `torvisk series`, so
// both give the same w and the same file name for every picture.
#include <cstdint>
#include <string>
#include <string_view>

namespace torvisk {

inline constexpr std::int32_t kMinSeriesCount = 2;
inline constexpr std::int32_t kMaxSeriesCount = 9000;

// The w used for an end of the series: the two ends of [0, 1] have no helix,
// so exactly 0 becomes 0.001 and exactly 1 becomes 0.999999999.
inline constexpr double kSeriesWAtZero = 0.001;
inline constexpr double kSeriesWAtOne = 0.999999999;
double SeriesEndW(double v);

// The three input boxes of a series and whether each is marked red. A red
// mark lasts until the box is edited, so the caller keeps it between
// attempts.
struct SeriesMarks {
  bool start = false;
  bool end = false;
  bool count = false;
  bool any() const { return start || end || count; }
};

// The last values that could be read; they stay when a text is bad.
struct SeriesFields {
  double start = 0.0;
  double end = 1.0;
  std::int32_t count = 50;
};

// Reads each text on its own (user's decimal separator, whole text); a text
// that cannot be read marks its box and leaves its field as it was.
void ReadSeriesTexts(std::string_view start, std::string_view end, std::string_view count, SeriesFields& fields,
                     SeriesMarks& marks);

// Range checks: count 2..9000, start and end 0..1 inclusive, each failure
// marking its box; the end is checked even when the start failed. Nothing is
// checked while a box is already marked, a mark left from an earlier
// attempt included.
void CheckSeriesRanges(double start, double end, std::int64_t count, SeriesMarks& marks);

// A series that passed its checks.
struct SeriesPlan {
  double start = 0.0;  // as read
  double end = 1.0;    // as read
  std::int32_t count = 2;
  double firstW = 0.0;  // SeriesEndW(start), or halfway to the next w when that is nearer
  double lastW = 1.0;   // SeriesEndW(end), likewise short of the w before it
  int digits = 1;       // characters of count in decimal

  std::int32_t pictures() const { return count + 1; }
  // The w of picture j (0..count): the first w for 0, the last for count,
  // else start + j*(end - start)/count from the values as read. A step that
  // lands exactly on 0 or 1 (start and end both 0 or both 1) is moved in
  // like an end, since w = 1 has no pitch.
  double w(std::int32_t j) const;
  // True when every w differs from the one before, all one way: false for
  // equal ends, or more pictures than doubles in the range.
  bool StrictlyOrdered() const;
  // j with leading zeros to exactly `digits` characters.
  std::string number(std::int32_t j) const;
};

// start, end and count must have passed CheckSeriesRanges.
SeriesPlan MakeSeriesPlan(double start, double end, std::int32_t count);

// The whole of a series command's first steps: read the texts, check the
// ranges unless a box is marked. True with *plan set when the series may run.
bool PrepareSeries(std::string_view start, std::string_view end, std::string_view count, SeriesFields& fields,
                   SeriesMarks& marks, SeriesPlan* plan);

// Number of decimal characters of n (n >= 0).
int DecimalDigits(std::int64_t n);

// directory, a '/' unless it already ends with one, prefix, number,
// extension (".bmp" or ".png"). An empty directory gives a name relative to
// the current folder.
std::string SeriesFileName(std::string_view directory, std::string_view prefix, std::string_view number,
                           std::string_view extension = ".bmp");

// The K-th (1-based) of M equal contiguous parts of the indices 0..count:
// [first, last], empty when first > last (more parts than pictures).
struct SeriesSlice {
  std::int64_t first = 0;
  std::int64_t last = -1;
  std::int64_t size() const { return last < first ? 0 : last - first + 1; }
};
// m up to 2^31; k outside 1..m gives an empty slice.
SeriesSlice SliceOfSeries(std::int32_t count, std::int64_t k, std::int64_t m);

}  // namespace torvisk
