#include "base/number_text.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <limits>

namespace torvisk {

namespace {
char g_separator = '.';

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view t) {
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
  return t;
}
}  // namespace

char DecimalSeparator() { return g_separator; }
void SetDecimalSeparator(char sep) { g_separator = sep; }

void InitDecimalSeparatorFromLocale() {
  std::setlocale(LC_ALL, "");
  const std::lconv* lc = std::localeconv();
  char sep = '.';
  // A separator of more than one byte does not fit the single char and falls back to '.'.
  if (lc && lc->decimal_point && lc->decimal_point[0] && !lc->decimal_point[1]) sep = lc->decimal_point[0];
  g_separator = sep;
  // Comes after localeconv() has been read. strtod and snprintf below count on '.', so the numeric
  // locale must go back to "C".
  std::setlocale(LC_NUMERIC, "C");
}

namespace {

// A C locale of the library's own, so that reading does not follow the
// process's LC_NUMERIC.
locale_t cNumbers() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Checks the grammar and returns the text as the C library reads it ('.' as
// the separator), or nothing.
std::optional<std::string> canonicalNumber(std::string_view text, char separator, bool* nonZeroDigit) {
  const std::string_view t = trim(text);
  if (t.empty() || t.size() > 4096) return std::nullopt;
  std::string c;
  c.reserve(t.size());
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') c += t[i++];
  int digits = 0;
  bool sep = false;
  *nonZeroDigit = false;
  for (; i < t.size(); ++i) {
    const char ch = t[i];
    if (ch >= '0' && ch <= '9') {
      c += ch;
      ++digits;
      if (ch != '0') *nonZeroDigit = true;
    } else if (ch == separator && !sep) {
      c += '.';
      sep = true;
    } else {
      break;
    }
  }
  // Refuses a lone sign or separator; "5." and ".5" pass.
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    int expDigits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++expDigits) c += t[i];
    // An exponent mark needs digits after it: "1e" and "1e+" are refused.
    if (expDigits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  return c;
}

std::optional<double> readDecimal(std::string_view text, char separator, bool zeroForTiny) {
  bool nonZeroDigit = false;
  const std::optional<std::string> c = canonicalNumber(text, separator, &nonZeroDigit);
  if (!c) return std::nullopt;
  // Overflow and underflow must not trap where floating-point traps are on.
  std::fenv_t env;
  std::feholdexcept(&env);
  char* end = nullptr;
  const double v = ::strtod_l(c->c_str(), &end, cNumbers());
  std::fesetenv(&env);
  if (end != c->c_str() + c->size()) return std::nullopt;
  if (!std::isfinite(v)) return std::nullopt;
  if (v == 0.0 && nonZeroDigit && !zeroForTiny) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> ReadNumber(std::string_view text) { return readDecimal(text, '.', false); }

std::optional<long long> ReadInteger(std::string_view text) {
  std::string_view t = trim(text);
  // from_chars reads a minus but no plus; a plus is taken here, before a digit only.
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    // Without this check "+-5" would read as -5.
    if (t.empty() || t[0] < '0' || t[0] > '9') return std::nullopt;
  }
  long long v = 0;
  const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), v);
  // Refuses values beyond long long, and trailing characters as in "12a".
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> TextToFloat(std::string_view text) { return readDecimal(text, g_separator, true); }

std::optional<std::int32_t> TextToInt(std::string_view text) {
  const std::optional<long long> v = ReadInteger(text);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::string LocalizeDecimal(std::string s) {
  if (g_separator != '.')
    for (char& ch : s)
      if (ch == '.') ch = g_separator;
  return s;
}

std::string FormatNumber(double v) {
  if (!std::isfinite(v)) return "0";
  // %.8f rounds the exact binary value correctly to eight decimals.
  std::string s = FormatFixed(v, 8);
  const std::size_t dot = s.find('.');
  if (dot != std::string::npos) {
    std::size_t last = s.size();
    while (last > dot + 1 && s[last - 1] == '0') --last;
    if (last == dot + 1) last = dot;
    s.resize(last);
  }
  if (s == "-0") s = "0";
  return LocalizeDecimal(s);
}

std::string FormatGeneral(double v) {
  if (!std::isfinite(v)) return "0";
  std::string s = FormatDigits(v, 15);
  if (s == "-0") s = "0";
  return LocalizeDecimal(s);
}

#if defined(__cpp_lib_to_chars)
std::string FormatDigits(double v, int digits) {
  char buf[64];  // "%.17g" takes at most 24 characters
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, std::clamp(digits, 0, 40));
  return std::string(buf, r.ptr);
}

std::string FormatFixed(double v, int decimals) {
  char buf[400];  // the widest double in "%.40f" takes 351 characters
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::clamp(decimals, 0, 40));
  return std::string(buf, r.ptr);
}
#else
// A C++ library without floating-point to_chars (emscripten's, for the
// page's WebAssembly, where nothing sets a locale): the C library's printf,
// which to_chars with a precision is defined as, in the C locale.
std::string FormatDigits(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", std::clamp(digits, 0, 40), v);
  return buf;
}

std::string FormatFixed(double v, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 40), v);
  return buf;
}
#endif

int FormatInCLocale(char* buf, std::size_t size, const char* format, ...) {
  // The calling thread's locale for the call alone.
  const locale_t old = ::uselocale(cNumbers());
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, size, format, args);
  va_end(args);
  ::uselocale(old);
  return n;
}


#if defined(__cpp_lib_to_chars)
std::string ShortestText(double v) {
  char buf[64];
  const auto r = v > -1e15 && v < 1e15 && v == std::trunc(v) ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                                                            : std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
#else
// A C++ library without floating-point to_chars (emscripten's, for the
// page's WebAssembly): the same text made the way to_chars defines it, the
// fewest significant digits that read back as v, written fixed or with an
// exponent, whichever is shorter (fixed on a tie).
std::string ShortestText(double v) {
  char buf[64];
  if (v > -1e15 && v < 1e15 && v == std::trunc(v)) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
  const std::string e(buf);
  // The digits and the exponent of that text, for the fixed form.
  const std::size_t at = e.find('e');
  std::string mantissa = e.substr(0, at), sign;
  if (mantissa[0] == '-') sign = "-", mantissa.erase(0, 1);
  std::string d;
  for (const char c : mantissa)
    if (c != '.') d += c;
  const int x = std::atoi(e.c_str() + at + 1);
  // Fixed with no fraction is as long as the whole number, whose digits
  // then are v's own (the representation nearest v among the shortest).
  std::string fixed;
  if (x + 1 >= static_cast<int>(d.size())) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    fixed = buf;
  } else {
    fixed = sign + (x >= 0 ? d.substr(0, std::size_t(x + 1)) + "." + d.substr(std::size_t(x + 1))
                           : "0." + std::string(std::size_t(-x - 1), '0') + d);
  }
  return fixed.size() <= e.size() ? fixed : e;
}
#endif

}  // namespace torvisk
