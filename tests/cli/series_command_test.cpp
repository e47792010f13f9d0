// torvisk series, run as a user would run it, with small pictures.
#include "read_bmp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_files.h"

using namespace torvisk;

namespace {

using Result = CommandResult;

// Each test gets its own temporary root_ with an empty out folder in it. Comparison files and
// further folders go beside out_ in root_, so they stay out of the exact listings that
// FilesIn(out_) is checked against.
class SeriesCommand : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    ASSERT_EQ(mkdir(out_.c_str(), 0755), 0);
  }

  Result run(const std::string& command, const std::string& args, const std::string& env = {}) {
    return RunTorvisk(command + " " + args, env);
  }
  // The small size comes first on the line, so a test that passes --size itself gives the option
  // twice; the bad-size case relies on the second one being looked at too.
  Result series(const std::string& args) { return run("series", "--size 64x128 " + args); }

  TempFolder root_{"torvisk_series"};
  // Built from root_, so it must stay declared after it: members are initialised in the order of
  // declaration.
  const std::string out_ = root_ / "out";
};

TEST_F(SeriesCommand, TwoStepsWriteThreeNumberedBitmaps) {
  // --count is the number of steps, not of pictures: 2 steps from 0.3 to 1 give pictures 0, 1 and
  // 2.
  const Result r = series("--from 0.3 --to 1 --count 2 --jobs 1 --dir '" + out_ + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"helixes0.bmp", "helixes1.bmp", "helixes2.bmp"}));
  // Not a terminal: one count line a picture.
  EXPECT_NE(r.err.find("3/3\n"), std::string::npos) << r.err;

  std::vector<RgbImage> images(3);
  for (int j = 0; j < 3; ++j) {
    const std::string path = out_ + "/helixes" + std::to_string(j) + ".bmp";
    const std::string bytes = ReadWholeFile(path);
    // Stops the test on a short file, as the reads of bytes 28 and 30 below would otherwise run
    // past its end.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);  // bits a pixel
    EXPECT_EQ(bytes[30], 0);                                // no compression
    std::string error;
    ASSERT_TRUE(ReadBmp(path, &images[j], &error)) << error;
    EXPECT_EQ(images[j].width, 64);
    EXPECT_EQ(images[j].height, 128);
    // White background in the corner, something drawn in the picture.
    EXPECT_EQ(images[j].rgb[0], 255);
    EXPECT_EQ(images[j].rgb[1], 255);
    EXPECT_EQ(images[j].rgb[2], 255);
    // Counts the pixels where at least one channel is not 255. The picture has 64 * 128 = 8192
    // pixels, so more than 200 means that over about 2.4 % of it is drawn.
    int drawn = 0;
    for (std::size_t i = 0; i + 2 < images[j].rgb.size(); i += 3)
      drawn += images[j].rgb[i] != 255 || images[j].rgb[i + 1] != 255 || images[j].rgb[i + 2] != 255;
    EXPECT_GT(drawn, 200) << "picture " << j;
  }
  EXPECT_NE(images[0].rgb, images[2].rgb);
}

TEST_F(SeriesCommand, PicturesAreThoseOfRenderForTheSameW) {
  ASSERT_EQ(series("--from 0.3 --to 1 --count 2 --jobs 2 --dir '" + out_ + "'").status, 0);
  // The middle w from the values as read, the last end moved in from 1.
  const double middle = 0.3 + 1 * (1 - 0.3) / 2;
  char ws[2][40];
  // 17 significant digits bring back the very same double when the text is parsed. With fewer,
  // render could get a slightly different w and the byte comparison below would no longer be a
  // fair one.
  std::snprintf(ws[0], sizeof ws[0], "%.17g", middle);
  std::snprintf(ws[1], sizeof ws[1], "%.17g", 0.999999999);
  const char* names[2] = {"helixes1.bmp", "helixes2.bmp"};
  for (int i = 0; i < 2; ++i) {
    // Both rounds write this one file, so the check of the exit status must come before the
    // comparison: after a failed second run the first round's picture could still be there.
    const std::string single = root_ / "single.bmp";
    // The driver's own leftovers at exit are no concern of this comparison.
    const Result r = run("render", std::string("--size 64x128 --w ") + ws[i] + " --out '" + single + "'",
                         "ASAN_OPTIONS=detect_leaks=0 ");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadWholeFile(single), ReadWholeFile(out_ + "/" + names[i])) << names[i];
  }
}

TEST_F(SeriesCommand, WorkerCountAndSlicesDoNotChangeThePictures) {
  const std::string one = root_ / "one", three = root_ / "three";
  ASSERT_EQ(mkdir(one.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(three.c_str(), 0755), 0);
  // Runs downwards, from 0.9 to 0.2, so a falling w is covered as well. The space at the end
  // separates these options from the ones appended below.
  const std::string common = "--from 0.9 --to 0.2 --count 4 --grid --hide tip ";
  ASSERT_EQ(series(common + "--jobs 1 --dir '" + one + "'").status, 0);
  ASSERT_EQ(series(common + "--jobs 3 --dir '" + three + "'").status, 0);
  ASSERT_EQ(series(common + "--jobs 2 --slice 2/2 --dir '" + out_ + "'").status, 0);

  const std::set<std::string> all{"helixes0.bmp", "helixes1.bmp", "helixes2.bmp", "helixes3.bmp", "helixes4.bmp"};
  EXPECT_EQ(FilesIn(one), all);
  EXPECT_EQ(FilesIn(three), all);
  // Five pictures in two parts: 0..1 and 2..4.
  EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"helixes2.bmp", "helixes3.bmp", "helixes4.bmp"}));
  for (const std::string& name : all) {
    EXPECT_EQ(ReadWholeFile(one + "/" + name), ReadWholeFile(three + "/" + name)) << name;
    // The slice holds three of the five pictures, under their numbers in the whole series, so
    // those are compared by the same name.
    if (FilesIn(out_).count(name)) {
      EXPECT_EQ(ReadWholeFile(one + "/" + name), ReadWholeFile(out_ + "/" + name)) << name;
    }
  }
}

TEST_F(SeriesCommand, PngNamesAndExistingFileReplaced) {
  {
    // The inner block closes the stream, which puts the old text on disk before the command runs.
    std::ofstream old(out_ + "/pic0.png");
    old << "not a picture";
  }
  const Result r = series("--from 0.5 --to 0.6 --count 2 --name pic --format png --dir '" + out_ + "/'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"pic0.png", "pic1.png", "pic2.png"}));
  // These are the eight bytes that open a PNG file, so the old text is gone and --format chose the
  // contents as well as the extension.
  EXPECT_EQ(ReadWholeFile(out_ + "/pic0.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(SeriesCommand, BadArgumentsExitTwoNamingTheArgument) {
  const std::string dir = " --dir '" + out_ + "'";
  // args is the faulty command line and named the option its message must mention. Slices count
  // from 1, so both 0/2 and 3/2 are out of range; in the last case --count is followed directly by
  // --dir and has no value.
  const struct {
    std::string args, named;
  } cases[] = {
      {"--from 0.3 --to 1 --count 2", "--dir"},
      {"--to 1 --count 2" + dir, "--from"},
      {"--from 0.3 --to 1 --count 1" + dir, "--count"},
      {"--from 0.3 --to 1 --count 9001" + dir, "--count"},
      {"--from 0.3 --to 1 --count 2.5" + dir, "--count"},
      {"--from 1.5 --to 1 --count 2" + dir, "--from"},
      {"--from -0.1 --to 1 --count 2" + dir, "--from"},
      {"--from 0.3 --to 1.01 --count 2" + dir, "--to"},
      {"--from 0,3 --to 1 --count 2" + dir, "--from"},
      {"--from 0.3 --to 1 --count 2 --size 0x10" + dir, "--size"},
      {"--from 0.3 --to 1 --count 2 --jobs 0" + dir, "--jobs"},
      {"--from 0.3 --to 1 --count 2 --slice 3/2" + dir, "--slice"},
      {"--from 0.3 --to 1 --count 2 --slice 0/2" + dir, "--slice"},
      {"--from 0.3 --to 1 --count 2 --format gif" + dir, "--format"},
      {"--from 0.3 --to 1 --count 2 --hide tip,arrow" + dir, "--hide"},
      {"--from 0.3 --to 1 --count 2 --grid-density 2" + dir, "--grid-density"},
      {"--from 0.3 --to 1 --count 2 --colour red" + dir, "--colour"},
      {"--from 0.3 --to 1 --count" + dir, "--count"},
  };
  for (const auto& c : cases) {
    const Result r = series(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
    // The first line break must also be the last character, so the message is exactly one line.
    // Empty output would satisfy this too, as npos equals size() - 1 for size 0, but the search
    // for the name above fails then.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.args << ": " << r.err;
  }
  // Two failing range checks: both named, in one line.
  const Result both = series("--from 2 --to 3 --count 2" + dir);
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--from"), std::string::npos);
  EXPECT_NE(both.err.find("--to"), std::string::npos);
  EXPECT_EQ(both.err.find('\n'), both.err.size() - 1) << both.err;
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(SeriesCommand, MissingOrUnusableFolderIsABadArgument) {
  const std::string missing = root_ / "nowhere";
  Result r = series("--from 0.3 --to 1 --count 2 --dir '" + missing + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;

  const std::string file = root_ / "plain";
  // The unnamed stream is destroyed at the end of this statement, so the file is complete before
  // the command sees it.
  std::ofstream(file) << "x";
  r = series("--from 0.3 --to 1 --count 2 --dir '" + file + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
}

TEST_F(SeriesCommand, APictureThatCannotBeWrittenIsFoundBeforeAnyIsDrawn) {
  // A folder in the place of the second picture: it cannot be replaced.
  ASSERT_EQ(mkdir((out_ + "/helixes1.bmp").c_str(), 0755), 0);
  const Result r = series("--from 0.3 --to 1 --count 2 --jobs 1 --dir '" + out_ + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("helixes1.bmp\": it is a folder"), std::string::npos) << r.err;
  // Picture 0 comes before the blocked one, so its absence shows that the names were checked
  // before drawing began.
  EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"helixes1.bmp"}));
}

TEST_F(SeriesCommand, WriteFailureNamesTheFileAndKeepsEarlierPictures) {
  // The second picture's name leads to a full device, written in place:
  // that fails only when it is written.
  ASSERT_EQ(symlink("/dev/full", (out_ + "/helixes1.bmp").c_str()), 0);
  // One worker keeps the order fixed: picture 0 is finished before picture 1 fails. The exact file
  // list at the end depends on that.
  const Result r = series("--from 0.3 --to 1 --count 2 --jobs 1 --dir '" + out_ + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("helixes1.bmp\": No space left on device"), std::string::npos) << r.err;
  // The first picture stays, the series stops, and no temporary file is left.
  EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"helixes0.bmp", "helixes1.bmp"}));
}

}  // namespace
