#include "base/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

// Sets the shared separator for one scope and puts the old one back at the end, also when a failed
// ASSERT leaves the test early. Without it a test's comma would leak into the tests that run after
// it.
struct SeparatorGuard {
  // Member initialisers run before the constructor's body, so this reads the old separator before
  // SetDecimalSeparator replaces it.
  char saved = DecimalSeparator();
  explicit SeparatorGuard(char c) { SetDecimalSeparator(c); }
  ~SeparatorGuard() { SetDecimalSeparator(saved); }
};

// The ninth decimal decides the rounding: 0.123456789 becomes 0,12345679 and 0.000000005 becomes
// 0,00000001, while 1e-9 vanishes. -1e-9 must then give "0" and not "-0".
TEST(NumberFormat, EightDecimalsNoTrailingZeros) {
  SeparatorGuard g(',');
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0.707107, "0,707107"}, {0.5, "0,5"},          {40, "40"},           {3.14159459791580, "3,1415946"},
      {0.123456789, "0,12345679"}, {1e-9, "0"},      {-1e-9, "0"},          {-2.5, "-2,5"},
      {318.30988617758123, "318,30988618"}, {0.000000005, "0,00000001"}, {1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.v), c.text) << c.v;
  // A switch in mid-test needs no second guard: g still holds the separator from before the test.
  SetDecimalSeparator('.');
  EXPECT_EQ(FormatNumber(0.707107), "0.707107");
}

// Values whose text is easy to get wrong: the 15th digit, carries through
// every digit, exact ties, powers of ten on both sides of the switch to an
// exponent, the smallest and largest doubles, and both zeros.
TEST(FormatGeneral, HardCases) {
  SeparatorGuard g('.');
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {40, "40"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},  // 0.30000000000000004: the 17th digit is not shown
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-2.0 / 3, "-0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {0.123456789012345, "0.123456789012345"},
      {1.00000000000001, "1.00000000000001"},
      {12345.6789012345, "12345.6789012345"},
      {0.000123456789012345, "0.000123456789012345"},
      {99999999999999.95, "100000000000000"},  // rounds up through all fifteen digits
      {0.9999999999999999, "1"},
      // Exact ties at the 16th digit (integers below 2^53 are exact).
      {1234567890123455.0, "1.23456789012346e+15"},
      {-1234567890123455.0, "-1.23456789012346e+15"},
      {100, "100"},
      {1e14, "100000000000000"},
      {1e15, "1e+15"},
      {1e16, "1e+16"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {1e-4, "0.0001"},
      {1e-5, "1e-05"},
      {1e-300, "1e-300"},
      {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
      {-std::numeric_limits<double>::denorm_min(), "-4.94065645841247e-324"},
      {0.0, "0"},
      {-0.0, "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.v), c.text) << c.text;
  SetDecimalSeparator(',');
  EXPECT_EQ(FormatGeneral(-1.5e-7), "-1,5e-07");
  EXPECT_EQ(FormatGeneral(1.0 / 3), "0,333333333333333");
}

// Every decimal of 15 significant digits is read back from its text as the
// same double, here read by the C library rather than by TextToFloat.
TEST(FormatGeneral, FifteenDigitsComeBackExactly) {
  SeparatorGuard g('.');
  // The fixed seed gives the same numbers on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937_64 random(20261222);
  // From 10^14 to 10^15 - 1, which is exactly the whole numbers of fifteen digits; the first digit
  // is therefore not zero.
  std::uniform_int_distribution<std::int64_t> mantissa(100000000000000, 999999999999999);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 2000; ++i) {
    const std::string digits = std::to_string(mantissa(random));
    // With digits 123456789012345, exponent -7 and an odd i this gives "-1.23456789012345e-7".
    const std::string text = (i % 2 ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + "e" +
                             std::to_string(exponent(random));
    const double v = std::strtod(text.c_str(), nullptr);
    const std::string shown = FormatGeneral(v);
    // The doubles are compared, not the texts, because FormatGeneral may write the same value in
    // another form, without the exponent or without trailing zeros.
    EXPECT_EQ(std::strtod(shown.c_str(), nullptr), v) << text << " shown as " << shown;
  }
}

TEST(TextToFloat, UsesOnlyTheUsersSeparator) {
  SeparatorGuard g(',');
  // An empty optional equals no number, so a refusal fails here just as a wrong value does.
  EXPECT_EQ(TextToFloat("0,3"), 0.3);
  EXPECT_EQ(TextToFloat(" -1,5e2 "), -150.0);
  EXPECT_FALSE(TextToFloat("0.3"));
  SetDecimalSeparator('.');
  EXPECT_EQ(TextToFloat("0.3"), 0.3);
  EXPECT_FALSE(TextToFloat("0,3"));
}

TEST(TextToFloat, NastyTextsNeverGiveANonFiniteValue) {
  SeparatorGuard g('.');
  const char* refused[] = {"", " ", "abc", "nan", "NAN", "inf", "-inf", "infinity", "1e400", "-1e999", "0x10",
                           "1e", "1e+", ".", "-", "+", "1.2.3", "1,5", "5 5", "\xc3\xa9", "1\xc2\xa0", "--1"};
  // Besides malformed text, the list holds spellings that the C library's strtod would accept,
  // such as "nan", "inf" and "0x10".
  for (const char* t : refused) EXPECT_FALSE(TextToFloat(t)) << t;
  EXPECT_EQ(TextToFloat("1e308"), 1e308);
  EXPECT_EQ(TextToFloat(".5"), 0.5);
  EXPECT_EQ(TextToFloat("5."), 5.0);
  const auto negZero = TextToFloat("-0");
  // Must come before the dereference below, which is undefined on an empty optional.
  ASSERT_TRUE(negZero);
  // Holds for both zeros, since -0.0 == 0.0; the sign of the result is left open.
  EXPECT_EQ(*negZero, 0.0);
  EXPECT_EQ(TextToFloat(std::string(400, '9')), std::nullopt);  // overflows
  EXPECT_EQ(TextToFloat("0." + std::string(400, '0') + "1"), 0.0);  // underflows to 0, finite
}

TEST(TextToInt, WholeThirtyTwoBitNumbersOnly) {
  EXPECT_EQ(TextToInt("40"), 40);
  EXPECT_EQ(TextToInt(" -7 "), -7);
  EXPECT_EQ(TextToInt("2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the minus sign would
  // apply to a wider type.
  EXPECT_EQ(TextToInt("-2147483648"), -2147483647 - 1);
  for (const char* t : {"2147483648", "2.5", "abc", "", "1e3", "99999999999999999999", "+", "4 0"})
    EXPECT_FALSE(TextToInt(t)) << t;
}

// The command line's and view files' reader: '.' whatever the window's
// separator, one verdict for every text.
TEST(ReadNumber, OneGrammarWithDotOnly) {
  SeparatorGuard g(',');  // the window's separator must not matter
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0.5", 0.5},
      {"+0.3", 0.3},
      {"-2.5e3", -2500.0},
      {" 1", 1.0},
      {"1\t", 1.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"007", 7.0},
      {"1E2", 100.0},
      {"1e-320", 1e-320},                      // subnormal: still the nearest double
      {"4.9406564584124654e-324", 5e-324},     // the smallest one
      {"0e-999", 0.0},                         // zero written as zero
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e-400", std::nullopt},                // non-zero, but nothing nearer than 0
      {"2e-324", std::nullopt},
      {"1.8e308", std::nullopt},
      {"1e400", std::nullopt},
      {"0x1p3", std::nullopt},
      {"0x10", std::nullopt},
      {"nan", std::nullopt},
      {"-inf", std::nullopt},
      {"infinity", std::nullopt},
      {"1,5", std::nullopt},
      {"1 000", std::nullopt},
      {"1_000", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1\n", std::nullopt},
      {"1\xc2\xa0", std::nullopt},
  };
  // std::nullopt equals only another empty optional, so accepted and refused rows share this one
  // check.
  for (const auto& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << "'" << c.text << "'";
  EXPECT_EQ(ReadNumber(std::string(400, '9')), std::nullopt);
  // Not zero as written, yet too small for a double, so it is refused, unlike "0e-999" in the
  // table.
  EXPECT_EQ(ReadNumber("0." + std::string(400, '0') + "1"), std::nullopt);
  // The window's reader keeps reading such a number as 0.
  EXPECT_EQ(TextToFloat("0," + std::string(400, '0') + "1"), 0.0);
}

TEST(ReadInteger, SixtyFourBitsExactly) {
  const struct {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"40", 40},
      {"+40", 40},
      {" -7 ", -7},
      {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", -9223372036854775807LL - 1},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"2.5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"4 0", std::nullopt},
  };
  // The rows at both ends of the range differ by one in the last digit, which a detour through
  // double would lose: 9223372036854775807 and 9223372036854775808 are the same double.
  for (const auto& c : cases) EXPECT_EQ(ReadInteger(c.text), c.value) << "'" << c.text << "'";
}

// The process in a decimal-comma locale, as a host program of the Python
// module may set it; built with localedef where the system has none.
// Empty when it cannot be had.
std::string commaLocale() {
  static const std::string name = [] {
    static char dir[] = "/tmp/torvisk_locale_XXXXXX";
    if (!mkdtemp(dir)) return std::string();
    std::atexit([] { std::filesystem::remove_all(dir); });
    const std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == -1) return std::string();
    setenv("LOCPATH", dir, 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) return std::string();
    const bool comma = std::localeconv()->decimal_point[0] == ',';
    std::setlocale(LC_ALL, "C");
    return comma ? std::string("de_DE.UTF-8") : std::string();
  }();
  return name;
}

TEST(NumberText, ReadAndWrittenAsInTheCLocaleWhateverTheProcesssLocale) {
  const double values[] = {0.5, -0.0, 0.1, 2.0 / 3.0, 123456.789, 1e21, 5e-5, 1e-320, 1.7976931348623157e308};
  const int digits[] = {1, 4, 6, 9, 15, 17};
  const int decimals[] = {0, 1, 8};
  // What the C library writes in the C locale, the independent reference.
  std::vector<std::string> general, fixed;
  char buf[400];
  for (const double v : values) {
    for (const int d : digits) general.push_back((std::snprintf(buf, sizeof buf, "%.*g", d, v), buf));
    for (const int d : decimals) fixed.push_back((std::snprintf(buf, sizeof buf, "%.*f", d, v), buf));
  }
  const std::string comma = commaLocale();
  if (comma.empty()) GTEST_SKIP() << "no decimal-comma locale could be made (localedef, Debian package locales)";
  ASSERT_TRUE(std::setlocale(LC_ALL, comma.c_str()));
  std::size_t g = 0, f = 0;
  for (const double v : values) {
    for (const int d : digits) EXPECT_EQ(FormatDigits(v, d), general[g++]) << v << " to " << d << " digits";
    for (const int d : decimals) EXPECT_EQ(FormatFixed(v, d), fixed[f++]) << v << " to " << d << " decimals";
  }
  EXPECT_EQ(ReadNumber("0.5"), 0.5);
  EXPECT_EQ(ReadNumber("-2.5e3"), -2500.0);
  EXPECT_EQ(ReadNumber("1e-320"), 1e-320);
  EXPECT_EQ(ReadNumber("0,5"), std::nullopt);
  EXPECT_EQ(FormatNumber(0.125), "0.125");
  EXPECT_EQ(FormatGeneral(2.5), "2.5");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
