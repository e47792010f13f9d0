#pragma once
// The one way numbers are read from text and written. The command line and
// view files use ReadNumber and ReadInteger, always with '.', so scripts and
// saved files mean the same everywhere, whatever LC_NUMERIC the process has
// (a program that loads the Python module may set any); the window's edit boxes use TextToFloat and TextToInt
// with the user's decimal separator. Both are strict and share one grammar:
// surrounding blanks (space, tab) allowed, then an optional sign, decimal
// digits with at most one separator (at least one digit), and an optional
// exponent; "nan", "inf", hexadecimal, thousands separators and the other
// separator are refused, as is a value beyond the largest double.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvisk {

// The separator the conversions use. InitDecimalSeparatorFromLocale reads it
// from the user's locale (LC_NUMERIC after setlocale(LC_ALL, "")) and then puts
// the C library's LC_NUMERIC back to "C", so that printf and strtod elsewhere
// stay locale-neutral.
char DecimalSeparator();
void SetDecimalSeparator(char sep);
void InitDecimalSeparatorFromLocale();

// The command line's and view files' number: the nearest double to the
// decimal text. Numbers too small for full precision (subnormal, such as
// 1e-320) are still the nearest double and are accepted; a non-zero number
// too small for any non-zero double (1e-400) is refused rather than read as 0.
std::optional<double> ReadNumber(std::string_view text);
// Optional sign and decimal digits, within 64 bits.
std::optional<long long> ReadInteger(std::string_view text);

// The window's number, with the user's separator. Unlike ReadNumber it reads a
// number below the smallest double as 0, as the window always has.
// Optional sign, digits with at most one separator (at least one digit), an
// optional exponent; finite result only.
std::optional<double> TextToFloat(std::string_view text);
// ReadInteger's number (no separator is involved), within 32 bits.
std::optional<std::int32_t> TextToInt(std::string_view text);

// The format "0.########": at least one integer digit, at most eight
// decimals correctly rounded, no trailing zeros. Non-finite values are never
// shown; they come out as "0".
std::string FormatNumber(double v);
// Shortest general form with up to 15 significant digits ("40" for 40).
std::string FormatGeneral(double v);
// The shortest text that reads back as v, with '.' whatever the locale:
// whole numbers in full ("100000"), others as std::to_chars gives them
// ("0.01", "1e-30"). For messages of the libraries and the Python module.
std::string ShortestText(double v);
// Replaces '.' by the user's separator in a number written by the C library.
std::string LocalizeDecimal(std::string s);

// printf's "%.<digits>g" and "%.<decimals>f" as the C locale writes them,
// whatever the process's locale: every number in a file, a message or a
// picture's text goes through these.
std::string FormatDigits(double v, int digits);
std::string FormatFixed(double v, int decimals);
// snprintf as in the C locale, whatever the process's locale, for lines
// of several numbers in a file's own layout; its result.
int FormatInCLocale(char* buf, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace torvisk
