#pragma once
// The one option parser of the commands. A command lists its options in a
// table; the parser walks the arguments in order (a later option overrides an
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

// Takes an option's value (empty for a switch). Returns "" when accepted, or
// the message, without the command's prefix, that names the option.
using TakeValue = std::function<std::string(const std::string& name, const std::string& value)>;

struct Option {
  std::string name;   // "--w"
  std::string value;  // what the value is called in the help ("W"); empty for a switch
  std::string help;   // one line
  TakeValue take;
  bool repeatable = false;  // each use adds to the last (shown so in the usage)
};

struct CommandOptions {
  std::string command;   // "render"
  std::string synopsis;  // the usage line after "torvisk COMMAND "
  std::string about;     // one line on what the command does
  std::vector<Option> options;
  // Arguments that are not options (params' W...); when unset they are refused.
  std::string operandName;
  std::string operandHelp;
  TakeValue takeOperand;
};

// Parses args. Returns -1 when the command should go on, 0 after printing the
// help ("--help" or "-h" anywhere before "--"), 2 after a refusal.
int ParseOptions(const CommandOptions& command, const std::vector<std::string>& args);
// The same walk without printing and without help: "" when every argument
// was taken, else the first refusal (without the command's prefix). For
// callers that build the arguments themselves, such as the Python module.
std::string FirstRefusal(const CommandOptions& command, const std::vector<std::string>& args);
// The command's help: synopsis, what it does, and one line an option.
std::string OptionsHelp(const CommandOptions& command);
// The command's line of the program's usage: its name, the synopsis with
// "[options]" spelt out as the options it does not name, wrapped at width
// with the continuation lines indented by indent and under the synopsis.
std::string UsageLines(const CommandOptions& command, std::size_t indent, std::size_t width);
// The table of a command, as its run hands it to ParseOptions: the command
// is called with no arguments and its ParseOptions returns 0 at once,
// keeping a copy of the table (without its takers) instead of parsing.
CommandOptions TableOf(int (*command)(const std::vector<std::string>& args));
// Prints "torvisk COMMAND: TEXT" on standard error and returns 2.
int RefuseArguments(const std::string& command, const std::string& text);
// That line, without the newline (line breaks in TEXT become spaces).
std::string RefusalLine(const std::string& command, const std::string& text);

// A limit as the command line words it after "is not": "a number between
// 0 and 1 (both excluded)", "a number from 0.01 to 100000", "a whole number
// from 3 to 1000", "a positive number up to 1000000".
std::string LimitWords(const ValueLimit& limit);
// "NAME 'VALUE' is not " and the limit's words: the refusal of a value.
std::string OutsideLimit(const std::string& name, const std::string& value, const ValueLimit& limit);

// Takers for the usual kinds of value; their messages give the limits.
// A number the limit holds (whole numbers read as ReadInteger reads them).
TakeValue NumberIn(double& target, const ValueLimit& limit);
TakeValue WholeIn(long long& target, const ValueLimit& limit);
TakeValue WholeIn(int& target, const ValueLimit& limit);
// A number in [lo, hi], or in (lo, hi) with open ends.
TakeValue NumberFrom(double& target, double lo, double hi);
TakeValue NumberBetween(double& target, double lo, double hi);
// A whole number in [lo, hi].
TakeValue WholeFrom(long long& target, long long lo, long long hi);
TakeValue WholeFrom(int& target, int lo, int hi);
// Any text; with nonEmpty an empty one is refused.
TakeValue TextValue(std::string& target, bool nonEmpty);
TakeValue Switch(bool& target);

// A field of the rope, read as its limit says (whole or not) and checked by
// the rope's own check (CheckRopeField).
TakeValue RopeValue(RopeInputs& rope, RopeField field);
// A field's limit as the help gives it ("0.01 to 100000"), and its default
// ("(default 40)").
std::string RopeEnds(RopeField field);
std::string RopeDefaultWords(RopeField field);
// The field's option: "--" and its name with '-' for '_', the value's name
// and the help.
Option RopeOption(RopeInputs& rope, RopeField field, const std::string& value, const std::string& help);
// --rope-length and --grid-density, the same in every command that samples
// the rope.
Option RopeLengthOption(RopeInputs& rope);
Option GridDensityOption(RopeInputs& rope);
// --strands with its help and anything after the default.
Option StrandsOption(RopeInputs& rope, const std::string& more = "");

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
