#pragma once
// The one option parser of the commands, and options as data. Each command
// has one static table of its options (CommandTable): each option's name,
// the name of its value in the help, the kind of value and its limit, one
// line of help (OptionSyntax), and the taker that reads the value into the
// command's argument struct. The command parses its arguments into that
// struct with the table, checks what must go together, runs, and reports.
// The help, the program's usage and the option lists of docs/ are made from
// the same tables (CommandSyntax), without running any command.
//
// The parser walks the arguments in order (a later option overrides an
// earlier one), hands each value to its option, and prints the one-line
// message of the first refusal. A value follows its option as the next
// argument or as --name=VALUE; a next argument that begins with "--" is not
// taken as a value (--name=--text gives one), and "--" ends the options.
// Numbers are read with ReadNumber and ReadInteger, so the command line and
// view files accept the same texts.
#include "base/failure.h"
#include "model/rope.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvisk {

using Args = std::vector<std::string>;

// The kind of value an option takes.
enum class ValueKind {
  Switch,  // none: the option alone
  Number,  // a number within the option's limit
  Whole,   // a whole number within the option's limit
  Text,    // any text (a file name, a name)
  Word,    // one of the words the value's name lists
  Other,   // a form of its own (WxH, DX,DY, K/M, a list)
};

// What the parser, the help, the usage and the docs read of an option.
struct OptionSyntax {
  std::string name;   // "--w"
  std::string value;  // what the value is called in the help ("W"); empty for a switch
  std::string help;   // one line
  ValueKind kind = ValueKind::Text;
  std::optional<ValueLimit> limit;  // of a Number or Whole
  bool repeatable = false;          // each use adds to the last (shown so in the usage)
};

// What they read of a command.
struct CommandSyntax {
  std::string command;   // "render"
  std::string synopsis;  // the usage line after "torvisk COMMAND "
  std::string about;     // one line on what the command does
  std::vector<OptionSyntax> options;
  // Arguments that are not options (params' W...); with no name they are refused.
  std::string operandName;
  std::string operandHelp;
};

// Takes an option's value (empty for a switch) into the arguments a:
// "" when accepted, or the message, without the command's prefix, that
// names the option.
template <class A>
using Taker = std::function<std::string(A& a, const std::string& name, const std::string& value)>;

// One option of a table over the arguments A.
template <class A>
struct Option {
  OptionSyntax syntax;
  Taker<A> take;
};

// An option over a part P of A (the rope, the picture), reached by part.
template <class A, class P>
Option<A> Over(const Option<P>& o, P& (*part)(A&)) {
  return {o.syntax, [take = o.take, part](A& a, const std::string& name, const std::string& value) {
            return take(part(a), name, value);
          }};
}

// The table of a command whose arguments are A.
template <class A>
struct CommandTable {
  CommandSyntax syntax;
  std::vector<Taker<A>> takers;  // one an option, in the order of syntax.options
  Taker<A> operand;

  void Add(Option<A> o) {
    syntax.options.push_back(std::move(o.syntax));
    takers.push_back(std::move(o.take));
  }
  template <class P>
  void Add(const Option<P>& o, P& (*part)(A&)) {
    Add(Over(o, part));
  }
  template <class P>
  void Add(const std::vector<Option<P>>& group, P& (*part)(A&)) {
    for (const Option<P>& o : group) Add(o, part);
  }
};

// Takes the value of the option at index (-1 for an operand).
using TakeAt = std::function<std::string(int index, const std::string& name, const std::string& value)>;

// Parses args by syntax. Returns -1 when the command should go on, 0 after
// printing the help ("--help" or "-h" anywhere before "--"), 2 after a
// refusal.
int ParseOptions(const CommandSyntax& syntax, const Args& args, const TakeAt& take);
// The same walk without printing and without help: "" when every argument
// was taken, else the first refusal (without the command's prefix).
std::string FirstRefusal(const CommandSyntax& syntax, const Args& args, const TakeAt& take);
// Parses args into a by the table.
template <class A>
int ParseCommand(const CommandTable<A>& table, const Args& args, A& a) {
  return ParseOptions(table.syntax, args, [&](int index, const std::string& name, const std::string& value) {
    return index < 0 ? table.operand(a, name, value) : table.takers[static_cast<std::size_t>(index)](a, name, value);
  });
}

// The command's help: synopsis, what it does, and one line an option.
std::string OptionsHelp(const CommandSyntax& syntax);
// The command's line of the program's usage: its name, the synopsis with
// "[options]" spelt out as the options it does not name, wrapped at width
// with the continuation lines indented by indent and under the synopsis.
std::string UsageLines(const CommandSyntax& syntax, std::size_t indent, std::size_t width);
// The command's options as a Markdown table (option, value, help), for docs/.
std::string OptionsMarkdown(const CommandSyntax& syntax);
// Prints "torvisk COMMAND: TEXT" on standard error and returns 2.
int RefuseArguments(const std::string& command, const std::string& text);
// That line, without the newline; the control bytes in TEXT (a line break,
// an escape sequence) are written as \n, \r, \t and \xNN.
std::string RefusalLine(const std::string& command, const std::string& text);

// A limit as the command line words it after "is not": "a number between
// 0 and 1 (both excluded)", "a number from 0.01 to 100000", "a whole number
// from 3 to 1000", "a positive number up to 1000000".
std::string LimitWords(const ValueLimit& limit);
// "NAME 'VALUE' is not " and the limit's words: the refusal of a value.
std::string OutsideLimit(const std::string& name, const std::string& value, const ValueLimit& limit);
// The text's number under the limit (whole numbers read as ReadInteger
// reads them), or nothing.
std::optional<double> NumberUnder(const std::string& text, const ValueLimit& limit);

// Options of the usual kinds over a field of A (a member, or reached by a
// function for a field deeper in A); their messages give the limits.
template <class A, class T>
Option<A> NumberOption(std::string name, std::string value, std::string help, ValueLimit limit, T A::*field) {
  return {{std::move(name), std::move(value), std::move(help), limit.whole ? ValueKind::Whole : ValueKind::Number,
           limit},
          [limit, field](A& a, const std::string& n, const std::string& v) -> std::string {
            const auto d = NumberUnder(v, limit);
            if (!d) return OutsideLimit(n, v, limit);
            a.*field = static_cast<T>(*d);
            return {};
          }};
}
template <class A>
Option<A> TextOption(std::string name, std::string value, std::string help, std::string A::*field, bool nonEmpty) {
  return {{std::move(name), std::move(value), std::move(help), ValueKind::Text, std::nullopt},
          [field, nonEmpty](A& a, const std::string& n, const std::string& v) -> std::string {
            if (nonEmpty && v.empty()) return n + " needs a file name";
            a.*field = v;
            return {};
          }};
}
template <class A>
Option<A> SwitchOption(std::string name, std::string help, bool A::*field) {
  return {{std::move(name), "", std::move(help), ValueKind::Switch, std::nullopt},
          [field](A& a, const std::string&, const std::string&) -> std::string {
            a.*field = true;
            return {};
          }};
}
// o, with done(a) called after each value it takes (to note that it was given).
template <class A>
Option<A> Noting(Option<A> o, void (*done)(A&)) {
  o.take = [take = std::move(o.take), done](A& a, const std::string& n, const std::string& v) {
    std::string refusal = take(a, n, v);
    if (refusal.empty()) done(a);
    return refusal;
  };
  return o;
}

// The rope's own options, over a RopeInputs: each field read as its limit
// says (whole or not) and checked by the rope's own check (CheckRopeField),
// named "--" and the field's name with '-' for '_'.
Option<RopeInputs> RopeOption(RopeField field, const std::string& value, const std::string& help);
// A field's limit as the help gives it ("0.01 to 100000"), and its default
// ("(default 40)").
std::string RopeEnds(RopeField field);
std::string RopeDefaultWords(RopeField field);
// --w with its help, --strands with its help and anything after the
// default, and --rope-length and --grid-density: the same in every command
// that takes them.
Option<RopeInputs> ShapeRatioOption(const std::string& help = "the shape ratio w, between 0 and 1 (both excluded)");
Option<RopeInputs> StrandsOption(const std::string& more = "");
Option<RopeInputs> RopeLengthOption();
Option<RopeInputs> GridDensityOption();
// --core D|touch: the rope's straight core strand, a diameter above 0 and up
// to 100 or the one that touches the strands at each w.
Option<RopeInputs> CoreOption();
// After the options: "" when the rope can have its core at each of ws (its
// own w when ws is empty), else the refusal without the command's prefix
// ("--core touch: at w 0.8 the 2 strands meet on the axis: ...").
std::string CoreRefusal(const RopeInputs& rope, const std::vector<double>& ws = {});

// Two whole numbers joined by separator ("640x480", "3,-7"), each as
// ReadInteger reads it.
std::optional<std::pair<long long, long long>> ReadIntegerPair(const std::string& text, char separator);
// "WxH" with both sides from lo to hi.
bool ReadSize(const std::string& text, int lo, int hi, int& width, int& height);

// The way a command says a number's text (17 significant digits, shortest).
std::string NumberText(double v);

// The rope with its length fitted to the grid density's point caps
// (UsedRopeLength). When that is not the given length, one line on standard
// error says the length used.
RopeInputs FitRopeToGrid(const std::string& command, RopeInputs rope);
// That line without its newline, or "" when the length fits.
std::string RopeFitNote(const std::string& command, const RopeInputs& rope);

}  // namespace torvisk
