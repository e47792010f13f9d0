// Figures as a paper prints them, through render and series: --fit and
// --look frame the scene at one scale on both axes, --dpi gives the files
// their print size, a PDF page holds the picture at that size, and the
// numbers and view written beside a picture make it again.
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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_files.h"

using namespace torvisk;

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  bool white(int x, int y) const { return at(x, y)[0] == 255 && at(x, y)[1] == 255 && at(x, y)[2] == 255; }
};

Picture ReadPicture(const std::string& path) {
  Picture p;
  int channels = 0;
  if (unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3)) {
    p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 3);
    stbi_image_free(data);
  }
  return p;
}

// The smallest box round the pixels that pass, inclusive; empty (x1 < x0)
// when none does.
struct Extent {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int Width() const { return x1 - x0 + 1; }
  int Height() const { return y1 - y0 + 1; }
};
template <class Pass>
Extent ExtentOf(const Picture& p, Pass pass) {
  Extent e;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (pass(p.at(x, y))) e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x), e.y0 = std::min(e.y0, y), e.y1 = std::max(e.y1, y);
  return e;
}
bool NotWhite(const unsigned char* c) { return !(c[0] == 255 && c[1] == 255 && c[2] == 255); }
// The two strand colours under the light: helix 1 green (0, 128, 0), helix 2
// orange (249, 88, 19), told apart from the box (222, 80, 119: blue above
// green), the handles (61, 148, 173), the cylinder (255, 0, 255) and the
// arrow (255, 0, 0).
bool Strand(const unsigned char* c) {
  const int r = c[0], g = c[1], b = c[2];
  const bool green = g > r + 20 && g > b + 20;
  const bool orange = r > g + 20 && g > b + 10;
  return green || orange;
}

class Framing : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  std::string path(const std::string& name) const { return dir_ / name; }
  // Renders and reads back the PNG.
  Picture Render(const std::string& args, const std::string& name = "p.png") {
    const CommandResult r = RunTorvisk("render --out " + ShellQuoted(path(name)) + " " + args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    return ReadPicture(path(name));
  }
  TempFolder dir_{"torvisk_framing"};
};

// Down the axis of a rope of eight strands wide enough to pass the box
// (w = 0.1, so R is about 12.7) and long enough for whole turns: its outline
// is a circle of diameter 2R + 1, which at 600 by 600 with a margin of 4 %
// of the side (24 pixels) is 552 pixels across both ways, and its edge is
// the strands'.
TEST_F(Framing, EndLookOfAWideRopeIsRoundAndFillsThePicture) {
  const Picture p = Render("--w 0.1 --strands 8 --rope-length 800 --size 600x600 --fit --look end");
  ASSERT_EQ(p.width, 600);
  const Extent all = ExtentOf(p, NotWhite);
  EXPECT_NEAR(all.Width(), 552, 2);
  EXPECT_NEAR(all.Height(), 552, 2);
  EXPECT_NEAR(all.x0, 24, 2);
  EXPECT_NEAR(all.y0, 24, 2);
  const Extent strands = ExtentOf(p, Strand);
  EXPECT_NEAR(strands.Width(), all.Width(), 3);
  EXPECT_NEAR(strands.Height(), all.Height(), 3);
  EXPECT_NEAR(strands.Width(), strands.Height(), 3);
}

// A two-strand rope down its axis, the tip hidden: the 6 by 6 box behind it
// is the outline, square and 552 pixels a side; in front of it the strands'
// ring, 2R + 1 = 2 across for w = 0.8 (R = 0.5), is round: a third of the box.
TEST_F(Framing, EndLookShowsTheBoxSquareAndTheRopeRound) {
  const Picture p = Render("--w 0.8 --size 600x600 --fit --look end --hide tip");
  const Extent all = ExtentOf(p, NotWhite);
  EXPECT_NEAR(all.Width(), 552, 2);
  EXPECT_NEAR(all.Height(), 552, 2);
  const Extent strands = ExtentOf(p, Strand);
  EXPECT_NEAR(strands.Width(), 552 / 3.0, 3);
  EXPECT_NEAR(strands.Height(), 552 / 3.0, 3);
  EXPECT_NEAR(0.5 * (strands.x0 + strands.x1), 299.5, 2);
  EXPECT_NEAR(0.5 * (strands.y0 + strands.y1), 299.5, 2);
}

// Across the axis at w = 0.8, the tip hidden: the scene runs from the box's
// far side (2 below the start) to the tubes' ends. A strand of length 20
// rises w 20 = 16 over its 257 samples; its tube closes at the
// second-to-last, 16 * 255 / 256 = 15.9375 along, in a ring square to the
// strand, whose slope against the axis has a cosine of w, so the ring reaches
// 0.5 sqrt(1 - w^2) = 0.3 further: 18.2375 in all, filling 552 pixels of 600
// (a margin of 4 % of the shorter side each way), 30.27 pixels to a tube
// diameter on both axes. So the box, 1 thick and 6 high, shows 30.3 by 182
// pixels, and the rope, 2R + 1 = 2 high (R = 0.5), 60.5 pixels.
TEST_F(Framing, SideLookHasOneScaleOnBothAxes) {
  for (const char* size : {"600x600", "600x300"}) {
    SCOPED_TRACE(size);
    const Picture p = Render(std::string("--w 0.8 --fit --look side --hide tip --size ") + size);
    // The margin is 4 % of the shorter side: 24 or 12 pixels.
    const double across = std::string(size) == "600x600" ? 552 : 576;
    const double unit = across / 18.2375;
    const Extent all = ExtentOf(p, NotWhite);
    EXPECT_NEAR(all.Width(), across, 2);
    EXPECT_NEAR(all.Height(), 6 * unit, 2);
    EXPECT_NEAR(0.5 * (all.y0 + all.y1), 0.5 * (p.height - 1), 1.5);
    // The box: the columns at the left whose outline is far taller than the rope.
    int boxColumns = 0, boxTop = p.height, boxBottom = -1;
    for (int x = all.x0; x <= all.x1; ++x) {
      int top = p.height, bottom = -1;
      for (int y = 0; y < p.height; ++y)
        if (!p.white(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
      if (bottom - top + 1 < 4 * unit) break;
      ++boxColumns;
      boxTop = std::min(boxTop, top), boxBottom = std::max(boxBottom, bottom);
    }
    EXPECT_NEAR(boxColumns, unit, 2);
    EXPECT_NEAR(boxBottom - boxTop + 1, 6 * unit, 2);
    // The rope over its middle: two diameters high.
    Extent rope;
    for (int x = all.x0 + static_cast<int>(4 * unit); x < all.x1 - static_cast<int>(4 * unit); ++x)
      for (int y = 0; y < p.height; ++y)
        if (!p.white(x, y)) rope.y0 = std::min(rope.y0, y), rope.y1 = std::max(rope.y1, y);
    EXPECT_NEAR(rope.Height(), 2 * unit, 2);
  }
}

// Every look at any size: the scene is centred with the margin on the side
// that limits it, and nothing touches the picture's edges.
TEST_F(Framing, EveryLookCentredWithTheMarginAtAnySize) {
  struct Case {
    const char* look;
    int width, height;
  };
  for (const Case& c : {Case{"start", 249, 481}, Case{"side", 800, 200}, Case{"oblique", 400, 400},
                        Case{"end", 300, 700}, Case{"start", 1200, 300}}) {
    SCOPED_TRACE(std::string(c.look) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const Picture p = Render("--w 0.5 --fit --look " + std::string(c.look) + " --size " + std::to_string(c.width) +
                             "x" + std::to_string(c.height));
    ASSERT_EQ(p.width, c.width);
    const Extent e = ExtentOf(p, NotWhite);
    const double margin = 0.04 * std::min(c.width, c.height);
    const double freeX = e.x0, freeY = e.y0;
    EXPECT_NEAR(e.x0, c.width - 1 - e.x1, 2);
    EXPECT_NEAR(e.y0, c.height - 1 - e.y1, 2);
    EXPECT_TRUE(std::abs(freeX - margin) < 2 || std::abs(freeY - margin) < 2) << freeX << " " << freeY;
    EXPECT_GE(freeX, margin - 2);
    EXPECT_GE(freeY, margin - 2);
  }
}

std::uint32_t Big32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<unsigned char>(b[at + 1]) << 16 | static_cast<unsigned char>(b[at + 2]) << 8 |
         static_cast<unsigned char>(b[at + 3]);
}
std::uint32_t Little32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::string Squeezed(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

// 600 dpi is 600 / 0.0254 = 23622 pixels a metre; 72 dpi, a BMP's own, 2835.
TEST_F(Framing, DpiIsTheFilesResolutionAndThePdfPagesPrintSize) {
  for (const char* dpi : {"", " --dpi 600"}) {
    SCOPED_TRACE(dpi);
    const bool given = *dpi != '\0';
    ASSERT_EQ(RunTorvisk(std::string("render --w 0.5 --out ") + path("p.png") + dpi).status, 0);
    ASSERT_EQ(RunTorvisk(std::string("render --w 0.5 --out ") + path("p.bmp") + dpi).status, 0);
    const std::string png = ReadWholeFile(path("p.png")), bmp = ReadWholeFile(path("p.bmp"));
    const std::size_t phys = png.find("pHYs");
    if (!given) {
      EXPECT_EQ(phys, std::string::npos);
      EXPECT_EQ(Little32(bmp, 38), 2835u);
      EXPECT_EQ(Little32(bmp, 42), 2835u);
      continue;
    }
    ASSERT_EQ(phys, 37u);  // right after the header chunk
    EXPECT_EQ(Big32(png, phys + 4), 23622u);
    EXPECT_EQ(Big32(png, phys + 8), 23622u);
    EXPECT_EQ(png[phys + 12], 1);  // metres
    EXPECT_EQ(Little32(bmp, 38), 23622u);
    EXPECT_EQ(Little32(bmp, 42), 23622u);
    // ImageMagick reads them back as 600 pixels an inch.
    EXPECT_NE(RunCommandLine("identify -units PixelsPerInch -format '%x %y' " + path("p.png")).out.find("600"),
              std::string::npos);
  }
  // The PDF page of a 2100 by 1400 picture at 600 dpi is 3.5 by 2.333 inches,
  // 252 by 168 points; without --dpi a pixel is a point.
  ASSERT_EQ(RunTorvisk("render --w 0.5 --size 2100x1400 --fit --look side --out " + path("p.pdf") + " --dpi 600")
                .status,
            0);
  EXPECT_NE(Squeezed(RunCommandLine("pdfinfo " + path("p.pdf")).out).find("Page size: 252 x 168 pts"),
            std::string::npos);
  ASSERT_EQ(RunTorvisk("render --w 0.5 --size 300x200 --out " + path("q.PDF")).status, 0);
  EXPECT_NE(Squeezed(RunCommandLine("pdfinfo " + path("q.PDF")).out).find("Page size: 300 x 200 pts"),
            std::string::npos);
  // The page holds the picture itself, at that resolution and uncompromised:
  // taken out again it is the PNG of the same request, byte for byte.
  const std::string images = Squeezed(RunCommandLine("pdfimages -list " + path("p.pdf")).out);
  EXPECT_NE(images.find("image 2100 1400 rgb 3 8 image no"), std::string::npos) << images;
  EXPECT_NE(images.find(" 600 600 "), std::string::npos) << images;
  ASSERT_EQ(RunTorvisk("render --w 0.5 --size 300x200 --out " + path("q.png")).status, 0);
  ASSERT_EQ(RunCommandLine("pdfimages -png " + path("q.PDF") + " " + path("back")).status, 0);
  const Picture back = ReadPicture(path("back-000.png")), png = ReadPicture(path("q.png"));
  ASSERT_EQ(back.width, 300);
  ASSERT_EQ(back.height, 200);
  EXPECT_TRUE(back.rgb == png.rgb);
  // A transparent background is the page's: the picture comes with its mask.
  ASSERT_EQ(RunTorvisk("render --w 0.5 --size 300x200 --background transparent --out " + path("t.pdf")).status, 0);
  EXPECT_NE(RunCommandLine("pdfimages -list " + path("t.pdf")).out.find("smask"), std::string::npos);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  return out;
}

// The numbers and the view beside a framed picture say how it was made, and
// the view makes it again: the same picture at its size, fitted again at
// another.
TEST_F(Framing, NumbersAndViewRecordTheFramingAndMakeThePictureAgain) {
  ASSERT_EQ(RunTorvisk("render --w 0.6 --size 500x300 --fit --look side --out " + path("a.png") + " --params-out " +
                       path("a.csv") + " --view-out " + path("a.view"))
                .status,
            0);
  std::stringstream csv(ReadWholeFile(path("a.csv")));
  std::string head, row;
  std::getline(csv, head);
  std::getline(csv, row);
  const std::vector<std::string> h = Fields(head), r = Fields(row);
  ASSERT_EQ(h.size(), r.size());
  ASSERT_GE(h.size(), 2u);
  EXPECT_EQ(h[h.size() - 2], "look");
  EXPECT_EQ(h.back(), "fit");
  EXPECT_EQ(r[r.size() - 2], "side");
  EXPECT_EQ(r.back(), "1");
  // The side look's turn, by hand: the picture's x along the axis (model z),
  // its y model y, the line of sight model x.
  const double side[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(std::stod(r[11 + 4 * i + j]), side[3 * i + j]) << i << "," << j;
  // The world rectangle has the picture's shape: one scale on both axes.
  const double xmin = std::stod(r[27]), ymin = std::stod(r[28]), xmax = std::stod(r[29]), ymax = std::stod(r[30]);
  EXPECT_NEAR((xmax - xmin) / (ymax - ymin), 500.0 / 300.0, 1e-12);
  const std::string view = ReadWholeFile(path("a.view"));
  EXPECT_NE(view.find("\nlook = side\n"), std::string::npos) << view;
  EXPECT_NE(view.find("\nfit = 1\n"), std::string::npos) << view;

  ASSERT_EQ(RunTorvisk("render --view " + path("a.view") + " --size 500x300 --out " + path("b.png")).status, 0);
  EXPECT_TRUE(ReadWholeFile(path("b.png")) == ReadWholeFile(path("a.png")));
  ASSERT_EQ(RunTorvisk("render --view " + path("a.view") + " --size 300x400 --out " + path("c.png")).status, 0);
  ASSERT_EQ(RunTorvisk("render --w 0.6 --fit --look side --size 300x400 --out " + path("d.png")).status, 0);
  EXPECT_TRUE(ReadWholeFile(path("c.png")) == ReadWholeFile(path("d.png")));
  // A turn after a look leaves the look behind, and the record with it.
  ASSERT_EQ(RunTorvisk("render --w 0.6 --look side --turn 5,0 --out " + path("e.png") + " --params-out " +
                       path("e.csv"))
                .status,
            0);
  EXPECT_EQ(ReadWholeFile(path("e.csv")).find("look"), std::string::npos);
  // Unframed pictures keep the columns they always had.
  ASSERT_EQ(RunTorvisk("render --w 0.6 --out " + path("f.png") + " --params-out " + path("f.csv")).status, 0);
  EXPECT_EQ(ReadWholeFile(path("f.csv")).find("look"), std::string::npos);
}

// A series fits each of its pictures as render fits that w, and writes their
// resolution; a video takes no resolution.
TEST_F(Framing, SeriesFitsEachPictureAsRenderDoes) {
  const CommandResult s = RunTorvisk("series --from 0.3 --to 0.9 --count 2 --dir " + dir_.path() +
                                     " --format png --size 320x240 --fit --look oblique --dpi 300 --jobs 2");
  ASSERT_EQ(s.status, 0) << s.err;
  for (const char* w : {"0.3", "0.9"}) {
    ASSERT_EQ(RunTorvisk(std::string("render --w ") + w + " --size 320x240 --fit --look oblique --dpi 300 --out " +
                         path(std::string("r") + w + ".png"))
                  .status,
              0);
  }
  EXPECT_TRUE(ReadWholeFile(path("helixes0.png")) == ReadWholeFile(path("r0.3.png")));
  EXPECT_TRUE(ReadWholeFile(path("helixes2.png")) == ReadWholeFile(path("r0.9.png")));
  EXPECT_FALSE(ReadWholeFile(path("helixes0.png")) == ReadWholeFile(path("helixes2.png")));
  const CommandResult v = RunTorvisk("series --from 0.3 --to 0.9 --count 2 --video " + path("v.mp4") + " --dpi 300");
  EXPECT_EQ(v.status, 2);
  EXPECT_NE(v.err.find("--dpi"), std::string::npos) << v.err;
}

TEST_F(Framing, APdfPageEndsAtTwoHundredInches) {
  // 14400 points: 8192 pixels take at least 41 dots per inch (8192 / 41 * 72
  // = 14386 points, and 100 pixels 175.61; at 40, 14746).
  const struct {
    std::string args;
    bool written;
    const char* says;
  } cases[] = {
      {"render --w 0.5 --size 8192x100 --dpi 1 --out " + path("a.pdf"), false, "give --dpi 41 or more"},
      {"render --w 0.5 --size 100x8192 --dpi 40 --out " + path("b.pdf"), false, "give --dpi 41 or more"},
      {"render --w 0.5 --size 8192x100 --dpi 41 --out " + path("c.pdf"), true, "Page size: 14386 x 175.61 pts"},
      {"chart --size 14401x300 --out " + path("d.pdf"), false, "14400"},
      {"chart --size 14400x300 --out " + path("e.pdf"), true, "Page size: 14400 x 300 pts"},
      {"chart --size 16384x300 --out " + path("f.svg"), true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandResult r = RunTorvisk(c.args);
    const std::string file = c.args.substr(c.args.rfind(' ') + 1);
    if (!c.written) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(ReadWholeFile(file), "");
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.says) {
      EXPECT_NE(Squeezed(RunCommandLine("pdfinfo " + file).out).find(c.says), std::string::npos);
    }
  }
}

TEST_F(Framing, BadLooksAndResolutionsAreRefusedOnOneLine) {
  for (const char* args : {"--look top", "--look", "--dpi 0", "--dpi 100001", "--dpi 300.5", "--fit 1"}) {
    SCOPED_TRACE(args);
    const CommandResult r = RunTorvisk(std::string("render --w 0.5 --out ") + path("x.png") + " " + args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("torvisk render: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

}  // namespace
