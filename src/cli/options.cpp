/*
 * Reads a command's arguments against its option table, and makes the help, the usage lines and
 * the Markdown table from that same table. ParseOptions looks for a help request first, then
 * FirstRefusal walks the arguments and hands each option or operand to the caller's take function.
 * Throughout, a refusal is a text and an empty text means accepted; RefuseArguments prints the
 * text and gives exit status 2. The rest builds the rope options that commands share, whose
 * limits, defaults and setters come from the rope field table, and the checks of a rope's core and
 * length that are made once its options are read.
 */
#include "cli/options.h"

#include "base/constants.h"
#include "base/number_text.h"
#include "model/helix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torvisk {

namespace {

// The index of the option named name, or -1.
int find(const CommandSyntax& command, const std::string& name) {
  // The index is what FirstRefusal passes on to take, so the order of command.options must be the
  // order the taker expects.
  for (std::size_t i = 0; i < command.options.size(); ++i)
    if (command.options[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string quoted(const std::string& name, const std::string& value) { return name + " '" + value + "'"; }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool isHelp(const std::string& a) { return a == "--help" || a == "-h"; }

// "[--name VALUE]" of an option the synopsis does not name.
std::string bracketed(const OptionSyntax& o) {
  // An option --a with the value N that may be repeated becomes "[--a N]...", a plain switch --b
  // becomes "[--b]".
  return "[" + o.name + (o.value.empty() ? "" : " " + o.value) + "]" + (o.repeatable ? "..." : "");
}

// Looks for name as a whole word, so that "--out" is not found in "--out-dir". A partial match is
// stepped over and the search goes on, since the full word may come later.
bool synopsisNames(const std::string& synopsis, const std::string& name) {
  std::size_t at = 0;
  while ((at = synopsis.find(name, at)) != std::string::npos) {
    const std::size_t end = at + name.size();
    const bool startsWord = at == 0 || synopsis[at - 1] == ' ' || synopsis[at - 1] == '(' || synopsis[at - 1] == '[';
    const bool endsWord = end == synopsis.size() || synopsis[end] == ' ' || synopsis[end] == ']' || synopsis[end] == ')';
    if (startsWord && endsWord) return true;
    at = end;
  }
  return false;
}

}  // namespace

std::string NumberText(double v) {
  // Whole numbers in full ("100000", not "1e+05"); others in the shortest
  // form that reads back the same.
  if (v > -1e15 && v < 1e15 && v == std::trunc(v)) return FormatFixed(v, 0);
  std::string text;
  // Seventeen significant digits bring any finite double back exactly, so the loop ends with a
  // faithful text at the latest there. 0.25 stops at two digits, because one digit reads back as
  // another number.
  for (int digits = 1; digits <= 17; ++digits) {
    text = FormatDigits(v, digits);
    const auto back = ReadNumber(text);
    if (back && *back == v) break;
  }
  return text;
}

int RefuseArguments(const std::string& command, const std::string& text) {
  std::fprintf(stderr, "%s\n", RefusalLine(command, text).c_str());
  return 2;
}

std::string OptionsHelp(const CommandSyntax& command) {
  std::string out = "usage: torvisk " + command.command + " " + command.synopsis + "\n" + command.about + "\n";
  std::vector<std::pair<std::string, std::string>> rows;
  if (!command.operandName.empty()) rows.emplace_back(command.operandName, command.operandHelp);
  for (const OptionSyntax& o : command.options) rows.emplace_back(o.name + (o.value.empty() ? "" : " " + o.value), o.help);
  rows.emplace_back("-h, --help", "show this help");
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  // The width is the longest first column, so the count of padding spaces is at least 2 and the
  // unsigned subtraction cannot wrap.
  for (const auto& r : rows) out += "  " + r.first + std::string(width + 2 - r.first.size(), ' ') + r.second + "\n";
  out += "A value may also be given as --name=VALUE (so a value may begin with '--'); '--' ends the options.\n";
  return out;
}

// Works in three steps: split the synopsis into words, join those that belong together, then fill
// lines up to width. Continuation lines start under the first word after the command's name.
std::string UsageLines(const CommandSyntax& command, std::size_t indent, std::size_t width) {
  // The synopsis word by word, "[options]" replaced by the options it leaves out.
  std::vector<std::string> words;
  std::size_t at = 0;
  const std::string& s = command.synopsis;
  while (at < s.size()) {
    // For the last word find gives npos, which min turns into the text's end; at then becomes one
    // past the size and the loop stops.
    const std::size_t end = std::min(s.find(' ', at), s.size());
    const std::string word = s.substr(at, end - at);
    if (word == "[options]") {
      for (const OptionSyntax& o : command.options)
        if (!synopsisNames(s, o.name)) words.push_back(bracketed(o));
    } else if (!word.empty()) {
      words.push_back(word);
    }
    at = end + 1;
  }
  // Words in parentheses stay on one line: "(--dir D | --video FILE)".
  std::vector<std::string> groups;
  for (const std::string& w : words) {
    // A group is still open while it holds more "(" than ")". "(--dir" therefore takes in "D",
    // "|", "--video" and "FILE)", and the word after that starts a new group.
    const bool inGroup = !groups.empty() && std::count(groups.back().begin(), groups.back().end(), '(') >
                                                std::count(groups.back().begin(), groups.back().end(), ')');
    if (inGroup)
      groups.back() += " " + w;
    else
      groups.push_back(w);
  }
  const std::string head = "torvisk " + command.command;
  const std::string under(indent + head.size() + 1, ' ');
  std::string out(indent, ' ');
  out += head;
  std::size_t column = indent + head.size();
  for (const std::string& g : groups) {
    // The first group of a line stays on it even when it is too wide, since breaking there would
    // only leave an empty line. At the start column is one less than under.size(), so the second
    // condition fails until something has been added.
    if (column + 1 + g.size() > width && column > under.size()) {
      out += "\n" + under + g;
      column = under.size() + g.size();
    } else {
      out += " " + g;
      column += 1 + g.size();
    }
  }
  return out + "\n";
}

// Returns 0 when help was printed, 2 when an argument was refused and -1 when the command should
// go on; callers stop on any status of 0 or more.
int ParseOptions(const CommandSyntax& command, const Args& args, const TakeAt& take) {
  // Help is looked for before anything is taken, so it is shown even when an earlier argument
  // would be refused. What follows "--" is operands and is not searched.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (isHelp(a)) {
      std::fputs(OptionsHelp(command).c_str(), stdout);
      return 0;
    }
  }
  const std::string refusal = FirstRefusal(command, args, take);
  if (!refusal.empty()) return RefuseArguments(command.command, refusal);
  return -1;
}

// Stops at the first refusal. The arguments before it have already been given to take, so whatever
// take fills in may be partly set when a text comes back.
std::string FirstRefusal(const CommandSyntax& command, const Args& args, const TakeAt& take) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string refusal;
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    // Only two dashes make an option here: "-" or "-5" goes to take as an operand, with -1 in
    // place of an option's index. A command without an operand name refuses it.
    if (optionsEnded || !startsWith(a, "--")) {
      if (command.operandName.empty()) return "unexpected argument '" + a + "'";
      refusal = take(-1, command.operandName, a);
      if (!refusal.empty()) return refusal;
      continue;
    }
    // Only the first '=' separates, so "--name=a=b" has the value "a=b". Without one, equals is
    // npos and substr gives the whole argument.
    const std::size_t equals = a.find('=');
    const std::string name = a.substr(0, equals);
    const int at = find(command, name);
    if (at < 0) return "unknown option '" + name + "'";
    const OptionSyntax& o = command.options[static_cast<std::size_t>(at)];
    // An empty value name in the table marks a switch. Even "--name=" is refused for it, because
    // the '=' itself counts.
    if (o.value.empty()) {
      if (equals != std::string::npos) return name + " takes no value";
      refusal = take(at, o.name, "");
    } else if (equals != std::string::npos) {
      // "--name=" reaches take with an empty text; whether that is acceptable is for take to say.
      refusal = take(at, o.name, a.substr(equals + 1));
    } else {
      // An option in the place of the value means the value was left out; a
      // value that begins with "--" is given as --name=VALUE.
      if (i + 1 >= args.size() || startsWith(args[i + 1], "--")) {
        std::string text = name + " needs a value (" + o.value + ")";
        // The hint is given only when the next argument is no known option and not "--". With
        // "--out --scale 2", where --scale is known, the value was plainly forgotten; with "--out
        // --odd.stl" it may have been meant as the value.
        if (i + 1 < args.size() && args[i + 1] != "--" && find(command, args[i + 1].substr(0, args[i + 1].find('='))) < 0)
          text += "; a value that begins with '--' is given as " + name + "=" + args[i + 1];
        return text;
      }
      // The increment consumes the value, so the loop does not read it again as an argument of its
      // own.
      refusal = take(at, o.name, args[++i]);
    }
    if (!refusal.empty()) return refusal;
  }
  return {};
}

std::string OptionsMarkdown(const CommandSyntax& command) {
  // A table cell holds no bar of its own.
  const auto cell = [](std::string text) {
    // Each bar grows into two characters; stepping by 2 passes both, where a smaller step would
    // find the same bar again and never end.
    for (std::size_t at = 0; (at = text.find('|', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\|");
    return text;
  };
  std::string out = "| option | value | what it does |\n| --- | --- | --- |\n";
  if (!command.operandName.empty()) out += "| " + cell(command.operandName) + " | | " + cell(command.operandHelp) + " |\n";
  for (const OptionSyntax& o : command.options)
    out += "| `" + cell(o.name) + "` | " + (o.value.empty() ? "" : "`" + cell(o.value) + "`") + " | " + cell(o.help) +
           " |\n";
  return out;
}

std::string RefusalLine(const std::string& command, const std::string& text) {
  // The values a refusal echoes are the user's own bytes: each control byte
  // among them (an escape sequence, a backspace, a line break) is written as
  // the quoted names write it, so nothing reaches the terminal but the line.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = "torvisk " + command + ": ";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20. As
    // unsigned they do not, so UTF-8 text goes through unchanged.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (b < 0x20 || b == 0x7f) {
      line += "\\x";
      // The high four bits come first, then the low four: byte 0x1b has 1 and 11 and is written
      // \x1b.
      line += kHex[b >> 4];
      line += kHex[b & 15];
    } else {
      line += c;
    }
  }
  return line;
}

// Splits at the first separator: "640x480" with 'x' gives 640 and 480. A further separator stays
// in the second half, for ReadInteger to judge.
std::optional<std::pair<long long, long long>> ReadIntegerPair(const std::string& text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string::npos) return std::nullopt;
  const auto a = ReadInteger(std::string_view(text).substr(0, at));
  const auto b = ReadInteger(std::string_view(text).substr(at + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

// Both limits are included. They are ints and are checked on the long long values, so the casts
// below lose nothing. On false, width and height keep what they held.
bool ReadSize(const std::string& text, int lo, int hi, int& width, int& height) {
  const auto size = ReadIntegerPair(text, 'x');
  if (!size || size->first < lo || size->second < lo || size->first > hi || size->second > hi) return false;
  width = static_cast<int>(size->first);
  height = static_cast<int>(size->second);
  return true;
}

// The cases go from special to general, and their order matters: the zero case must come before
// the one-sided case, which would word it as "from 0 to ... (0 excluded)". Whole numbers are
// worded without regard to the excluded flags.
std::string LimitWords(const ValueLimit& l) {
  const std::string lo = NumberText(l.lo), hi = NumberText(l.hi);
  if (l.whole) return "a whole number from " + lo + " to " + hi;
  if (l.loExcluded && l.hiExcluded) return "a number between " + lo + " and " + hi + " (both excluded)";
  if (l.loExcluded && l.lo == 0) return "a positive number up to " + hi;
  if (l.loExcluded || l.hiExcluded)
    return "a number from " + lo + " to " + hi + " (" + (l.loExcluded ? lo : hi) + " excluded)";
  return "a number from " + lo + " to " + hi;
}

std::string OutsideLimit(const std::string& name, const std::string& value, const ValueLimit& limit) {
  return quoted(name, value) + " is not " + LimitWords(limit);
}

namespace {

// The text's number: a whole one as ReadInteger reads it, any other as
// ReadNumber does.
std::optional<double> readValue(const std::string& text, bool whole) {
  if (!whole) return ReadNumber(text);
  if (const auto n = ReadInteger(text)) return static_cast<double>(*n);
  return std::nullopt;
}

}  // namespace

// Unreadable text and a number outside the limit both give no value; OutsideLimit words a refusal
// that fits either.
std::optional<double> NumberUnder(const std::string& text, const ValueLimit& limit) {
  const auto v = readValue(text, limit.whole);
  if (!v || !limit.Holds(*v)) return std::nullopt;
  return v;
}

std::string RopeEnds(RopeField field) {
  const ValueLimit& l = RopeLimit(field);
  return NumberText(l.lo) + " to " + NumberText(l.hi);
}

std::string RopeDefaultWords(RopeField field) { return "(default " + NumberText(RopeDefault(field)) + ")"; }

// The field's table entry supplies the name, the kind and the limit. Underscores become dashes, so
// a field a_b is the option --a-b.
Option<RopeInputs> RopeOption(RopeField field, const std::string& value, const std::string& help) {
  const RopeFieldInfo& f = RopeFieldOf(field);
  std::string name = std::string("--") + f.name;
  std::replace(name.begin(), name.end(), '_', '-');
  return {{name, value, help, f.limit.whole ? ValueKind::Whole : ValueKind::Number, f.limit},
          [field](RopeInputs& rope, const std::string& n, const std::string& v) -> std::string {
            // The entry is looked up again because the function outlives this call and keeps only
            // field, by value.
            const RopeFieldInfo& info = RopeFieldOf(field);
            const auto d = readValue(v, info.limit.whole);
            // A value from CheckRopeField means the number is refused. Returning before set leaves
            // the rope as it was.
            if (!d || CheckRopeField(field, *d)) return OutsideLimit(n, v, info.limit);
            info.set(rope, *d);
            return {};
          }};
}

Option<RopeInputs> ShapeRatioOption(const std::string& help) { return RopeOption(RopeField::W, "W", help); }

Option<RopeInputs> StrandsOption(const std::string& more) {
  return RopeOption(RopeField::Strands, "N",
                    "strands of the rope, " + RopeEnds(RopeField::Strands) + " " + RopeDefaultWords(RopeField::Strands) +
                        more);
}

Option<RopeInputs> RopeLengthOption() {
  return RopeOption(RopeField::RopeLength, "L",
                    "rope length from " + RopeEnds(RopeField::RopeLength) + " " + RopeDefaultWords(RopeField::RopeLength));
}

Option<RopeInputs> CoreOption() {
  // The value may be a word as well as a number, so the option has no numeric limit and its help
  // and refusal state the range themselves.
  return {{"--core", "D|touch",
           "a straight core strand on the axis, of diameter D (above 0, up to " + NumberText(kMaxCoreDiameter) +
               ") or touch (the one that just touches the strands at each w); needs 2 strands or more",
           ValueKind::Other, std::nullopt},
          [](RopeInputs& rope, const std::string& name, const std::string& v) -> std::string {
            const std::optional<RopeCore> core = ReadCoreText(v);
            // Text that reads as having no core is refused too: leaving the option out is how to
            // ask for none.
            if (!core || !HasCore(*core))
              return name + " '" + v + "' is neither a diameter above 0 and up to " + NumberText(kMaxCoreDiameter) +
                     " nor touch";
            rope.core = *core;
            return {};
          }};
}

// Returns the first misfit of the core over the shape ratios in ws, or an empty text. With ws
// empty the loop still runs once and checks the rope's own w; otherwise each ratio replaces w in a
// copy, and the caller's rope is untouched.
std::string CoreRefusal(const RopeInputs& rope, const std::vector<double>& ws) {
  if (!HasCore(rope.core)) return {};
  RopeInputs each = rope;
  for (std::size_t i = 0; i < std::max<std::size_t>(ws.size(), 1); ++i) {
    if (!ws.empty()) each.w = ws[i];
    if (const std::optional<std::string> misfit = CoreMisfit(each))
      return "--core " + CoreText(rope.core) + ": " + *misfit;
  }
  return {};
}

Option<RopeInputs> GridDensityOption() {
  return RopeOption(RopeField::GridDensity, "G",
                    "tube sides from " + RopeEnds(RopeField::GridDensity) + " " +
                        RopeDefaultWords(RopeField::GridDensity));
}

// An empty text means the length is used as given. Exact comparison is right here only while
// UsedRopeLength returns a fitting length unchanged. The fitted length has 17 digits, so typing it
// back gives the same rope length.
std::string RopeFitNote(const std::string& command, const RopeInputs& rope) {
  const double fitted = UsedRopeLength(rope);
  if (fitted == rope.ropeLength) return {};
  return "torvisk " + command + ": rope length " + NumberText(rope.ropeLength) + " is too long for grid density " +
         std::to_string(rope.gridDensity) + " (at most " + std::to_string(kMaxStrandPoints) + " points a strand and " +
         std::to_string(static_cast<long long>(kMaxStrandQuads)) + " points times density); using " +
         FormatDigits(fitted, 17);
}

RopeInputs FitRopeToGrid(const std::string& command, RopeInputs rope) {
  // The note compares the requested length with the fitted one, so it has to be made before
  // ropeLength is replaced. The caller gets the fitted rope as the result; its own is not altered.
  const std::string note = RopeFitNote(command, rope);
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  rope.ropeLength = UsedRopeLength(rope);
  return rope;
}

}  // namespace torvisk
