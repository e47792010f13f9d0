/*
 * Turns the texts of a series' range into numbers and refuses those a series cannot use.
 * ReadSeriesRange parses first and checks limits second, so the second stage can report several
 * faults at once. RefuseRepeatedW is for later, when there is a SeriesPlan to test.
 */
#include "cli/series_range.h"

#include "base/number_text.h"
#include "cli/options.h"

namespace torvisk {

std::optional<SeriesRange> ReadSeriesRange(const std::string& command, const std::string& fromText,
                                           const std::string& toText, const std::string& countText, std::size_t cut) {
  const auto start = ReadNumber(fromText);
  const auto end = ReadNumber(toText);
  const auto count = ReadInteger(countText);
  // The comma runs the refusal for its effect and still returns nothing. The first unreadable text
  // ends the call, since the limits need all three numbers.
  if (!start) return RefuseArguments(command, "--from '" + fromText.substr(0, cut) + "' is not a number"), std::nullopt;
  if (!end) return RefuseArguments(command, "--to '" + toText.substr(0, cut) + "' is not a number"), std::nullopt;
  if (!count)
    return RefuseArguments(command, "--count '" + countText.substr(0, cut) + "' is not a whole number"), std::nullopt;
  SeriesMarks marks;
  CheckSeriesRanges(*start, *end, *count, marks);
  // All in one line.
  std::string faults;
  // Ends of 2 and -1 give "--from '2' is not a number from 0 to 1; --to '-1' is not a number from
  // 0 to 1".
  const auto fault = [&faults](const std::string& text) { faults += (faults.empty() ? "" : "; ") + text; };
  if (marks.count)
    fault("--count '" + countText + "' is not a whole number from " + std::to_string(kMinSeriesCount) + " to " +
          std::to_string(kMaxSeriesCount));
  if (marks.start) fault("--from '" + fromText + "' is not a number from 0 to 1");
  if (marks.end) fault("--to '" + toText + "' is not a number from 0 to 1");
  if (marks.any()) return RefuseArguments(command, faults), std::nullopt;
  // The narrowing relies on CheckSeriesRanges having marked a count outside its limits.
  return SeriesRange{*start, *end, static_cast<std::int32_t>(*count)};
}

int RefuseRepeatedW(const std::string& command, const std::string& fromText, const std::string& toText,
                    const SeriesPlan& plan, const std::string& what) {
  if (plan.StrictlyOrdered()) return -1;
  return RefuseArguments(command, "--from " + fromText + " and --to " + toText + " give " + what +
                                      " with the same w: the ends must differ by more for this --count");
}

}  // namespace torvisk
