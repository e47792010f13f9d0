/*
 * Checks the conversion between numbers and the text shown to or typed by the user. The decimal
 * separator is shared state that both formatting and parsing read, so the tests that depend on it
 * set it through SeparatorGuard, which puts the old one back. Parsing returns an empty optional
 * for text it refuses.
 */
#include "model/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct SeparatorGuard {
  // Initialised before the constructor body runs, so it holds the separator from before the
  // change.
  char saved = DecimalSeparator();
  explicit SeparatorGuard(char c) { SetDecimalSeparator(c); }
  ~SeparatorGuard() { SetDecimalSeparator(saved); }
};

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
  // Rounding comes before zeros are dropped: 3.1415945979 becomes 3,14159460 and then 3,1415946. A
  // negative value that rounds to zero loses its sign, and large values get no exponent.
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.v), c.text) << c.v;
  SetDecimalSeparator('.');
  EXPECT_EQ(FormatNumber(0.707107), "0.707107");
  EXPECT_EQ(FormatGeneral(40), "40");
  EXPECT_EQ(FormatGeneral(12.5), "12.5");
}

TEST(TextToFloat, UsesOnlyTheUsersSeparator) {
  SeparatorGuard g(',');
  EXPECT_EQ(TextToFloat("0,3"), 0.3);
  EXPECT_EQ(TextToFloat(" -1,5e2 "), -150.0);
  EXPECT_FALSE(TextToFloat("0.3"));
  SetDecimalSeparator('.');
  EXPECT_EQ(TextToFloat("0.3"), 0.3);
  EXPECT_FALSE(TextToFloat("0,3"));
}

TEST(TextToFloat, NastyTextsNeverGiveANonFiniteValue) {
  SeparatorGuard g('.');
  // Several of these, such as nan, inf and 0x10, are accepted by the C library's strtod, so a
  // plain call to it would not pass.
  const char* refused[] = {"", " ", "abc", "nan", "NAN", "inf", "-inf", "infinity", "1e400", "-1e999", "0x10",
                           "1e", "1e+", ".", "-", "+", "1.2.3", "1,5", "5 5", "\xc3\xa9", "1\xc2\xa0", "--1"};
  for (const char* t : refused) EXPECT_FALSE(TextToFloat(t)) << t;
  EXPECT_EQ(TextToFloat("1e308"), 1e308);
  EXPECT_EQ(TextToFloat(".5"), 0.5);
  EXPECT_EQ(TextToFloat("5."), 5.0);
  const auto negZero = TextToFloat("-0");
  // Asserted first because the next line dereferences the optional. The comparison there holds for
  // either sign of zero.
  ASSERT_TRUE(negZero);
  EXPECT_EQ(*negZero, 0.0);
  EXPECT_EQ(TextToFloat(std::string(400, '9')), std::nullopt);  // overflows
  EXPECT_EQ(TextToFloat("0." + std::string(400, '0') + "1"), 0.0);  // underflows to 0, finite
}

TEST(TextToInt, WholeThirtyTwoBitNumbersOnly) {
  EXPECT_EQ(TextToInt("40"), 40);
  EXPECT_EQ(TextToInt(" -7 "), -7);
  EXPECT_EQ(TextToInt("2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in int, so the negated literal would
  // have a wider type.
  EXPECT_EQ(TextToInt("-2147483648"), -2147483647 - 1);
  for (const char* t : {"2147483648", "2.5", "abc", "", "1e3", "99999999999999999999", "+", "4 0"})
    EXPECT_FALSE(TextToInt(t)) << t;
}

}  // namespace
