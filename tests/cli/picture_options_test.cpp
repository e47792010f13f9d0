// The options of torvisk render and series beyond the picture itself:
// transparent backgrounds, the numbers beside a picture, and view files.
#include "read_bmp.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_files.h"

using namespace torvisk;

namespace {

using Result = CommandResult;

// The temporary stream is closed at the end of the statement, so the text is in the file before a
// command is run on it.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool exists(const std::string& path) {
  // Whatever makes stat fail counts as "not there", not only a missing file.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// An empty field between two commas is kept, but getline yields nothing after a final comma:
// "a,,b" gives three fields, "a,b," two.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string f;
  while (std::getline(in, f, ',')) fields.push_back(f);
  return fields;
}

// Header and row of a two-line CSV.
struct Csv {
  std::vector<std::string> header, row;
  std::string operator[](const std::string& name) const {
    // The loop stops at the shorter of the two lists, so a short row is never read past its end. A
    // name that is not found comes back as a marker such as "<no w>", which shows up in a failed
    // comparison and makes std::stod throw.
    for (std::size_t i = 0; i < header.size() && i < row.size(); ++i)
      if (header[i] == name) return row[i];
    return "<no " + name + ">";
  }
};

// Lines after the second are ignored. A text with a header alone leaves the row empty, so each
// lookup gives the marker.
Csv parseCsv(const std::string& text) {
  Csv c;
  std::stringstream in(text);
  std::string line;
  if (std::getline(in, line)) c.header = splitCsv(line);
  if (std::getline(in, line)) c.row = splitCsv(line);
  return c;
}

// The start-up state, written out by hand; `changes` replaces lines by key.
std::string viewText(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  // The numbers of "world" are in the order xmin, ymin, xmax, ymax, the same order in which the
  // numbers file is checked below.
  std::vector<std::pair<std::string, std::string>> lines = {
      {"w", "0.707107"},
      {"rope_length", "40"},
      {"grid_density", "40"},
      {"view_matrix", "0 0 1 0 1 0 0 0 0 -1 0 0 0 0 0 1"},
      {"world", "-3 -24 3 9"},
      {"color.box", "222 80 119"},
      {"color.helix1", "0 128 0"},
      {"color.helix2", "249 88 19"},
      {"color.handle", "61 148 173"},
      {"color.cylinder", "255 0 255"},
      {"color.arrow", "255 0 0"},
      {"view_grid", "0"},
      {"quality", "0"},
      {"hide_helix2", "0"},
      {"hide_tip", "0"},
      {"hide_line", "0"}};
  // Lines keep their place and only values change. A key that is not in the list adds nothing, and
  // if a key is given twice the last value stands.
  for (const auto& [key, value] : changes)
    for (auto& line : lines)
      if (line.first == key) line.second = value;
  // The remark stands ahead of the "torvisk-view 1" line, so every view file made here also needs
  // the reader to skip a remark at the very top.
  std::string text = "# written by hand\ntorvisk-view 1\n";
  for (const auto& [key, value] : lines) text += key + " = " + value + "\n";
  return text;
}

class PictureOptions : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  Result run(const std::string& args) { return RunTorvisk(args); }
  std::string path(const std::string& name) const { return dir_ / name; }
  TempFolder dir_{"torvisk_picture_options"};
};

// Draws the same rope twice, as an opaque BMP for reference and as a transparent PNG, and compares
// them pixel by pixel. --quality matters here: its shifted passes are what produce partly
// transparent pixels.
TEST_F(PictureOptions, TransparentPngIsClearWhereNothingIsDrawn) {
  ASSERT_EQ(run("render --w 0.6 --quality --out " + path("opaque.bmp")).status, 0);
  const Result r = run("render --w 0.6 --quality --background transparent --out " + path("clear.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  RgbImage opaque;
  std::string error;
  ASSERT_TRUE(ReadBmp(path("opaque.bmp"), &opaque, &error)) << error;

  int w = 0, h = 0, channels = 0;
  // The last argument makes stb_image hand out four bytes a pixel whatever the file holds, while
  // channels still reports the file's own number. That is why channels is checked as well.
  unsigned char* px = stbi_load(path("clear.png").c_str(), &w, &h, &channels, 4);
  ASSERT_NE(px, nullptr) << stbi_failure_reason();
  EXPECT_EQ(channels, 4) << "the file itself carries alpha";
  // Both pictures are indexed with this w and h below, so a difference in size has to end the test
  // here.
  ASSERT_EQ(w, opaque.width);
  ASSERT_EQ(h, opaque.height);
  EXPECT_EQ(px[3], 0) << "top-left corner";
  // The last pixel has index w * h - 1, and its alpha is the fourth of its four bytes.
  EXPECT_EQ(px[4 * (static_cast<std::size_t>(w) * h - 1) + 3], 0) << "bottom-right corner";
  // Inside the drawn shapes, away from every edge: solid and the same colour,
  // but for slivers that some of the 25 shifted passes see through, which
  // must give the opaque picture again when laid over white.
  long inside = 0, solid = 0, wrong = 0;
  // The margin of 2 keeps the 5 by 5 window around each pixel inside the picture.
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      // A pixel counts as covered if neither it nor any of its 24 neighbours is pure white in the
      // opaque picture. The first white one ends both loops.
      bool covered = true;
      for (int dy = -2; dy <= 2 && covered; ++dy)
        for (int dx = -2; dx <= 2 && covered; ++dx) {
          const unsigned char* o = &opaque.rgb[3 * (static_cast<std::size_t>(y + dy) * w + x + dx)];
          covered = !(o[0] == 255 && o[1] == 255 && o[2] == 255);
        }
      if (!covered) continue;
      ++inside;
      const unsigned char* o = &opaque.rgb[3 * (static_cast<std::size_t>(y) * w + x)];
      const unsigned char* t = &px[4 * (static_cast<std::size_t>(y) * w + x)];
      if (t[3] == 255) {
        ++solid;
        if (t[0] != o[0] || t[1] != o[1] || t[2] != o[2]) ++wrong;
      } else {
        // Lays the pixel over white and compares it with the opaque one. For example, a channel of
        // 100 at alpha 204 gives (100 * 204 + 255 * 51) / 255 = 131, so the opaque value may be
        // 130 to 132. The tolerance leaves room for rounding, since colour and alpha are each
        // stored in 8 bits.
        for (int k = 0; k < 3; ++k)
          if (std::abs((t[k] * t[3] + 255.0 * (255 - t[3])) / 255.0 - o[k]) > 1.5) ++wrong;
      }
    }
  stbi_image_free(px);
  // Without a lower bound, a picture with nothing drawn would pass, as no pixel would be compared
  // and none found wrong. The next check keeps the partly transparent ones below 5 in 100.
  EXPECT_GT(inside, 3000);
  EXPECT_GT(solid, inside * 95 / 100);
  EXPECT_EQ(wrong, 0);

  // A BMP has no alpha: refused before anything is drawn.
  const Result bmp = run("render --w 0.6 --background transparent --out " + path("clear.bmp"));
  EXPECT_EQ(bmp.status, 2);
  EXPECT_EQ(std::count(bmp.err.begin(), bmp.err.end(), '\n'), 1) << bmp.err;
  EXPECT_FALSE(exists(path("clear.bmp")));
  // No --format is given, and series then writes BMP files, so it has to refuse transparency as
  // well.
  const Result series =
      run("series --from 0.5 --to 0.6 --count 2 --background transparent --dir '" + dir_.path() + "'");
  EXPECT_EQ(series.status, 2) << series.err;
}

TEST_F(PictureOptions, ParamsOutHoldsTheNumbersOfParamsAndTheView) {
  // Rope length and grid density differ from the start-up 40 and 40, so a file that gave the
  // start-up values instead of the ones used would be noticed.
  const Result r = run("render --w 0.63 --rope-length 25 --grid-density 17 --size 100x150 --turn 5,7 --out " +
                       path("p.bmp") + " --params-out " + path("p.csv"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Result params = run("params --rope-length 25 --grid-density 17 0.63");
  ASSERT_EQ(params.status, 0) << params.err;
  const Csv expected = parseCsv(params.out);
  const Csv got = parseCsv(ReadWholeFile(path("p.csv")));
  // Fixes the number of columns first, so that the loop over them cannot pass by having nothing to
  // compare.
  ASSERT_EQ(expected.header.size(), 7u);
  ASSERT_EQ(got.header.size(), got.row.size());
  // The values are compared as text, so they must agree to the last printed digit.
  for (const std::string& key : expected.header) EXPECT_EQ(got[key], expected[key]) << key;
  EXPECT_EQ(got["rope_length"], "25");
  EXPECT_EQ(got["grid_density"], "17");
  EXPECT_EQ(got["width"], "100");
  EXPECT_EQ(got["height"], "150");
  EXPECT_EQ(got["xmin"] + " " + got["ymin"] + " " + got["xmax"] + " " + got["ymax"], "-3 -24 3 9");
  // The turned matrix: still a rotation, no longer the start-up one.
  double m[16];
  // A missing view column gives the marker text, on which std::stod throws, and gtest reports that
  // as a failure.
  for (int i = 0; i < 16; ++i) m[i] = std::stod(got["view" + std::to_string(i)]);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      // The dot product of rows a and b of the upper left 3 by 3 part: 1 for a row with itself and
      // 0 for two different rows, as in any rotation.
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += m[4 * a + k] * m[4 * b + k];
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12);
    }
  // In the start-up matrix this element is exactly 1, so another value shows that --turn had an
  // effect.
  EXPECT_NE(m[2], 1.0);

  // Unturned, the start-up matrix exactly; no temporary file stays behind.
  ASSERT_EQ(run("render --w 0.63 --out " + path("q.bmp") + " --params-out " + path("q.csv")).status, 0);
  const Csv plain = parseCsv(ReadWholeFile(path("q.csv")));
  std::string matrix;
  // Each number is followed by a space, hence the one at the end of the expected text. Comparing
  // text also pins how whole numbers are printed: "0" and "-1", not "-0" or "1.0".
  for (int i = 0; i < 16; ++i) matrix += plain["view" + std::to_string(i)] + " ";
  EXPECT_EQ(matrix, "0 0 1 0 1 0 0 0 0 -1 0 0 0 0 0 1 ");
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"p.bmp", "p.csv", "q.bmp", "q.csv"}));
}

// The derived numbers are in the file only when asked for, after all the
// rest, and they are those of params --derived.
TEST_F(PictureOptions, ParamsOutTakesTheDerivedNumbersOnRequest) {
  // The file without --derived is the baseline for the columns that must stay as they are.
  ASSERT_EQ(run("render --w 0.63 --strands 4 --size 40x80 --out " + path("p.bmp") + " --params-out " + path("p.csv"))
                .status,
            0);
  const Result r = run("render --w 0.63 --strands 4 --size 40x80 --derived --out " + path("d.bmp") +
                       " --params-out " + path("d.csv"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Csv plain = parseCsv(ReadWholeFile(path("p.csv")));
  const Csv got = parseCsv(ReadWholeFile(path("d.csv")));
  const std::vector<std::string> added = {"pitch_angle_deg", "torsion", "packing", "rope_diameter",
                                          "turns_per_length"};
  // With the sizes settled, the loop below can index the longer file by the shorter one's columns.
  // As those must match from the first on, the five added ones can only come last.
  ASSERT_EQ(got.header.size(), plain.header.size() + added.size());
  ASSERT_EQ(got.row.size(), got.header.size());
  for (std::size_t i = 0; i < plain.header.size(); ++i) {
    EXPECT_EQ(got.header[i], plain.header[i]);
    EXPECT_EQ(got.row[i], plain.row[i]) << plain.header[i];
  }
  const Csv params = parseCsv(run("params --derived --strands 4 0.63").out);
  for (const std::string& key : added) EXPECT_EQ(got[key], params[key]) << key;
  // Without a numbers file there is nothing to add to.
  const Result alone = run("render --w 0.63 --derived --out " + path("x.bmp"));
  // The option is refused as a bad argument, not ignored, and no picture is left behind.
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--derived"), std::string::npos) << alone.err;
  EXPECT_FALSE(exists(path("x.bmp")));
}

TEST_F(PictureOptions, SeriesSidecarBesideEveryPicture) {
  const std::string out = path("series");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const Result r = run("series --from 0.5 --to 0.6 --count 2 --size 40x80 --jobs 2 --format png --sidecar --dir '" +
                       out + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Two steps make three pictures, each with a CSV of the same base name. Comparing the whole
  // listing also catches files that should not be there.
  EXPECT_EQ(FilesIn(out), (std::set<std::string>{"helixes0.png", "helixes0.csv", "helixes1.png", "helixes1.csv",
                                                 "helixes2.png", "helixes2.csv"}));
  // Every w is above 0, so the first picture passes the comparison too, and from then on w must
  // rise with the picture's number.
  double last = 0;
  for (int j = 0; j < 3; ++j) {
    const Csv c = parseCsv(ReadWholeFile(out + "/helixes" + std::to_string(j) + ".csv"));
    const double w = std::stod(c["w"]);
    EXPECT_GT(w, last) << "picture " << j;
    last = w;
    EXPECT_EQ(c["width"] + "x" + c["height"], "40x80");
    // The w is passed on exactly as printed. Its 17 significant digits give back the same double,
    // so params computes from the very same number and its text can be compared digit for digit.
    const Csv expected = parseCsv(run("params " + c["w"]).out);
    for (const std::string& key : expected.header) EXPECT_EQ(c[key], expected[key]) << key << " of picture " << j;
  }
  // Allows a few units in the last place, unlike the exact text comparisons above.
  EXPECT_DOUBLE_EQ(std::stod(parseCsv(ReadWholeFile(out + "/helixes0.csv"))["w"]), 0.5);
}

TEST_F(PictureOptions, ViewFileSetsThePictureAndLaterOptionsOverrideIt) {
  writeFile(path("start.view"), viewText());
  // Changes w as well as the hidden parts, so the tests of option order below can tell from w
  // alone which source won.
  writeFile(path("hidden.view"), viewText({{"hide_helix2", "1"}, {"hide_tip", "1"}, {"w", "0.55"}}));
  ASSERT_EQ(run("render --w 0.707107 --out " + path("plain.bmp")).status, 0);
  Result r = run("render --view " + path("start.view") + " --out " + path("start.bmp"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The start-up state written by hand is the start-up picture.
  EXPECT_EQ(ReadWholeFile(path("start.bmp")), ReadWholeFile(path("plain.bmp")));

  r = run("render --view " + path("hidden.view") + " --out " + path("hidden.bmp"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run("render --w 0.55 --hide helix2,tip --out " + path("hide.bmp")).status, 0);
  EXPECT_EQ(ReadWholeFile(path("hidden.bmp")), ReadWholeFile(path("hide.bmp")));
  // Without this, a view file whose hide lines and w were ignored could still match, if the --hide
  // and --w options were ignored too.
  EXPECT_NE(ReadWholeFile(path("hidden.bmp")), ReadWholeFile(path("plain.bmp")));

  // Options after the view win over it; options before it lose.
  ASSERT_EQ(run("render --view " + path("hidden.view") + " --w 0.707107 --out " + path("after.bmp") +
                " --params-out " + path("after.csv"))
                .status,
            0);
  // These are the 17 significant digits of the double nearest to 0.707107; had the view won, this
  // would be the number for 0.55.
  EXPECT_EQ(parseCsv(ReadWholeFile(path("after.csv")))["w"], "0.70710700000000004");
  ASSERT_EQ(run("render --w 0.707107 --view " + path("hidden.view") + " --out " + path("before.bmp")).status, 0);
  // Here the view comes last, so its 0.55 replaces the 0.707107 given before it.
  EXPECT_EQ(ReadWholeFile(path("before.bmp")), ReadWholeFile(path("hidden.bmp")));

  // The view's own matrix is drawn with, and a turn after it turns it on.
  writeFile(path("turned.view"), viewText({{"view_matrix", "0 1 0 0 0 0 1 0 1 0 0 0 0 0 0 1"}}));
  // The matrix only permutes the axes cyclically, which is a proper rotation, and its entries are
  // whole numbers, so the numbers file can be compared as exact text.
  ASSERT_EQ(run("render --view " + path("turned.view") + " --out " + path("turned.bmp") + " --params-out " +
                path("turned.csv"))
                .status,
            0);
  EXPECT_NE(ReadWholeFile(path("turned.bmp")), ReadWholeFile(path("plain.bmp")));
  const Csv turned = parseCsv(ReadWholeFile(path("turned.csv")));
  std::string matrix;
  for (int i = 0; i < 16; ++i) matrix += turned["view" + std::to_string(i)] + " ";
  EXPECT_EQ(matrix, "0 1 0 0 0 0 1 0 1 0 0 0 0 0 0 1 ");
  // If --turn replaced the view's matrix by one that ignored the turn, or were dropped after
  // --view, the two pictures would be the same.
  ASSERT_EQ(run("render --view " + path("turned.view") + " --turn 0,9 --out " + path("more.bmp")).status, 0);
  EXPECT_NE(ReadWholeFile(path("more.bmp")), ReadWholeFile(path("turned.bmp")));
}

TEST_F(PictureOptions, SeriesPicturesFollowTheViewFile) {
  // Both changes differ from the start-up state, so a series that ignored the view file would not
  // match the single pictures made with it.
  writeFile(path("hidden.view"), viewText({{"hide_line", "1"}, {"view_matrix", "0 1 0 0 0 0 1 0 1 0 0 0 0 0 0 1"}}));
  const std::string out = path("series");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const Result r = run("series --from 0.4 --to 0.8 --count 2 --size 60x90 --jobs 1 --sidecar --view " +
                       path("hidden.view") + " --dir '" + out + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // The view sets everything but w, which is the series' own.
  for (int j = 0; j < 3; j += 2) {
    // Only the first and the last picture are compared, numbers 0 and 2, at the two ends of the
    // range.
    const std::string name = out + "/helixes" + std::to_string(j);
    const std::string w = parseCsv(ReadWholeFile(name + ".csv"))["w"];
    // The w comes from the picture's own sidecar, so render draws from the same double as the
    // series did. It has to stand after --view, or the 0.707107 in the view file would replace it.
    ASSERT_EQ(run("render --view " + path("hidden.view") + " --w " + w + " --size 60x90 --out " + path("one.bmp"))
                  .status,
              0);
    EXPECT_EQ(ReadWholeFile(name + ".bmp"), ReadWholeFile(path("one.bmp"))) << "picture " << j;
  }
}

TEST_F(PictureOptions, RefusedViewFileExitsTwoOnOneLine) {
  // Three ways to be wrong: a value that cannot be read, a proper first line with most keys
  // absent, and a text without that first line.
  const std::vector<std::string> broken = {
      viewText({{"quality", "maybe"}}),
      "torvisk-view 1\nw = 0.5\n",  // keys missing
      "not a view at all\n",
  };
  for (std::size_t i = 0; i < broken.size(); ++i) {
    const std::string file = path("broken" + std::to_string(i) + ".view");
    writeFile(file, broken[i]);
    // Each broken file goes to both commands, which makes six runs. The view is the last argument,
    // so everything before it is in order and the view file is the one thing to complain about.
    for (const std::string& command : {"render --out " + path("x.bmp"), "series --from 0.5 --to 0.6 --count 2 --dir '" + dir_.path() + "'"}) {
      const Result r = run(command + " --view " + file);
      EXPECT_EQ(r.status, 2) << command << " " << i;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      // The message must name the file, so the user can tell which argument is meant.
      EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(run("render --out " + path("x.bmp") + " --view " + path("missing.view")).status, 2);
  // Checked once after all the runs: none of them may write a picture, so one left by any of them
  // under these names is still found here.
  EXPECT_FALSE(exists(path("x.bmp")));
  EXPECT_FALSE(exists(path("helixes0.bmp")));
}

}  // namespace
