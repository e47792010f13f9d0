/*
 * Checks that a view saved as text loads back exactly, and that broken text is refused with a
 * message saying what is wrong. Saving reports failure by throwing, which FailureOf turns into a
 * string, while loading returns false and fills an error string. Most tests start from the view
 * Distinctive makes, save it, spoil one line of the text with Edit and load the result into a
 * fresh view. That view must still equal a default one after a refusal wherever a test compares
 * the two. The last two tests use no files and check the copy between a view and a picture
 * request.
 */
#include "io/view_file.h"

#include "failure_text.h"
#include "model/view_rotation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace torvisk;

namespace fs = std::filesystem;

namespace {

// A view with nothing at its default and values that need every digit.
ViewState Distinctive() {
  // The strand count, the core, the framing and the props' own switches stay at their defaults
  // here, and the file leaves those lines out. The text is therefore 17 lines: header, w,
  // rope_length, grid_density, view_matrix, world, six colours and five switches. The line numbers
  // expected in the tests below rest on that order, so a field set here that adds a line shifts
  // them.
  ViewState v;
  v.rope.w = 1.0 / 3.0;
  v.rope.ropeLength = 12.345678901234567;
  v.rope.gridDensity = 7;
  // A turn about all three axes (x by c, then y by b, then z by a), whose
  // numbers need all 17 digits.
  const double a = 0.3, b = 1.1, c = -2.0;
  // The loader accepts a view matrix only if it turns the view, so arbitrary digits would not do:
  // the rows must stay perpendicular and of length 1, which a product of three axis turns gives to
  // within rounding.
  const double R[3][3] = {
      {std::cos(a) * std::cos(b), std::cos(a) * std::sin(b) * std::sin(c) - std::sin(a) * std::cos(c),
       std::cos(a) * std::sin(b) * std::cos(c) + std::sin(a) * std::sin(c)},
      {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b) * std::sin(c) + std::cos(a) * std::cos(c),
       std::sin(a) * std::sin(b) * std::cos(c) - std::cos(a) * std::sin(c)},
      {-std::sin(b), std::cos(b) * std::sin(c), std::cos(b) * std::cos(c)}};
  // Stored column by column: row r of column c is at 4 * c + r, so R[2][0] goes to index 2 and
  // R[0][1] to index 4. The fourth row and column are those of the identity, because the loader
  // refuses a translation or any other last row.
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      v.viewMatrix[4 * col + row] = col < 3 && row < 3 ? R[row][col] : (col == row ? 1.0 : 0.0);
  // The extremes still have to form a proper window: xmin below xmax, here -0.1 below 5e-324, and
  // ymin below ymax.
  v.xmin = -0.1;
  v.ymin = -1e20;
  v.xmax = 5e-324;  // the smallest subnormal
  v.ymax = 2.0 / 3.0;
  // The file holds colours as whole numbers from 0 to 255, so only channels that are such a number
  // over 255 can come back equal. The fourth row is what the round trip test looks for as
  // color.handle.
  const int rgb[6][3] = {{1, 2, 3}, {0, 0, 0}, {255, 255, 255}, {17, 128, 254}, {200, 100, 50}, {9, 99, 199}};
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) v.colors.slot[i][c] = static_cast<float>(rgb[i][c] / 255.0);
  // On and off alternate, so two neighbouring switches swapped in the file or in a copy show as a
  // difference.
  v.switches.viewGrid = true;
  v.switches.quality = false;
  v.switches.hideHelix2 = true;
  v.switches.hideTip = false;
  v.switches.hideLine = true;
  return v;
}

// Gives each test an empty folder of its own, made before it and removed with all its contents
// after it, so a test may leave its files lying.
class ViewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders;
    // within one process the tests follow one another and can share the name.
    dir = fs::temp_directory_path() / ("view_file_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // Binary, so that line ends arrive as they are in the file. A file that cannot be opened gives
  // an empty string, not a failure.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the caller loads it. An existing file is replaced.
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path dir;
};

TEST_F(ViewFileTest, RoundTripIsExactAndTheTextIsPlain) {
  const ViewState saved = Distinctive();
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("a.view"), saved));
  ViewState loaded;
  ASSERT_TRUE(LoadViewFile(Path("a.view"), &loaded, &error)) << error;
  EXPECT_EQ(saved, loaded);

  const std::string text = Read(Path("a.view"));
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with the header.
  EXPECT_EQ(text.rfind("torvisk-view 1\n", 0), 0u) << text;
  EXPECT_NE(text.find("\ncolor.handle = 17 128 254\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ngrid_density = 7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nhide_line = 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(','), std::string::npos) << "numbers are written with '.' only";
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ViewFileTest, CommentsBlankLinesAndAnyKeyOrderAreRead) {
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("a.view"), Distinctive()));
  // The header is taken off first because it has to stay ahead of the values; only the value lines
  // are turned round.
  std::istringstream in(Read(Path("a.view")));
  std::string header, line;
  std::getline(in, header);
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Blanks around everything, CR LF ends, comments between the values, and
  // the values in reverse order.
  std::string text = "# made by hand\n\n  " + header + "  \r\n";
  // A line "w = 0.5" becomes a tab, the line, three blanks and CR LF, then an indented comment and
  // an empty line. The loader has to strip the CR as well as the blanks, or the last number on
  // each line would not parse.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) text += "\t" + *it + "   \r\n  # between\n\n";
  Write(Path("b.view"), text);
  ViewState loaded;
  ASSERT_TRUE(LoadViewFile(Path("b.view"), &loaded, &error)) << error;
  EXPECT_EQ(Distinctive(), loaded);
}

// One edit of a good file and what the loader should say about it. The tables of accepted edits
// use it too, with an empty message that is not looked at.
struct Broken {
  const char* name;
  const char* find;     // line to replace (its start); empty: the header
  const char* replace;  // the replacement line; empty: the line goes
  const char* message;  // part of the message
};

// Replaces every line that starts with b.find and copies the others. A replacement takes the place
// of its line, so later line numbers stay; an empty one removes the line and moves them up by one.
std::string Edit(const std::string& text, const Broken& b) {
  std::istringstream in(text);
  std::string out, line;
  bool first = true;
  while (std::getline(in, line)) {
    // The match is a prefix, so the pattern must be long enough to be unique: "w =" finds the one
    // line, while "w" alone would also hit "world". In the same way "core" finds the core's line
    // but not "color.core". An empty pattern hits the first line only.
    const bool hit = *b.find ? line.rfind(b.find, 0) == 0 : first;
    first = false;
    if (hit) {
      if (*b.replace) out += std::string(b.replace) + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

TEST_F(ViewFileTest, BrokenFilesAreRefusedWithNothingApplied) {
  // Some edits break two rules at once and fix which one is reported: turning quality into qualty
  // also leaves quality missing, yet the unknown key is named, and a second w in place of hide_tip
  // is reported as a duplicate. In "world too wide" both ends are finite, but the width of 2e308
  // is more than a double can hold. Whole numbers are judged by their spelling, so 40.0 is
  // refused. Control bytes in a key are shown as question marks.
  const Broken cases[] = {
      {"unknown version", "", "torvisk-view 2", "line 1: unknown view file version \"2\""},
      {"not a view file", "", "P6 249 481", "line 1: not a view file"},
      {"unknown key", "quality", "qualty = 1", "line 14: unknown key \"qualty\""},
      {"duplicate key", "hide_tip", "w = 0.5", "line 16: duplicate key \"w\" (first on line 2)"},
      {"missing key", "world", "", "missing key \"world\""},
      {"no equals sign", "w =", "w 0.5", "line 2: expected key = value"},
      {"not a number", "rope_length", "rope_length = 4O", "line 3: rope_length: \"4O\" is not a finite number"},
      {"decimal comma", "w =", "w = 0,5", "line 2: w: \"0,5\" is not a finite number"},
      {"empty value", "w =", "w =", "line 2: w: expected one number, found 0"},
      {"nan", "w =", "w = nan", "w: \"nan\" is not a finite number"},
      {"infinite matrix", "view_matrix", "view_matrix = 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 inf",
       "line 5: view_matrix: \"inf\" is not a finite number"},
      {"huge number", "w =", "w = 1e999", "w: \"1e999\" is not a finite number"},
      {"short matrix", "view_matrix", "view_matrix = 1 0 0 0", "view_matrix: expected 16 numbers, found 4"},
      {"w at 0", "w =", "w = 0", "line 2: w: must lie between 0 and 1"},
      {"w at 1", "w =", "w = 1", "w: must lie between 0 and 1"},
      {"w below 0", "w =", "w = -0.25", "w: must lie between 0 and 1"},
      {"rope too short", "rope_length", "rope_length = 0.001", "rope_length: must lie within 0.01 and 100000"},
      {"rope too long", "rope_length", "rope_length = 100000.5", "rope_length: must lie within"},
      {"density too low", "grid_density", "grid_density = 2", "grid_density: must lie within 3 and 1000"},
      {"density too high", "grid_density", "grid_density = 1001", "grid_density: must lie within 3 and 1000"},
      {"density not whole", "grid_density", "grid_density = 40.0", "grid_density: \"40.0\" is not a whole number"},
      {"density past 32 bits", "grid_density", "grid_density = 99999999999", "is not a whole number"},
      {"world x inverted", "world", "world = 3 -24 -3 9", "line 6: world: must be xmin ymin xmax ymax"},
      {"world y empty", "world", "world = -3 9 3 9", "world: must be xmin ymin xmax ymax"},
      {"world too wide", "world", "world = -1e308 0 1e308 1", "world: must be"},
      {"colour above 255", "color.helix2", "color.helix2 = 10 256 0",
       "line 9: color.helix2: each of R G B must lie within 0 and 255"},
      {"colour negative", "color.box", "color.box = -1 0 0", "color.box: each of R G B"},
      {"colour not whole", "color.arrow", "color.arrow = 1 2 3.5", "color.arrow: \"3.5\" is not a whole number"},
      {"colour short", "color.cylinder", "color.cylinder = 1 2", "expected 3 whole numbers, found 2"},
      {"switch 2", "hide_helix2", "hide_helix2 = 2", "line 15: hide_helix2: must be 0 or 1"},
      {"switch word", "view_grid", "view_grid = yes", "view_grid: must be 0 or 1"},
      {"control bytes", "hide_line", "hide_line\x01\x02 = 1", "unknown key \"hide_line??\""},
  };
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("good.view"), Distinctive()));
  const std::string good = Read(Path("good.view"));
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.name);
    const std::string path = Path("broken.view");
    const std::string text = Edit(good, b);
    // An edit whose pattern matches no line would leave the good file and test nothing, for
    // instance after a key is renamed.
    ASSERT_NE(text, good);
    Write(path, text);
    ViewState view;  // the defaults, which differ from the file's in every field
    // Emptied so that the message of the case before cannot satisfy the checks of this one.
    error.clear();
    EXPECT_FALSE(LoadViewFile(path, &view, &error));
    EXPECT_NE(error.find("\"" + path + "\": "), std::string::npos) << error;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    // The message must stay on one line, even when it quotes text from the file.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Holds even when the bad line is the last, such as hide_line: the good values read before it
    // must not reach the caller's view.
    EXPECT_EQ(ViewState{}, view);
  }
}

// The sixteen numbers run down the columns, so the last row is the 4th, 8th, 12th and 16th number
// and the translation the 13th to 15th. Each refused matrix breaks one of the three rules: last
// row 0 0 0 1, no translation, and a rotation in the upper 3 by 3. The shear's first two columns,
// 1 0 0 and 0.5 1 0, have a dot product of 0.5 instead of 0.
TEST_F(ViewFileTest, AViewMatrixMustTurnTheViewAndDoNothingElse) {
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("good.view"), Distinctive()));
  const std::string good = Read(Path("good.view"));
  // Each of these draws a picture of one colour or nothing at all.
  const Broken refused[] = {
      {"last element 0", "view_matrix", "view_matrix = 0 0 1 0 1 0 0 0 0 -1 0 0 0 0 0 0", "the last row"},
      {"last element -1", "view_matrix", "view_matrix = 0 0 1 0 1 0 0 0 0 -1 0 0 0 0 0 -1", "the last row"},
      {"projective row", "view_matrix", "view_matrix = 0 0 1 0.5 1 0 0 0 0 -1 0 0 0 0 0 1", "the last row"},
      {"translation 1e6", "view_matrix", "view_matrix = 0 0 1 0 1 0 0 0 0 -1 0 0 1e6 0 0 1", "13th to 15th"},
      {"small translation", "view_matrix", "view_matrix = 0 0 1 0 1 0 0 0 0 -1 0 0 0 0.01 0 1", "13th to 15th"},
      {"scale 1e6", "view_matrix", "view_matrix = 0 0 1e6 0 1e6 0 0 0 0 -1e6 0 0 0 0 0 1", "is not a rotation"},
      {"scale 1e-6", "view_matrix", "view_matrix = 0 0 1e-6 0 1e-6 0 0 0 0 -1e-6 0 0 0 0 0 1", "is not a rotation"},
      {"shear", "view_matrix", "view_matrix = 1 0 0 0 0.5 1 0 0 0 0 1 0 0 0 0 1", "is not a rotation"},
      {"all zero", "view_matrix", "view_matrix = 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1", "is not a rotation"},
  };
  for (const Broken& b : refused) {
    SCOPED_TRACE(b.name);
    Write(Path("m.view"), Edit(good, b));
    ViewState view;
    EXPECT_FALSE(LoadViewFile(Path("m.view"), &view, &error));
    // All edits here replace the matrix on its own line, so the line number is the same for every
    // case.
    EXPECT_NE(error.find("line 5: view_matrix: "), std::string::npos) << error;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
  // A turn, with or without the start-up view's mirror, written out in full
  // or by hand to four decimals.
  const Broken accepted[] = {
      {"start-up view", "view_matrix", "view_matrix = 0 0 1 0 1 0 0 0 0 -1 0 0 0 0 0 1", ""},
      {"axes swapped", "view_matrix", "view_matrix = 0 1 0 0 0 0 1 0 1 0 0 0 0 0 0 1", ""},
      {"eighth of a turn", "view_matrix", "view_matrix = 0.7071 0.7071 0 0 -0.7071 0.7071 0 0 0 0 1 0 0 0 0 1", ""},
  };
  // The start-up view has determinant -1, the mirror, and the swapped axes +1, so both signs must
  // pass. The eighth of a turn has columns whose squared length is 2 * 0.7071 * 0.7071 = 0.99998,
  // so the check has to allow an error of about 0.00002.
  for (const Broken& b : accepted) {
    SCOPED_TRACE(b.name);
    Write(Path("m.view"), Edit(good, b));
    ViewState view;
    EXPECT_TRUE(LoadViewFile(Path("m.view"), &view, &error)) << error;
  }
}

TEST_F(ViewFileTest, EveryViewTheWindowTurnsToIsSaved) {
  // The window's turns, a hundred thousand drags of every length from its
  // start-up view: what it would save after them still loads.
  double turned[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SetStartupOrientation(turned);
  unsigned seed = 12345;
  // A small generator with a fixed seed, so a failure can be repeated. Unsigned arithmetic wraps
  // at 32 bits without harm; the upper 16 bits modulo 41, less 20, give a step from -20 to 20. The
  // first call makes the seed 3554416254, whose upper half is 54236, and returns 34 - 20 = 14.
  const auto next = [&seed] { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 41 - 20; };
  // If rounding errors piled up over the drags, the matrix would drift away from a rotation and
  // the loader would refuse the saved file.
  for (int i = 0; i < 100000; ++i) TurnViewMatrix(turned, next(), next());
  ViewState v = Distinctive();
  std::memcpy(v.viewMatrix, turned, sizeof v.viewMatrix);
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("turned.view"), v));
  ViewState loaded;
  ASSERT_TRUE(LoadViewFile(Path("turned.view"), &loaded, &error)) << error;
  // Compares the bytes, which is stricter than comparing values: a zero that lost its minus sign
  // would pass == but not this.
  EXPECT_EQ(std::memcmp(loaded.viewMatrix, turned, sizeof v.viewMatrix), 0);
}

// The strand count is written for ropes of more than two strands only, so a
// two-strand view is the file it always was; a file without it is of two.
TEST_F(ViewFileTest, StrandCountRoundTripsAndIsAbsentForTwo) {
  std::string error;
  // Two is the count that must leave no line; the others must each write one.
  for (int n = 2; n <= 8; ++n) {
    SCOPED_TRACE(n);
    ViewState saved = Distinctive();
    saved.rope.strandCount = n;
    ASSERT_NO_THROW(SaveViewFile(Path("n.view"), saved));
    const std::string text = Read(Path("n.view"));
    // For more than two strands, the first "strands" must be the start of a whole line with the
    // right number; the + 1 steps over the line break in the pattern. If that line is missing,
    // npos + 1 wraps to 0, where the text has its header, so the comparison fails instead of
    // matching npos by accident.
    EXPECT_EQ(text.find("strands"), n == 2 ? std::string::npos : text.find("\nstrands = " + std::to_string(n) + "\n") + 1)
        << text;
    ViewState loaded;
    ASSERT_TRUE(LoadViewFile(Path("n.view"), &loaded, &error)) << error;
    EXPECT_EQ(saved, loaded);
    PictureRequest req;
    ApplyViewToRequest(loaded, req);
    EXPECT_EQ(req.rope.strandCount, n);
  }
  ASSERT_NO_THROW(SaveViewFile(Path("two.view"), Distinctive()));
  ViewState three = Distinctive();
  three.rope.strandCount = 3;
  ASSERT_NO_THROW(SaveViewFile(Path("three.view"), three));
  const std::string good = Read(Path("three.view"));
  const Broken cases[] = {
      {"no strand", "strands", "strands = 0", "line 3: strands: must lie within 1 and 16"},
      {"seventeen strands", "strands", "strands = 17", "strands: must lie within 1 and 16"},
      {"not whole", "strands", "strands = 3.0", "strands: \"3.0\" is not a whole number"},
      {"two numbers", "strands", "strands = 3 4", "strands: expected one whole number, found 2"},
      {"twice", "rope_length", "strands = 4", "line 4: duplicate key \"strands\" (first on line 3)"},
  };
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.name);
    Write(Path("broken.view"), Edit(good, b));
    ViewState view;
    error.clear();
    EXPECT_FALSE(LoadViewFile(Path("broken.view"), &view, &error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_EQ(ViewState{}, view);
  }
  // The view starts with 7 strands to show that a file without the line sets two and does not keep
  // what the caller had.
  ViewState view;
  view.rope.strandCount = 7;
  ASSERT_TRUE(LoadViewFile(Path("two.view"), &view, &error)) << error;
  EXPECT_EQ(view.rope.strandCount, 2);
}

// The core strand, its colour and its hide switch are written only for a
// rope with one (a view without reads and writes as before), read back
// exactly and carried into a request; a core the rope cannot have, or a
// colour or switch of a core that is not there, is refused.
TEST_F(ViewFileTest, CoreRoundTripsAndIsAbsentWhenNone) {
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("plain.view"), Distinctive()));
  const std::string plain = Read(Path("plain.view"));
  EXPECT_EQ(plain.find("core"), std::string::npos) << plain;
  // One core given by a diameter, whose digits must all survive, and one that touches the strands,
  // which is written as the word touch and has no number in the file.
  for (const RopeCore core : {RopeCore{RopeCore::Kind::Diameter, 1.0540332081759214}, RopeCore{RopeCore::Kind::Touch, 0.0}}) {
    SCOPED_TRACE(static_cast<int>(core.kind));
    ViewState saved = Distinctive();
    saved.rope.strandCount = 6;
    saved.rope.core = core;
    saved.colors.slot[kCoreColorSlot][0] = ChannelFromByte(12);
    saved.colors.slot[kCoreColorSlot][1] = ChannelFromByte(34);
    saved.colors.slot[kCoreColorSlot][2] = ChannelFromByte(56);
    saved.switches.hideCore = true;
    ASSERT_NO_THROW(SaveViewFile(Path("core.view"), saved));
    const std::string text = Read(Path("core.view"));
    EXPECT_NE(text.find(core.kind == RopeCore::Kind::Touch ? "\ncore = touch\n" : "\ncore = 1.0540332081759214\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\ncolor.core = 12 34 56\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nhide_core = 1\n"), std::string::npos) << text;
    ViewState loaded;
    ASSERT_TRUE(LoadViewFile(Path("core.view"), &loaded, &error)) << error;
    EXPECT_EQ(saved, loaded);
    PictureRequest req;
    ApplyViewToRequest(loaded, req);
    // The request must carry the kind as well as the diameter, since a touching core has 0 for its
    // diameter here.
    EXPECT_EQ(req.rope.core, core);
    EXPECT_TRUE(req.switches.hideCore);
  }
  ViewState six = Distinctive();
  six.rope.strandCount = 6;
  six.rope.core = {RopeCore::Kind::Diameter, 2.0};
  ASSERT_NO_THROW(SaveViewFile(Path("six.view"), six));
  const std::string good = Read(Path("six.view"));
  // The last two cases leave each line valid on its own and break a rule between lines: a core
  // line in a file of one strand, and a core colour left behind when the core line is removed.
  const Broken cases[] = {
      {"no diameter", "core", "core = 0", "core: must be a diameter above 0 and up to 100, or touch"},
      {"too wide", "core", "core = 101", "core: must be a diameter"},
      {"a word", "core", "core = thick", "core: must be a diameter"},
      {"one strand", "strands", "strands = 1", "core: one strand has no core"},
      {"colour without a core", "core", "", "color.core: only with a core"},
  };
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.name);
    Write(Path("broken.view"), Edit(good, b));
    ViewState view;
    error.clear();
    EXPECT_FALSE(LoadViewFile(Path("broken.view"), &view, &error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_EQ(ViewState{}, view);
  }
  // Two strands at w = 0.9 meet on the axis: no touching core.
  ViewState axis = Distinctive();
  // The view has the default two strands. The refusal comes from saving, so a core that depends on
  // the other rope values is checked before a file is made that could not be loaded.
  axis.rope.w = 0.9;
  axis.rope.core = {RopeCore::Kind::Touch, 0.0};
  error = FailureOf([&] { SaveViewFile(Path("axis.view"), axis); });
  EXPECT_NE(error.find("core: at w 0.9 the 2 strands meet on the axis"), std::string::npos) << error;
}

// How a view was framed is written only for a framed view, read back
// exactly, and carried into a request; a bad value is refused like any other.
TEST_F(ViewFileTest, FramingRoundTripsAndIsAbsentWhenNone) {
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("plain.view"), Distinctive()));
  const std::string plain = Read(Path("plain.view"));
  EXPECT_EQ(plain.find("look"), std::string::npos);
  EXPECT_EQ(plain.find("fit"), std::string::npos);
  ViewState framed = Distinctive();
  framed.framing.look = ViewLook::Oblique;
  framed.framing.fit = true;
  ASSERT_NO_THROW(SaveViewFile(Path("framed.view"), framed));
  const std::string text = Read(Path("framed.view"));
  // Compares the whole text, so the two lines must come last, in this order, and framing a view
  // must change nothing before them.
  EXPECT_EQ(text, plain + "look = oblique\nfit = 1\n");
  ViewState loaded;
  ASSERT_TRUE(LoadViewFile(Path("framed.view"), &loaded, &error)) << error;
  EXPECT_EQ(loaded, framed);
  PictureRequest req;
  ApplyViewToRequest(loaded, req);
  EXPECT_EQ(req.framing.look, ViewLook::Oblique);
  EXPECT_TRUE(req.framing.fit);
  const Broken cases[] = {
      {"unknown look", "look", "look = top", "look: must be one of start, side, end, oblique"},
      {"fit not 0 or 1", "fit", "fit = yes", "fit: must be 0 or 1"},
  };
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.name);
    Write(Path("broken.view"), Edit(text, b));
    ViewState view;
    EXPECT_FALSE(LoadViewFile(Path("broken.view"), &view, &error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
}

// The props' own switches are written only when on, each on its line after
// the five boxes', and read back into the view and a request; a view without
// them reads as before.
TEST_F(ViewFileTest, HiddenPropsRoundTripAndAreAbsentWhenShown) {
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("plain.view"), Distinctive()));
  const std::string plain = Read(Path("plain.view"));
  EXPECT_EQ(plain.find("hide_box"), std::string::npos);
  EXPECT_EQ(plain.find("hide_handles"), std::string::npos);
  // The fourth combination, both shown, is the plain file above.
  for (const auto& [box, handles] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
    SCOPED_TRACE(std::to_string(box) + std::to_string(handles));
    ViewState hidden = Distinctive();
    hidden.switches.hideBox = box;
    hidden.switches.hideHandles = handles;
    ASSERT_NO_THROW(SaveViewFile(Path("hidden.view"), hidden));
    const std::string text = Read(Path("hidden.view"));
    // Each line appears only for its own switch; with both on, the box comes before the handles.
    EXPECT_EQ(text, plain + (box ? "hide_box = 1\n" : "") + (handles ? "hide_handles = 1\n" : ""));
    ViewState loaded;
    ASSERT_TRUE(LoadViewFile(Path("hidden.view"), &loaded, &error)) << error;
    EXPECT_EQ(loaded, hidden);
    PictureRequest req;
    ApplyViewToRequest(loaded, req);
    EXPECT_EQ(req.switches.hideBox, box);
    EXPECT_EQ(req.switches.hideHandles, handles);
  }
  // Saving leaves these lines out when the switches are off, but a 0 written by hand must be read
  // and mean the same as no line.
  Write(Path("zero.view"), plain + "hide_box = 0\nhide_handles = 0\n");
  ViewState loaded;
  ASSERT_TRUE(LoadViewFile(Path("zero.view"), &loaded, &error)) << error;
  EXPECT_EQ(loaded, Distinctive());
  Write(Path("bad.view"), plain + "hide_box = yes\n");
  EXPECT_FALSE(LoadViewFile(Path("bad.view"), &loaded, &error));
  EXPECT_NE(error.find("hide_box: must be 0 or 1"), std::string::npos) << error;
}

TEST_F(ViewFileTest, UnreadableAndEmptyFilesAreRefused) {
  // The path is a std::string because it is built at run time and the table has to own it.
  struct Case {
    const char* name;
    std::string path;
    const char* message;
  };
  Write(Path("empty.view"), "");
  Write(Path("comments.view"), "# nothing\n\n");
  // 2 << 20 is 2097152 bytes, all of them one comment line. Read in full it would hold no values,
  // like the file of comments, so the expected message shows that the size is checked first.
  Write(Path("big.view"), std::string(2 << 20, '#'));
  // A folder can exist under a name that looks like a view file, and must get its own message
  // rather than a general read error.
  fs::create_directories(Path("folder.view"));
  const Case cases[] = {{"missing", Path("none.view"), "cannot open"},
                        {"empty", Path("empty.view"), "empty"},
                        {"only comments", Path("comments.view"), "empty"},
                        {"folder", Path("folder.view"), "a folder, not a view file"},
                        {"far too large", Path("big.view"), "larger than"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewState view;
    std::string error;
    EXPECT_FALSE(LoadViewFile(c.path, &view, &error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(ViewState{}, view);
  }
}

TEST_F(ViewFileTest, SavingRefusesWhatCouldNotBeLoadedAndKeepsTheOldFile) {
  std::string error;
  ASSERT_NO_THROW(SaveViewFile(Path("a.view"), Distinctive()));
  const std::string before = Read(Path("a.view"));
  ViewState bad = Distinctive();
  // Index 3 is in the last row of the matrix. NaN could be written as text, but loading refuses
  // it, so saving has to refuse it first.
  bad.viewMatrix[3] = std::numeric_limits<double>::quiet_NaN();
  error = FailureOf([&] { SaveViewFile(Path("a.view"), bad); });
  EXPECT_NE(error.find("view_matrix"), std::string::npos) << error;
  // The refused save must not have emptied or cut short the file that was there.
  EXPECT_EQ(Read(Path("a.view")), before);
  // Saving does not make missing folders; it fails with a message.
  EXPECT_FALSE(FailureOf([&] { SaveViewFile(Path("no/such/folder/a.view"), Distinctive()); }).empty());
}

TEST(ViewFileRequest, ApplySetsEveryCarriedFieldAndKeepsSizeAndTurns) {
  const ViewState v = Distinctive();
  PictureRequest req;
  // Size and turns are not part of a view, so they get values of their own here and must come
  // through the call unchanged.
  req.width = 123;
  req.height = 45;
  req.turns = {{3, 4}};
  ApplyViewToRequest(v, req);
  EXPECT_EQ(req.width, 123);
  EXPECT_EQ(req.height, 45);
  ASSERT_EQ(req.turns.size(), 1u);
  EXPECT_EQ(req.rope, v.rope);
  // The request marks a given matrix with a flag, so copying the sixteen numbers alone would not
  // be enough.
  EXPECT_TRUE(req.hasViewMatrix);
  EXPECT_EQ(std::memcmp(req.viewMatrix, v.viewMatrix, sizeof v.viewMatrix), 0);
  EXPECT_EQ(req.xmin, v.xmin);
  EXPECT_EQ(req.ymin, v.ymin);
  EXPECT_EQ(req.xmax, v.xmax);
  EXPECT_EQ(req.ymax, v.ymax);
  EXPECT_EQ(req.colors, v.colors);
  EXPECT_EQ(req.switches, v.switches);
  // Names the switches one by one, so that this much does not depend on the == of the switches.
  EXPECT_TRUE(req.switches.viewGrid && req.switches.hideHelix2 && req.switches.hideLine);
  EXPECT_FALSE(req.switches.quality || req.switches.hideTip);
}

// Every field a view carries goes into the request and comes back out of
// it: a field left out of either copy shows as a difference here.
TEST(ViewFileRequest, AViewMadeARequestAndBackIsTheSameView) {
  ViewState v = Distinctive();
  // Distinctive leaves these at their defaults, where a forgotten copy would not show.
  v.rope.strandCount = 5;
  v.framing.look = ViewLook::Side;
  v.framing.fit = true;
  PictureRequest req;
  ApplyViewToRequest(v, req);
  EXPECT_EQ(ViewStateOf(req), v);
  // Makes sure the check above can fail: a request that was never given the view must yield a
  // different one.
  EXPECT_NE(ViewStateOf(PictureRequest{}), v);
}

}  // namespace
