// The option parser that params, render, series and mesh share, seen from
// outside: refusals, help, the rule for a rope too long for its grid density,
// and numbers read alike on the command line and in view files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_files.h"

namespace {

// Counts newline characters, not lines of text, so a message gives 1 only if its line is ended:
// "a" gives 0 and "a\n" gives 1.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The lines of text that contain what.
std::vector<std::string> linesWith(const std::string& text, const std::string& what) {
  // A line goes in once however often it holds the text, so the size of the result is a number of
  // lines, not of matches. The newline itself is dropped by getline.
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.find(what) != std::string::npos) found.push_back(l);
  return found;
}

// The value of one column of a two-line CSV.
std::string csvField(const std::string& csv, const std::string& column) {
  // Walks the header and the first data row side by side, cutting both at commas, and returns the
  // value that stands at the position of the named column. Quoting is not understood, so this fits
  // plain numeric fields only, and later rows are ignored.
  std::istringstream in(csv);
  std::string header, row;
  std::getline(in, header);
  std::getline(in, row);
  std::istringstream h(header), r(row);
  for (std::string name, value; std::getline(h, name, ',') && std::getline(r, value, ',');)
    if (name == column) return value;
  // The fallback holds the column's name and can equal no number, so a comparison with the result
  // fails and its message tells which column was not found.
  return "<no " + column + ">";
}

// The start-up view with the w line as given.
std::string viewWithW(const std::string& w) {
  // The text goes in as it stands, blanks included, directly after "w = ". The other lines are
  // fixed, and the accepted numbers of the test below show that they load, so a refusal there
  // comes from the w line.
  return "torvisk-view 1\nw = " + w +
         "\nrope_length = 40\ngrid_density = 40\nview_matrix = 0 0 1 0 1 0 0 0 0 -1 0 0 0 0 0 1\n"
         "world = -3 -24 3 9\ncolor.box = 222 80 119\ncolor.helix1 = 0 128 0\ncolor.helix2 = 249 88 19\n"
         "color.handle = 61 148 173\ncolor.cylinder = 255 0 255\ncolor.arrow = 255 0 0\nview_grid = 0\n"
         "quality = 0\nhide_helix2 = 0\nhide_tip = 0\nhide_line = 0\n";
}

class CommandOptions : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps googletest from running the test body, so no command is started
  // with paths built on an empty folder name.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  // googletest makes a new fixture object for each test, so the folder is set up and released with
  // the test that uses it.
  TempFolder dir_{"torvisk_command_options"};
};

// Runs each bad command line by itself and expects the same form of refusal: status 2, nothing on
// standard output, and one line on standard error that begins with the program and command and
// quotes the bad argument.
TEST_F(CommandOptions, BadArgumentsGiveOneLineNamingTheArgumentAndItsLimits) {
  const std::string out = dir_ / "out";
  // These endings are good arguments, so the one bad argument of a case is the only reason to
  // refuse. Each begins with a blank so that it can be appended directly to the rest of the
  // arguments.
  const std::string pic = " --out '" + out + ".bmp'";
  const std::string mesh = " --out '" + out + ".stl'";
  const std::string series = " --from 0.3 --to 0.4 --count 2 --dir '" + dir_.path() + "'";
  // Many cases sit just past a limit: grid densities 2 and 1001 for the range 3 to 1000, 257 jobs
  // for 1 to 256, a count of 9001 for 2 to 9000. Others check that an option waiting for a value
  // does not swallow the option after it: "--rope-length --check" must complain about
  // --rope-length, not read "--check" as a number.
  const struct {
    std::string command, args;
    std::vector<std::string> says;  // each must be in the message
  } cases[] = {
      {"params", "", {"give at least one w"}},
      {"params", "1.5", {"w '1.5'", "between 0 and 1 (both excluded)"}},
      {"params", "0,5", {"w '0,5'"}},
      {"params", "--grid-density 2 0.5", {"--grid-density '2'", "from 3 to 1000"}},
      {"params", "--grid-density 1001 0.5", {"--grid-density '1001'", "from 3 to 1000"}},
      {"params", "--rope-length 0.001 0.5", {"--rope-length '0.001'", "from 0.01 to 100000"}},
      {"params", "--rope-length", {"--rope-length needs a value"}},
      {"params", "--rope-length --check 0.5", {"--rope-length needs a value"}},
      {"params", "--bogus 0.5", {"unknown option '--bogus'"}},
      {"render", "--w 0" + pic, {"--w '0'", "between 0 and 1 (both excluded)"}},
      {"render", "--w 0.5 --size 8193x10" + pic, {"--size '8193x10'", "from 1 to 8192"}},
      {"render", "--w 0.5 --size 0x10" + pic, {"--size '0x10'", "from 1 to 8192"}},
      {"render", "--w 0.5 --grid-density 2.5" + pic, {"--grid-density '2.5'", "from 3 to 1000"}},
      {"render", "--w 0.5 --rope-length 1e6" + pic, {"--rope-length '1e6'", "from 0.01 to 100000"}},
      {"render", "--w 0.5 --hide arrow" + pic, {"--hide 'arrow'", "helix2, tip, line"}},
      {"render", "--w 0.5 --turn 1,2000000" + pic, {"--turn '1,2000000'", "1000000"}},
      {"render", "--w 0.5 --background grey" + pic, {"--background 'grey'", "white nor transparent"}},
      {"render", "--w 0.5 stray" + pic, {"unexpected argument 'stray'"}},
      {"render", "--w 0.5 --out --quality", {"--out needs a value"}},
      {"render", "--w 0.5 --view", {"--view needs a value"}},
      {"render", pic, {"--w is missing"}},
      {"render", "--w 0.5", {"--out is missing"}},
      {"series", "--rope-length 0" + series, {"--rope-length '0'", "from 0.01 to 100000"}},
      {"series", "--grid-density 0" + series, {"--grid-density '0'", "from 3 to 1000"}},
      {"series", "--size 10x9000" + series, {"--size '10x9000'", "from 1 to 8192"}},
      {"series", "--jobs 257" + series, {"--jobs '257'", "from 1 to 256"}},
      {"series", "--from 0.3 --to 0.4 --count 9001 --dir '" + dir_.path() + "'", {"--count '9001'", "2 to 9000"}},
      {"series", "--from 0.3 --to 0.4 --count --dir '" + dir_.path() + "'", {"--count needs a value"}},
      {"series", "--turn 1,1" + series, {"unknown option '--turn'"}},
      {"mesh", "--w 1" + mesh, {"--w '1'", "between 0 and 1 (both excluded)"}},
      {"mesh", "--w 0.5 --grid-density 2" + mesh, {"--grid-density '2'", "from 3 to 1000"}},
      {"mesh", "--w 0.5 --rope-length 100001" + mesh, {"--rope-length '100001'", "from 0.01 to 100000"}},
      {"mesh", "--w 0.5 --scale 0" + mesh, {"--scale '0'", "up to 1000000"}},
      {"mesh", "--w 0.5 --allow-open=yes" + mesh, {"--allow-open takes no value"}},
      {"mesh", "--w 0.5 --bogus=1" + mesh, {"unknown option '--bogus'"}},
      {"render", "--w 0.5" + pic + " -- --quality", {"unexpected argument '--quality'"}},
      {"render", "--w=0.5 --size=0x10" + pic, {"--size '0x10'", "from 1 to 8192"}},
      {"render", "--w 0.5 --out --bogus.bmp", {"--out needs a value (FILE)", "--out=--bogus.bmp"}},
      {"series", "--name --bogus" + series, {"--name needs a value (NAME)", "--name=--bogus"}},
      {"series", "--name --jobs 2" + series, {"--name needs a value (NAME)"}},
      {"params", "--check -- --check", {"w '--check'"}},
      {"mesh", mesh, {"--w is missing"}},
  };
  for (const auto& c : cases) {
    // Names the command line in each failure below, since the same checks run for every row of the
    // table.
    SCOPED_TRACE(c.command + " " + c.args);
    const CommandResult r = RunTorvisk(c.command + " " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    // rfind with start position 0 can match only at the very beginning, so this is a test for a
    // prefix and does not search the rest of the message.
    EXPECT_EQ(r.err.rfind("torvisk " + c.command + ": ", 0), 0u) << r.err;
    for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Looked at once after all cases, because the pictures, meshes and series above are aimed at
  // this folder; one stray file from any of them would show here.
  EXPECT_EQ(FilesIn(dir_.path()), std::set<std::string>{}) << "nothing is written after a refusal";
}

TEST_F(CommandOptions, ControlBytesInRefusedValuesAreEscapedNotEchoed) {
  // An escape sequence that would clear the screen, a backspace over the
  // option's name, a bell: the refusal shows each as an escape.
  const std::string esc = "\x1b[2J\x1b]0;owned\x07", bs = "0.5\b\b\b1.5";
  const std::string pic = " --out '" + (dir_ / "p.bmp") + "'";
  // The doubled backslashes are C++ spelling: the message must hold the four visible characters
  // \x1b where the argument had the single byte 0x1b. Tab, carriage return and newline are
  // expected in their short forms \t, \r and \n.
  const struct {
    std::string command, args;
    std::string says;  // the echoed value as it must appear
  } cases[] = {
      {"render", "--w " + ShellQuoted(esc) + pic, "--w '\\x1b[2J\\x1b]0;owned\\x07'"},
      {"render", "--w 0.5 --size " + ShellQuoted("8x" + esc) + pic, "--size '8x\\x1b[2J"},
      {"params", ShellQuoted(bs), "w '0.5\\x08\\x08\\x081.5'"},
      {"params", ShellQuoted("--\x1b[31mred") + " 0.5", "unknown option '--\\x1b[31mred'"},
      {"mesh", "--w 0.5 --scale " + ShellQuoted("1\x7f") + " --out x.stl", "--scale '1\\x7f'"},
      {"series", "--from 0.3 --to 0.4 --count " + ShellQuoted("2\r\n3") + " --dir '" + dir_.path() + "'",
       "--count '2\\r\\n3'"},
      {"chart", "--size " + ShellQuoted("9\t9") + " --out c.svg", "--size '9\\t9'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    const CommandResult r = RunTorvisk(c.command + " " + c.args);
    EXPECT_EQ(r.status, 2);
    // The "2\r\n3" case would give two lines here if its newline were echoed as it is.
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    // Stops before the last byte, which is the newline that ends the message and the one control
    // byte allowed. Writing i + 1 < size() instead of i < size() - 1 also keeps an empty message
    // from wrapping the unsigned size round to a huge number.
    for (std::size_t i = 0; i + 1 < r.err.size(); ++i) {
      // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with
      // 0x20; as unsigned values they pass, so only true control bytes and 0x7f are caught.
      const auto b = static_cast<unsigned char>(r.err[i]);
      EXPECT_TRUE(b >= 0x20 && b != 0x7f) << "a control byte at " << i << " of " << r.err;
    }
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(CommandOptions, HelpListsEveryOptionAndExitsZero) {
  // Options are listed with the placeholder of their value, so a changed placeholder fails as well
  // as a dropped option. "W " in the params row is the operand, not an option.
  const struct {
    std::string command;
    std::vector<std::string> options;
  } commands[] = {
      {"params", {"--rope-length L", "--grid-density G", "--check", "--derived", "W "}},
      {"render", {"--w W", "--out FILE", "--size WxH", "--quality", "--grid", "--hide LIST", "--rope-length L",
                  "--grid-density G", "--background", "--view FILE", "--turn DX,DY", "--params-out", "--derived"}},
      {"series", {"--from A", "--to B", "--count N", "--dir D", "--name NAME", "--format", "--size WxH", "--quality",
                  "--grid", "--hide LIST", "--rope-length L", "--grid-density G", "--background", "--view FILE",
                  "--sidecar", "--jobs J", "--slice K/M"}},
      {"mesh", {"--w W", "--out FILE", "--rope-length L", "--grid-density G", "--scale MM", "--allow-open"}},
      {"optimum", {"--strands N", "--all"}},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    // Help wins over anything else on the line, bad arguments included.
    for (const std::string& args : {std::string("--help"), std::string("--grid-density 1 --help bogus")}) {
      // The second line holds a grid density below 3 and a stray operand, either of which would
      // give status 2 without the --help between them.
      const CommandResult r = RunTorvisk(c.command + " " + args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind("usage: torvisk " + c.command + " ", 0), 0u) << r.out;
      // The two blanks in front tie the match to the indented list of options, so a mere mention
      // of an option inside a sentence is not enough.
      for (const std::string& o : c.options) EXPECT_NE(r.out.find("  " + o), std::string::npos) << o << "\n" << r.out;
      // The limits come from the same constants as the checks.
      if (r.out.find("--grid-density") != std::string::npos) {
        EXPECT_NE(r.out.find("from 3 to 1000"), std::string::npos) << r.out;
      }
    }
  }
}

// What a user of any command line expects: --name=VALUE as --name VALUE,
// "--" before operands that look like options, -h as --help, and the
// program's usage listing every option of every command.
TEST_F(CommandOptions, EqualsDoubleDashAndShortHelp) {
  // This run, with values set apart by blanks, is the reference for the other spellings. It must
  // succeed first, or two equal failures with empty output could pass for agreement.
  const CommandResult spaced = RunTorvisk("params --grid-density 7 --rope-length 12.5 0.3 0.6");
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  // The first line uses "=" throughout; the second mixes both forms and puts "--" before the two
  // w, which must then still be read as operands.
  for (const char* line : {"params --grid-density=7 --rope-length=12.5 0.3 0.6", "params --grid-density=7 "
                                                                                 "--rope-length 12.5 -- 0.3 0.6"}) {
    SCOPED_TRACE(line);
    const CommandResult r = RunTorvisk(line);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, spaced.out);
  }
  // A value that begins with "--", given with "=", is the value.
  const std::string pics = dir_ / "dashes";
  // The series gets a folder of its own, so that its listing below can be compared exactly with
  // the expected names.
  ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
  const CommandResult named =
      RunTorvisk("series --from 0.4 --to 0.5 --count 2 --size 8x8 --jobs 1 --name=--odd --dir '" + pics + "'");
  ASSERT_EQ(named.status, 0) << named.err;
  // A count of 2 gives three pictures, numbered 0 to 2, because both ends of the range are drawn.
  // The dashes of the name are kept in front of each number.
  EXPECT_EQ(FilesIn(pics), (std::set<std::string>{"--odd0.bmp", "--odd1.bmp", "--odd2.bmp"}));
  const CommandResult out = RunTorvisk("render --w=0.5 --size=8x8 --out=" + ShellQuoted(dir_ / "--eq.bmp"));
  EXPECT_EQ(out.status, 0) << out.err;
  // Asks for one name instead of the whole listing, because the folder also holds the "dashes"
  // folder made above.
  EXPECT_EQ(FilesIn(dir_.path()).count("--eq.bmp"), 1u);

  for (const char* command : {"params", "render", "series", "mesh", "chart", "optimum"}) {
    SCOPED_TRACE(command);
    const CommandResult longHelp = RunTorvisk(std::string(command) + " --help");
    const CommandResult shortHelp = RunTorvisk(std::string(command) + " -h");
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, longHelp.out);
    // After "--" it is no help but an argument.
    EXPECT_EQ(RunTorvisk(std::string(command) + " -- --help").status, 2);
  }
  // Without a command, -h asks for the usage of the whole program, which the word help prints too.
  EXPECT_EQ(RunTorvisk("-h").out, RunTorvisk("help").out);
}

// Checks two texts of the program against each other: the options are taken from each command's
// own help, so an option added there but left out of the usage fails without any list to update
// here.
TEST_F(CommandOptions, UsageNamesEveryOptionOfEveryCommand) {
  const CommandResult usage = RunTorvisk("help");
  ASSERT_EQ(usage.status, 0);
  for (const char* command : {"params", "render", "series", "mesh", "chart", "optimum"}) {
    SCOPED_TRACE(command);
    // The command's lines of the usage: from its own to the next command's.
    const std::size_t from = usage.out.find(std::string("torvisk ") + command + " ");
    // Must be fatal, since the next lines calculate with this position and npos is no usable one.
    ASSERT_NE(from, std::string::npos) << usage.out;
    // "torvisk " has 8 characters, so the search starts just behind this command's own name and
    // finds the next one. For the last command it gives npos, and substr then takes everything to
    // the end.
    const std::size_t to = usage.out.find("torvisk ", from + 8);
    const std::string lines = usage.out.substr(from, to - from);
    // Every option its help lists ("  --name VALUE  what it does").
    const CommandResult help = RunTorvisk(std::string(command) + " --help");
    std::istringstream in(help.out);
    int options = 0;
    for (std::string l; std::getline(in, l);) {
      // Keeps only lines that open with two blanks and "--"; the title, operands and continued
      // descriptions are passed over.
      if (l.rfind("  --", 0) != 0) continue;
      // Cuts the bare name out: in "  --size WxH" the next blank after position 2 is at 8, so 8 -
      // 2 = 6 characters give "--size". A line without a further blank is taken to its end.
      const std::string name = l.substr(2, l.find(' ', 2) - 2);
      ++options;
      EXPECT_NE(lines.find(name), std::string::npos) << name << " missing from\n" << lines;
    }
    // Without this, help in another layout would match no line and the loop would pass without
    // having compared anything.
    EXPECT_GE(options, 2);
  }
}

// 100000 at grid density 1000 is beyond the point caps; this is what fits.
constexpr const char* kFitted = "12.534954687823275";
// Both numbers are the largest their options accept, so neither is refused by itself; only the two
// together ask for too much.
constexpr const char* kTooLong = "--rope-length 100000 --grid-density 1000";

TEST_F(CommandOptions, RopeTooLongForTheDensityIsShortenedWithOneLine) {
  // Expects one line on the matter that gives the length asked for, the density and the length
  // used instead. The fatal check guards lines[0] and, being inside a lambda, ends only the
  // lambda, not the test.
  const auto saysOnce = [](const CommandResult& r) {
    const auto lines = linesWith(r.err, "rope length");
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("100000"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("grid density 1000"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::string("using ") + kFitted), std::string::npos) << lines[0];
  };
  // The 17 digits of the fitted length are enough to name one double exactly, so giving them back
  // as an option must lead to the same number and therefore to identical output.
  const std::string fitted = std::string("--rope-length ") + kFitted + " --grid-density 1000";

  // params: once for the command, however many w; the rows are those of the
  // fitted length given outright.
  const CommandResult params = RunTorvisk(std::string("params ") + kTooLong + " 0.2 0.5 0.9");
  ASSERT_EQ(params.status, 0) << params.err;
  saysOnce(params);
  const CommandResult direct = RunTorvisk("params " + fitted + " 0.2 0.5 0.9");
  ASSERT_EQ(direct.status, 0);
  // The notice belongs to a changed length only: the same density with a length that already fits
  // must stay silent.
  EXPECT_EQ(direct.err, "") << "a length that fits is not mentioned";
  EXPECT_EQ(params.out, direct.out);

  // render: drawn, not refused, exactly as with the fitted length.
  const CommandResult render = RunTorvisk(std::string("render --w 0.5 --size 24x24 ") + kTooLong + " --out '" +
                                          (dir_ / "long.bmp") + "' --params-out '" + (dir_ / "long.csv") + "'");
  ASSERT_EQ(render.status, 0) << render.err;
  saysOnce(render);
  // The parameter file must record the length that was drawn, not the 100000 that was asked for.
  EXPECT_EQ(csvField(ReadWholeFile(dir_ / "long.csv"), "rope_length"), kFitted);
  ASSERT_EQ(RunTorvisk("render --w 0.5 --size 24x24 " + fitted + " --out '" + (dir_ / "fit.bmp") + "'").status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "long.bmp"), ReadWholeFile(dir_ / "fit.bmp"));

  // series: once for the whole series, not once a picture.
  const std::string pics = dir_ / "series";
  ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
  // Two jobs share the three pictures, so a notice given by each worker or for each picture would
  // appear more than once and fail saysOnce.
  const CommandResult series = RunTorvisk(std::string("series --from 0.4 --to 0.6 --count 2 --size 16x16 --jobs 2 ") +
                                          kTooLong + " --sidecar --dir '" + pics + "'");
  ASSERT_EQ(series.status, 0) << series.err;
  saysOnce(series);
  // Three files, numbered 0 to 2, for a count of 2; each must carry the fitted length.
  for (int j = 0; j < 3; ++j)
    EXPECT_EQ(csvField(ReadWholeFile(pics + "/helixes" + std::to_string(j) + ".csv"), "rope_length"), kFitted) << j;

  // mesh: built with the fitted length, not refused. A capped mesh is some
  // 400 MB of STL, so it goes to /dev/null, which is written through.
  const CommandResult mesh = RunTorvisk(std::string("mesh --w 0.5 ") + kTooLong + " --out /dev/null");
  EXPECT_EQ(mesh.status, 0) << mesh.err;
  saysOnce(mesh);
  EXPECT_NE(mesh.out.find("closed: every edge of the"), std::string::npos) << mesh.out;
}

// The same text is the same number, or refused, on the command line and in a
// view file.
TEST_F(CommandOptions, NumbersReadAlikeOnTheCommandLineAndInViewFiles) {
  // Values are printed with up to 17 digits, which shows the exact double that was read: 0.3 has
  // no exact double and comes back as 0.29999999999999999, while 0.5 stays 0.5. Of the refused
  // texts, the C function strtod would accept "0x1p-3" as 0.125, which is even a valid w, and
  // would also read "nan" and "inf", so a plain call to it would not satisfy this table.
  const struct {
    const char* text;
    const char* value;  // as params prints it; nullptr: refused
  } cases[] = {
      {"0.5", "0.5"},
      {"+0.3", "0.29999999999999999"},
      {"1e-320", "9.9998886718268301e-321"},  // subnormal: the nearest double
      {"5e-1", "0.5"},
      {".25", "0.25"},
      {"0.75 ", "0.75"},
      {" 0.75", "0.75"},
      {"0.70710678118654752440084436", "0.70710678118654757"},
      {"1e-400", nullptr},  // no double but 0 is this near
      {"1e400", nullptr},
      {"0x1p-3", nullptr},
      {"nan", nullptr},
      {"inf", nullptr},
      {"0,5", nullptr},
      {"0.5.1", nullptr},
      {"0.5e", nullptr},
      {"5e-1x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // Passed as a list of arguments, so that the empty text and the blanks around 0.75 belong to
    // the argument itself.
    const CommandResult cli = RunTorvisk(std::vector<std::string>{"params", c.text});
    const std::string view = dir_ / "n.view", csv = dir_ / "n.csv";
    // The stream is a temporary that closes at the end of this statement, so the view is
    // completely written before the command reads it.
    std::ofstream(view, std::ios::binary) << viewWithW(c.text);
    // Several cases expect the same number. Were the file of "0.5" left in place, "5e-1" could
    // pass on it without having written anything.
    std::remove(csv.c_str());
    const CommandResult file = RunTorvisk("render --size 8x8 --view '" + view + "' --out '" + (dir_ / "n.bmp") +
                                          "' --params-out '" + csv + "'");
    if (!c.value) {
      EXPECT_EQ(cli.status, 2) << cli.out;
      EXPECT_EQ(file.status, 2);
      EXPECT_EQ(lineCount(file.err), 1) << file.err;
      // The message must name the view file, since the bad number stands there and not on the
      // command line.
      EXPECT_NE(file.err.find(view), std::string::npos) << file.err;
      continue;
    }
    ASSERT_EQ(cli.status, 0) << cli.err;
    ASSERT_EQ(file.status, 0) << file.err;
    // Both ways are held to the same literal, so they agree with each other as well as with the
    // expected number.
    EXPECT_EQ(csvField(cli.out, "w"), c.value);
    EXPECT_EQ(csvField(ReadWholeFile(csv), "w"), c.value);
  }
}

}  // namespace
