#pragma once
// Conversions between numbers and the texts of edit boxes, with the user's
// decimal separator. Parsing is strict: the whole text (surrounding blanks
// allowed) must be one finite number; "nan", "inf", hexadecimal and the other
// locale's separator are refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The separator the conversions use. InitDecimalSeparatorFromLocale reads it
// from the user's locale (LC_NUMERIC after setlocale(LC_ALL, "")) and then puts
// the C library's LC_NUMERIC back to "C", so that printf and strtod elsewhere
// stay locale-neutral.
char DecimalSeparator();
void SetDecimalSeparator(char sep);
void InitDecimalSeparatorFromLocale();

// Optional sign, digits with at most one separator (at least one digit), an
// optional exponent; finite result only.
std::optional<double> TextToFloat(std::string_view text);
// Optional sign and decimal digits, within 32 bits.
std::optional<std::int32_t> TextToInt(std::string_view text);

// The format "0.########": at least one integer digit, at most eight
// decimals correctly rounded, no trailing zeros. Non-finite values are never
// shown; they come out as "0".
std::string FormatNumber(double v);
// Shortest general form with up to 15 significant digits ("40" for 40).
std::string FormatGeneral(double v);
// Replaces '.' by the user's separator in a number written by the C library.
std::string LocalizeDecimal(std::string s);
