// The chart as a figure, a series as a video and a series slice from a Slurm
// job array, through the command line as a user runs them.
#include "figure/chart_figure.h"
#include "read_bmp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_files.h"

using namespace torvisk;

namespace {

// The drawing library numbers its SVG surfaces across the process.
std::string WithoutSurfaceId(std::string svg) {
  // Cuts from the start of the group tag up to, but not including, its closing '>', so two
  // drawings that differ only in that number become equal. Only the first such tag is treated, and
  // a text without one comes back unchanged.
  const std::size_t at = svg.find("<g id=\"surface");
  if (at != std::string::npos) svg.erase(at, svg.find('>', at) - at);
  return svg;
}

// Built from a pair of iterators, so the zero bytes inside a PNG are kept instead of ending the
// string.
std::string Text(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  // Moves on by one character after each match, so overlapping matches count too: "aa" is found
  // twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Refusals and failures are one line on standard error, named after the command.
void ExpectOneLine(const CommandResult& r, const std::string& command) {
  EXPECT_EQ(r.err.rfind("torvisk " + command + ": ", 0), 0u) << r.err;
  // One newline in all, together with the check that the last character is one, means a single
  // finished line with nothing after it.
  EXPECT_EQ(CountOf(r.err, "\n"), 1) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
}

class ChartCommand : public testing::Test {
 protected:
  // Stops the test before its body runs if there is no folder, since the paths and the listings
  // below depend on it.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  TempFolder dir_{"torvisk_chart"};
};

// The test draws the same chart itself with DrawChartFigure and compares it with the file the
// command wrote. One ChartFigure is changed step by step along with the options, so the order of
// the steps matters.
TEST_F(ChartCommand, WritesTheFigureTheOptionsAskFor) {
  // The vector figure: the library's own drawing at that size and w, with
  // its four curves and the markers.
  CommandResult r = RunTorvisk({"chart", "--out", dir_ / "c.svg", "--w", "0.4", "--size", "602x450"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ChartFigure figure;
  figure.width = 602;
  figure.height = 450;
  figure.w = 0.4;
  const std::string svg = ReadWholeFile(dir_ / "c.svg");
  // Compared inside EXPECT_TRUE on purpose of size: EXPECT_EQ would print both whole drawings when
  // they differ.
  EXPECT_TRUE(WithoutSurfaceId(svg) == WithoutSurfaceId(Text(DrawChartFigure(figure, FigureFormat::Svg))));
  // The numbers of --size become points in a vector figure, unscaled.
  EXPECT_NE(svg.find("width=\"602pt\" height=\"450pt\""), std::string::npos);
  EXPECT_EQ(CountOf(svg, "<path "), 4) << "four curves";
  // Each curve has its own colour, so one path for each of the four shows that no curve is drawn
  // twice in place of another.
  for (const char* colour : {"rgb(255,0,0)", "rgb(0,255,0)", "rgb(127,0,255)", "rgb(127,51,51)"})
    EXPECT_EQ(CountOf(svg, "<path stroke=\"" + std::string(colour) + "\""), 1) << colour;
  EXPECT_EQ(CountOf(svg, "<circle "), 5);
  // A rope of three strands: its own curves and markers.
  r = RunTorvisk({"chart", "--out", dir_ / "c3.svg", "--w", "0.4", "--size", "602x450", "--strands", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  figure.strandCount = 3;
  const std::string svg3 = ReadWholeFile(dir_ / "c3.svg");
  EXPECT_TRUE(WithoutSurfaceId(svg3) == WithoutSurfaceId(Text(DrawChartFigure(figure, FigureFormat::Svg))));
  // Guards against an option that is accepted but has no effect, on either side of the comparison
  // above.
  EXPECT_FALSE(WithoutSurfaceId(svg3) == WithoutSurfaceId(svg));
  // Back to two strands, because the same figure is used again for the PNG further down, where the
  // command gets no --strands.
  figure.strandCount = 2;
  // Without --w, no markers.
  r = RunTorvisk({"chart", "--out", dir_ / "bare.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bare = ReadWholeFile(dir_ / "bare.svg");
  EXPECT_EQ(CountOf(bare, "<circle "), 0);
  // Without --size the figure is 301 by 300.
  EXPECT_NE(bare.find("width=\"301pt\" height=\"300pt\""), std::string::npos);

  // PDF: its page size and real text.
  r = RunTorvisk({"chart", "--out", dir_ / "c.PDF", "--w", "0.7", "--size", "600x600", "--rope-length", "12",
                  "--grid-density", "30"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The ending is in capitals here, so this also shows that the format is chosen from the file
  // name without regard to case.
  const std::string pdf = ReadWholeFile(dir_ / "c.PDF");
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 600 600 ]"), std::string::npos);
  // A PDF holds this table to map its glyphs back to characters, which is what makes text
  // searchable; letters drawn as mere outlines would have no use for it.
  EXPECT_NE(pdf.find("/ToUnicode"), std::string::npos);

  // PNG at any size, the same bytes as the library draws.
  r = RunTorvisk({"chart", "--out", dir_ / "c.png", "--size", "1000x800", "--w", "0.25"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only size and w are set anew; everything else in the figure must still match the defaults of
  // the command.
  figure.width = 1000;
  figure.height = 800;
  figure.w = 0.25;
  EXPECT_TRUE(ReadWholeFile(dir_ / "c.png") == Text(DrawChartFigure(figure, FigureFormat::Png)));

  // --values prints the markers' values; --dpi gives a PNG its resolution.
  r = RunTorvisk({"chart", "--out", dir_ / "v.png", "--size", "1000x800", "--w", "0.25", "--values", "--dpi", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  figure.showValues = true;
  // The figure still has the size and w of the previous PNG, so any difference from c.png comes
  // from the values and the resolution.
  EXPECT_TRUE(ReadWholeFile(dir_ / "v.png") == Text(DrawChartFigure(figure, FigureFormat::Png, 300)));
  EXPECT_FALSE(ReadWholeFile(dir_ / "v.png") == ReadWholeFile(dir_ / "c.png"));

  // The print palette, a font and its size.
  r = RunTorvisk(
      {"chart", "--out", dir_ / "p.svg", "--palette", "print", "--font", "Nimbus Sans", "--font-size", "8.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A fresh figure, since this command is run without --w and --size and the one above carries
  // both.
  ChartFigure print;
  print.palette = ChartPalette::Print;
  print.font = "Nimbus Sans";
  print.fontSize = 8.5;
  const std::string p = ReadWholeFile(dir_ / "p.svg");
  EXPECT_TRUE(p == Text(DrawChartFigure(print, FigureFormat::Svg)));
  for (const char* colour : {"rgb(221,170,51)", "rgb(187,85,102)", "rgb(0,68,136)", "rgb(0,0,0)"})
    EXPECT_EQ(CountOf(p, "<path stroke=\"" + std::string(colour) + "\""), 1) << colour;
  // The family name contains a blank and so stands in single quotes; sans-serif follows for a
  // viewer that does not have the font.
  EXPECT_NE(p.find("font-family=\"'Nimbus Sans', sans-serif\""), std::string::npos);
  EXPECT_NE(p.find("font-size=\"8.5\" text-anchor=\"middle\">w = H / Lav</text>"), std::string::npos);
  r = RunTorvisk({"chart", "--out", dir_ / "w.svg", "--palette", "window"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Naming the window palette must give the same bytes as naming none, which makes it the default.
  EXPECT_TRUE(ReadWholeFile(dir_ / "w.svg") == ReadWholeFile(dir_ / "bare.svg"));
}

TEST_F(ChartCommand, BadArgumentsExitTwoInOneLineAndWriteNothing) {
  const std::string svg = dir_ / "c.svg";
  // Several rows are wrong only in combination: --values without --w, which leaves no markers to
  // label, and --dpi with an SVG. Others lie just past a limit, such as 17 strands or 100001 dpi,
  // and "/.svg" is an ending without a name.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--w", "0.5"},
      {"--out", dir_ / "c.txt"},
      {"--out", dir_ / ".svg"},
      {"--out", svg, "--w", "0"},
      {"--out", svg, "--w", "1"},
      {"--out", svg, "--w", "0,5"},
      {"--out", svg, "--w"},
      {"--out", svg, "--size", "0x10"},
      {"--out", svg, "--size", "16385x10"},
      {"--out", svg, "--size", "300"},
      {"--out", svg, "--rope-length", "0"},
      {"--out", svg, "--grid-density", "2"},
      {"--out", svg, "--strands", "0"},
      {"--out", svg, "--strands", "17"},
      {"--out", svg, "--turn", "1,1"},
      {"--out", svg, "extra"},
      {"--out", svg, "--values"},
      {"--out", svg, "--w", "0.5", "--dpi", "300"},
      {"--out", dir_ / "c.png", "--dpi", "0"},
      {"--out", dir_ / "c.png", "--dpi", "100001"},
      {"--out", svg, "--palette", "grey"},
      {"--out", svg, "--palette"},
      {"--out", svg, "--font", "No Such Family"},
      {"--out", svg, "--font", ""},
      {"--out", svg, "--font", "DejaVu\nSans"},
      {"--out", svg, "--font", "DejaVu Sans:bold"},
      {"--out", svg, "--font", std::string(300, 'a')},
      {"--out", svg, "--font-size", "0"},
      {"--out", svg, "--font-size", "100.5"},
      {"--out", svg, "--font-size", "big"},
  };
  for (const auto& args : cases) {
    std::string line;
    // This joined line serves only as a label for failures; the command gets the separate
    // arguments.
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> all = {"chart"};
    // Handing over a list keeps the empty font name and the one with a newline as single
    // arguments.
    all.insert(all.end(), args.begin(), args.end());
    const CommandResult r = RunTorvisk(all);
    EXPECT_EQ(r.status, 2);
    ExpectOneLine(r, "chart");
    // Checked inside the loop, so that a file left behind is reported with the arguments that
    // caused it.
    EXPECT_TRUE(FilesIn(dir_.path()).empty());
  }
}

TEST_F(ChartCommand, UnwritableFileIsRefusedBeforeDrawingNamingIt) {
  const std::string file = dir_ / "plain";
  // An ordinary file that the second path below uses as if it were a folder, so opening anything
  // under it must fail.
  ASSERT_EQ(RunCommandLine("touch " + ShellQuoted(file)).status, 0);
  // Two different reasons why a file cannot be created: a folder that does not exist and a parent
  // that is no folder.
  for (const std::string& out : {dir_ / "missing/c.svg", file + "/c.pdf"}) {
    SCOPED_TRACE(out);
    const CommandResult r = RunTorvisk({"chart", "--out", out});
    EXPECT_EQ(r.status, 2);
    ExpectOneLine(r, "chart");
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  }
  // Only the file made by the test itself remains, so the command has not created the absent
  // folder either.
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"plain"}));
}

TEST_F(ChartCommand, HelpAndUsageList) {
  const CommandResult help = RunTorvisk("chart --help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--out", "--w", "--size", "--strands", "--rope-length", "--grid-density", "--values",
                             "--dpi", "--palette", "--font", "--font-size"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const CommandResult usage = RunTorvisk("help");
  // These three check the forms of the arguments as well as the names: the endings accepted for a
  // chart and for a video, and auto as a slice.
  EXPECT_NE(usage.out.find("torvisk chart --out FILE.svg|.pdf|.png"), std::string::npos) << usage.out;
  EXPECT_NE(usage.out.find("--video FILE.mp4|.webm|.gif"), std::string::npos) << usage.out;
  EXPECT_NE(usage.out.find("--slice K/M|auto"), std::string::npos) << usage.out;
}

// Decoded frame n of a video as RGB bytes.
std::string DecodedFrame(const std::string& video, int n) {
  // Frames count from 0. The comma inside eq() is escaped because ffmpeg would otherwise take it
  // as the end of the filter. The result is bare pixels, three bytes each, so 128 by 96 gives
  // 36864 bytes; if ffmpeg fails, the string is empty.
  return RunCommandLine("ffmpeg -v error -i " + ShellQuoted(video) + " -vf 'select=eq(n\\," + std::to_string(n) +
                        ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -")
      .out;
}

std::string Probe(const std::string& video) {
  // With -count_frames ffprobe decodes the stream and counts what it really gets instead of
  // trusting a number in the file's header. The answer is one line of width, height, rate and
  // frames, such as "128,96,10/1,10".
  return RunCommandLine("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 " +
                        ShellQuoted(video))
      .out;
}

double MeanDifference(const std::string& a, const std::vector<unsigned char>& b) {
  // An empty or wrongly sized frame gets a huge difference instead of an error, so the check for a
  // small one fails and nothing is read past the end of the shorter buffer.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  // Both sides are taken as 0 to 255 first. Through a signed char, a byte of 200 would count as
  // -56 and spoil the difference.
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<unsigned char>(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

class SeriesVideoCommand : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  TempFolder dir_{"torvisk_video"};
};

TEST_F(SeriesVideoCommand, TheSeriesAsOneVideoWithTheNumberedPicturesAsFrames) {
  // A count of 9 gives ten pictures, 0 to 9, and so ten frames. The same text starts each command,
  // so pictures and videos show the same series.
  const std::string series = "series --from 0.3 --to 1 --count 9 --size 128x96 --jobs 3 ";
  ASSERT_EQ(mkdir((dir_ / "pictures").c_str(), 0755), 0);
  ASSERT_EQ(RunTorvisk(series + "--dir " + ShellQuoted(dir_ / "pictures")).status, 0);

  const std::string video = dir_ / "rope.mp4";
  const CommandResult r = RunTorvisk(series + "--video " + ShellQuoted(video) + " --fps 10");
  ASSERT_EQ(r.status, 0) << r.err;
  // The progress as for pictures: not a terminal, one count line a frame.
  EXPECT_NE(r.err.find("10/10\n"), std::string::npos) << r.err;
  // Only the finished video stands beside the pictures; no single frames or temporary files may
  // remain.
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"pictures", "rope.mp4"}));
  EXPECT_EQ(Probe(video), "128,96,10/1,10\n");
  // Looks at both ends and holds each frame against its own picture and the one at the opposite
  // end: frame 0 against pictures 0 and 9, frame 9 against 9 and 0. A video in reverse order would
  // fail.
  for (int n : {0, 9}) {
    SCOPED_TRACE(n);
    RgbImage picture, other;
    std::string error;
    ASSERT_TRUE(ReadBmp(dir_ / ("pictures/helixes" + std::to_string(n) + ".bmp"), &picture, &error)) << error;
    ASSERT_TRUE(ReadBmp(dir_ / ("pictures/helixes" + std::to_string(9 - n) + ".bmp"), &other, &error)) << error;
    const std::string frame = DecodedFrame(video, n);
    // Within the codec's 4:2:0 colour loss, and far from the other end's picture.
    EXPECT_LT(MeanDifference(frame, picture.rgb), 5.0);
    // The factor makes the match relative: a frame that is off by 2 from its own picture must be
    // off by more than 6 from the other.
    EXPECT_GT(MeanDifference(frame, other.rgb), 3 * MeanDifference(frame, picture.rgb));
  }

  // Another format, at the default rate.
  const std::string webm = dir_ / "rope.webm";
  ASSERT_EQ(RunTorvisk(series + "--video " + ShellQuoted(webm)).status, 0);
  // Without --fps the rate is 25 frames a second.
  EXPECT_EQ(Probe(webm), "128,96,25/1,10\n");
  const std::string gif = dir_ / "rope.GIF";
  ASSERT_EQ(RunTorvisk(series + "--video " + ShellQuoted(gif) + " --fps 5").status, 0);
  const std::string gifProbe = Probe(gif);
  // For the GIF, size and number of frames are checked, but not the rate. Its ending in capitals
  // must be recognised too.
  EXPECT_EQ(gifProbe.rfind("128,96,", 0), 0u) << gifProbe;
  EXPECT_NE(gifProbe.find(",10\n"), std::string::npos) << gifProbe;
}

TEST_F(SeriesVideoCommand, RefusalsAndFailuresLeaveNoFile) {
  const std::string series = "series --from 0.3 --to 0.6 --count 3 --size 32x32 ";
  const std::string video = ShellQuoted(dir_ / "v.mp4");
  // Status 2 stands for arguments refused at the start, status 1 for a run that fails later; the
  // absent encoder is the only case of the second kind. The rates 0 and 241 are refused as too low
  // and too high.
  const struct {
    std::string args;
    int status;
    const char* why;
  } cases[] = {
      {"--video " + ShellQuoted(dir_ / "v.avi"), 2, "not a video name"},
      {"--video " + video + " --fps 0", 2, "fps too low"},
      {"--video " + video + " --fps 241", 2, "fps too high"},
      {"--video " + video + " --fps 2.5", 2, "fps not whole"},
      {"--dir " + ShellQuoted(dir_.path()) + " --fps 10", 2, "fps without a video"},
      {"--video " + video + " --dir " + ShellQuoted(dir_.path()), 2, "pictures and video at once"},
      {"--video " + video + " --format png", 2, "picture format for a video"},
      {"--video " + video + " --background transparent", 2, "transparent video"},
      {"--video " + video, 1, "no encoder"},
      {"--video " + ShellQuoted(dir_ / "missing/v.mp4"), 2, "no folder"},
      // Every part would write the one file: the last to end would win.
      {"--video " + video + " --slice 2/2", 2, "a slice into one video"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The "no encoder" case runs with a PATH that holds no ffmpeg.
    const std::string env = std::string(c.why) == "no encoder" ? "PATH=/nonexistent " : "";
    // The assignment stands in front of the command, so the changed PATH holds for this one run
    // and the test itself can still find its tools.
    const CommandResult r = RunTorvisk(series + c.args, env);
    EXPECT_EQ(r.status, c.status) << r.err;
    ExpectOneLine(r, "series");
    if (c.status == 1 || std::string(c.why) == "no folder") {
      // One side is made a std::string so that the texts are compared; two plain char pointers
      // would be compared by address.
      EXPECT_NE(r.err.find(c.why == std::string("no encoder") ? "ffmpeg" : "missing/v.mp4"), std::string::npos)
          << r.err;
    }
    // Holds for the failed run as well: a video that could not be encoded leaves no partial file
    // behind.
    EXPECT_TRUE(FilesIn(dir_.path()).empty());
  }
}

class SliceAutoCommand : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    // One folder for the part chosen by auto and one for the same part given outright, so the two
    // runs can be compared file by file.
    for (const char* d : {"auto", "given"}) ASSERT_EQ(mkdir((dir_ / d).c_str(), 0755), 0);
  }
  // No array variable from the surroundings reaches the command.
  static std::string Clean() {
    // The list ends with a blank so that a case's own assignments can follow directly. env removes
    // the named variables first and then sets those, which leaves exactly the variables of the
    // case.
    return "env -u SLURM_ARRAY_TASK_ID -u SLURM_ARRAY_TASK_MIN -u SLURM_ARRAY_TASK_MAX -u SLURM_ARRAY_TASK_COUNT "
           "-u SLURM_ARRAY_TASK_STEP ";
  }
  CommandResult Series(const std::string& folder, const std::string& slice, const std::string& env) {
    // Everything but folder, slice and environment is fixed here, so two calls that mean the same
    // part must write the same names and bytes.
    return RunTorvisk("series --from 0.2 --to 0.8 --count 7 --size 24x24 --format png --jobs 2 --dir " +
                          ShellQuoted(dir_ / folder) + " --slice " + slice,
                      Clean() + env);
  }
  TempFolder dir_{"torvisk_slice"};
};

TEST_F(SliceAutoCommand, TakesThePartFromTheArrayAndSaysSo) {
  // The part is the position of the task in the array, counted from 1. Task 2 of an array from 0
  // to 3 is 2 - 0 + 1 = 3, out of 3 - 0 + 1 = 4, hence "3/4". The second case has a count but no
  // largest number, and the third has all the variables.
  const struct {
    const char* env;
    const char* slice;
  } cases[] = {
      {"SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=3 ", "3/4"},
      {"SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_COUNT=3 ", "1/3"},
      {"SLURM_ARRAY_TASK_ID=8 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=8 SLURM_ARRAY_TASK_COUNT=8 "
       "SLURM_ARRAY_TASK_STEP=1 ",
       "8/8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    // The stars stand outside the quotes so that the shell expands them. Without the clearing,
    // pictures of the previous case would mix into both listings.
    RunCommandLine("rm -f " + ShellQuoted(dir_ / "auto") + "/* " + ShellQuoted(dir_ / "given") + "/*");
    const CommandResult a = Series("auto", "auto", c.env);
    ASSERT_EQ(a.status, 0) << a.err;
    // The choice is reported on standard error, so a job's log shows which part it drew.
    EXPECT_NE(a.err.find("--slice auto: part " + std::string(c.slice) + " (Slurm array task"), std::string::npos)
        << a.err;
    const CommandResult g = Series("given", c.slice, "");
    ASSERT_EQ(g.status, 0) << g.err;
    const auto files = FilesIn(dir_ / "given");
    // Two empty folders would also be equal, so the comparison means something only once there are
    // files.
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(FilesIn(dir_ / "auto"), files);
    for (const std::string& f : files)
      EXPECT_TRUE(ReadWholeFile(dir_ / ("auto/" + f)) == ReadWholeFile(dir_ / ("given/" + f))) << f;
  }
}

TEST_F(SliceAutoCommand, RefusedWithoutAnArray) {
  // The third array would hold the tasks 0, 2, 4 and 6; a step other than 1 is refused even though
  // task 2 belongs to it. In the second, task 5 lies beyond the largest number 3.
  const struct {
    const char* env;
    const char* says;
  } cases[] = {
      {"", "SLURM_ARRAY_TASK_ID is not set"},
      {"SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=3 ", "outside the array"},
      {"SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=6 SLURM_ARRAY_TASK_STEP=2 ", "step"},
      {"SLURM_ARRAY_TASK_ID=x SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=3 ", "not a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const CommandResult r = Series("auto", "auto", c.env);
    EXPECT_EQ(r.status, 2);
    ExpectOneLine(r, "series");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The refusal must come before any picture is drawn, since a wrongly chosen part would look
    // like a finished one.
    EXPECT_TRUE(FilesIn(dir_ / "auto").empty());
  }
}

}  // namespace
