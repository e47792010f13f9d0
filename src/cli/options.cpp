#include "cli/options.h"

#include "base/constants.h"
#include "base/number_text.h"
#include "model/helix.h"

#include <cmath>
#include <cstdio>

namespace torvisk {

namespace {

const Option* find(const CommandOptions& command, const std::string& name) {
  for (const Option& o : command.options)
    if (o.name == name) return &o;
  return nullptr;
}

std::string quoted(const std::string& name, const std::string& value) { return name + " '" + value + "'"; }

}  // namespace

std::string NumberText(double v) {
  char buf[40];
  // Whole numbers in full ("100000", not "1e+05"); others in the shortest
  // form that reads back the same.
  if (v > -1e15 && v < 1e15 && v == std::trunc(v)) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    const auto back = ReadNumber(buf);
    if (back && *back == v) break;
  }
  return buf;
}

int RefuseArguments(const std::string& command, const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "torvisk %s: %s\n", command.c_str(), line.c_str());
  return 2;
}

std::string OptionsHelp(const CommandOptions& command) {
  std::string out = "usage: torvisk " + command.command + " " + command.synopsis + "\n" + command.about + "\n";
  std::vector<std::pair<std::string, std::string>> rows;
  if (command.takeOperand) rows.emplace_back(command.operandName, command.operandHelp);
  for (const Option& o : command.options) rows.emplace_back(o.name + (o.value.empty() ? "" : " " + o.value), o.help);
  rows.emplace_back("--help", "show this help");
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  for (const auto& r : rows) out += "  " + r.first + std::string(width + 2 - r.first.size(), ' ') + r.second + "\n";
  return out;
}

int ParseOptions(const CommandOptions& command, const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help") {
      std::fputs(OptionsHelp(command).c_str(), stdout);
      return 0;
    }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Option* o = find(command, a);
    std::string refusal;
    if (!o) {
      if (a.rfind("--", 0) == 0) return RefuseArguments(command.command, "unknown option '" + a + "'");
      if (!command.takeOperand) return RefuseArguments(command.command, "unexpected argument '" + a + "'");
      refusal = command.takeOperand(command.operandName, a);
    } else if (o->value.empty()) {
      refusal = o->take(o->name, "");
    } else {
      // Another of the command's options in the place of the value means the
      // value was left out.
      if (i + 1 >= args.size() || find(command, args[i + 1]))
        return RefuseArguments(command.command, a + " needs a value (" + o->value + ")");
      refusal = o->take(o->name, args[++i]);
    }
    if (!refusal.empty()) return RefuseArguments(command.command, refusal);
  }
  return -1;
}

std::optional<std::pair<long long, long long>> ReadIntegerPair(const std::string& text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string::npos) return std::nullopt;
  const auto a = ReadInteger(std::string_view(text).substr(0, at));
  const auto b = ReadInteger(std::string_view(text).substr(at + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

bool ReadSize(const std::string& text, int lo, int hi, int& width, int& height) {
  const auto size = ReadIntegerPair(text, 'x');
  if (!size || size->first < lo || size->second < lo || size->first > hi || size->second > hi) return false;
  width = static_cast<int>(size->first);
  height = static_cast<int>(size->second);
  return true;
}

TakeValue NumberFrom(double& target, double lo, double hi) {
  return [&target, lo, hi](const std::string& name, const std::string& value) -> std::string {
    const auto v = ReadNumber(value);
    if (!v || !(*v >= lo && *v <= hi))
      return quoted(name, value) + " is not a number from " + NumberText(lo) + " to " + NumberText(hi);
    target = *v;
    return {};
  };
}

TakeValue NumberBetween(double& target, double lo, double hi) {
  return [&target, lo, hi](const std::string& name, const std::string& value) -> std::string {
    const auto v = ReadNumber(value);
    if (!v || !(*v > lo && *v < hi))
      return quoted(name, value) + " is not a number between " + NumberText(lo) + " and " + NumberText(hi) +
             " (both excluded)";
    target = *v;
    return {};
  };
}

TakeValue WholeFrom(long long& target, long long lo, long long hi) {
  return [&target, lo, hi](const std::string& name, const std::string& value) -> std::string {
    const auto v = ReadInteger(value);
    if (!v || *v < lo || *v > hi)
      return quoted(name, value) + " is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    target = *v;
    return {};
  };
}

TakeValue WholeFrom(int& target, int lo, int hi) {
  return [&target, lo, hi](const std::string& name, const std::string& value) -> std::string {
    long long v = 0;
    const std::string refusal = WholeFrom(v, lo, hi)(name, value);
    if (refusal.empty()) target = static_cast<int>(v);
    return refusal;
  };
}

TakeValue TextValue(std::string& target, bool nonEmpty) {
  return [&target, nonEmpty](const std::string& name, const std::string& value) -> std::string {
    if (nonEmpty && value.empty()) return name + " needs a file name";
    target = value;
    return {};
  };
}

TakeValue Switch(bool& target) {
  return [&target](const std::string&, const std::string&) -> std::string {
    target = true;
    return {};
  };
}

Option RopeLengthOption(double& target) {
  return {"--rope-length", "L",
          "rope length from " + NumberText(kMinRopeLength) + " to " + NumberText(kMaxRopeLength) + " (default 40)",
          NumberFrom(target, kMinRopeLength, kMaxRopeLength)};
}

Option GridDensityOption(int& target) {
  return {"--grid-density", "G",
          "tube sides from " + std::to_string(kMinGridDensity) + " to " + std::to_string(kMaxGridDensity) +
              " (default 40)",
          WholeFrom(target, kMinGridDensity, kMaxGridDensity)};
}

double FitRopeToGrid(const std::string& command, double ropeLength, int gridDensity) {
  const double fitted = ClampRopeLength(ropeLength, gridDensity);
  if (fitted != ropeLength) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "torvisk %s: rope length %s is too long for grid density %d (at most %d points a strand and "
                  "%lld points times density); using %.17g\n",
                  command.c_str(), NumberText(ropeLength).c_str(), gridDensity, kMaxStrandPoints,
                  static_cast<long long>(kMaxStrandQuads), fitted);
    std::fputs(text, stderr);
  }
  return fitted;
}

}  // namespace torvisk
