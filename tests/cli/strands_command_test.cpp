// --strands on the commands, run as a user runs them: ropes of 3 to 8
// strands in the numbers, the pictures, the numbers files, view files, the
// series and the meshes, and the two-strand output of every command as it
// was without the option.
#include "read_bmp.h"

#include <gtest/gtest.h>

#include "model/strands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "test_files.h"

using namespace torvisk;

namespace {

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> v;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) v.push_back(f);
  if (!line.empty() && line.back() == ',') v.emplace_back();
  return v;
}

// The least distance between the centre lines of a rope of n strands of
// radius R and pitch H, found here on its own: strand k lies 2 pi k / n round
// from strand 0, and the squared distance between their points at angles t
// and t + u is 2 R^2 (1 - cos(u + 2 pi k / n)) + (H u / 2 pi)^2, whatever t.
// For k = 0 that is the distance to the strand's own next turn (u near a
// whole turn). A coarse scan finds each well, a golden-section search its
// bottom.
double LeastDistance(int n, double R, double H) {
  const double pi = std::acos(-1.0), c = H / (2 * pi);
  double least = 1e300;
  for (int k = 0; k < n; ++k) {
    const double phi = 2 * pi * k / n;
    const auto f = [&](double u) { return 2 * R * R * (1 - std::cos(u + phi)) + c * c * u * u; };
    // Beyond two turns the pitch term alone is larger than at u = -phi.
    const int steps = 20000;
    const double lo = -4 * pi, hi = 4 * pi, h = (hi - lo) / steps;
    for (int i = 1; i < steps; ++i) {
      const double u = lo + i * h;
      if (k == 0 && std::abs(u) < pi) continue;  // the point itself
      if (!(f(u) <= f(u - h) && f(u) <= f(u + h))) continue;
      double a = u - h, b = u + h;
      const double g = (std::sqrt(5.0) - 1) / 2;
      for (int it = 0; it < 200; ++it) {
        const double x1 = b - g * (b - a), x2 = a + g * (b - a);
        (f(x1) < f(x2) ? b : a) = f(x1) < f(x2) ? x2 : x1;
      }
      least = std::min(least, f(0.5 * (a + b)));
    }
  }
  return std::sqrt(least);
}

// A printed row of params is a rope whose tubes of diameter 1 just touch,
// with w = H / Lav, Lav the length of a turn, K the helix's curvature.
void ExpectTouchingRope(int n, double w, const std::vector<std::string>& f) {
  ASSERT_GE(f.size(), 6u);
  const double pi = std::acos(-1.0);
  const double R = std::stod(f[1]), H = std::stod(f[3]), Lav = std::stod(f[4]), K = std::stod(f[5]);
  EXPECT_EQ(std::stod(f[0]), w);
  EXPECT_EQ(std::stod(f[2]), -R);
  EXPECT_NEAR(LeastDistance(n, R, H), 1.0, 1e-12) << "R " << f[1] << " H " << f[3];
  EXPECT_NEAR(Lav, std::sqrt(4 * pi * pi * R * R + H * H), 1e-13 * Lav);
  EXPECT_NEAR(H / Lav, w, 1e-15);
  EXPECT_NEAR(K, R / (R * R + H * H / (4 * pi * pi)), 1e-14 * K);
}

class StrandsCommand : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  std::string path(const std::string& name) const { return dir_ / name; }
  TempFolder dir_{"torvisk_strands_command"};
};

// The rope's own numbers, to the last digit; two strands as without the
// option, with the column added.
TEST_F(StrandsCommand, ParamsPrintsTheRopesNumbers) {
  for (int n = 3; n <= kMaxStrandCount; ++n) {
    SCOPED_TRACE(n);
    const CommandResult r = RunTorvisk("params --strands " + std::to_string(n) + " 0.5 0.05 0.95");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], "w,R1,R2,H,Lav,K,points,strands");
    const double ws[] = {0.5, 0.05, 0.95};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(ws[i]);
      const auto f = fields(l[i + 1]);
      ASSERT_EQ(f.size(), 8u) << l[i + 1];
      ExpectTouchingRope(n, ws[i], f);
      EXPECT_EQ(f[7], std::to_string(n));
    }
  }
  const CommandResult plain = RunTorvisk("params --check 0.3 0.6");
  const CommandResult two = RunTorvisk("params --check --strands 2 0.3 0.6");
  ASSERT_EQ(two.status, 0) << two.err;
  const auto a = lines(plain.out), b = lines(two.out);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], "w,R1,R2,H,Lav,K,points,strands,contact_distance,self_distance,bend_radius,bend_margin");
  for (int i = 1; i < 3; ++i) {
    const auto fa = fields(a[i]), fb = fields(b[i]);
    ASSERT_EQ(fa.size(), 10u);
    ASSERT_EQ(fb.size(), 12u);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(fa[k], fb[k]) << k;
    EXPECT_EQ(fb[7], "2");
    EXPECT_EQ(fa[7], fb[8]);  // the contact distance
    EXPECT_EQ(fa[8] + "," + fa[9], fb[10] + "," + fb[11]);
  }
}

// What --check measures: the tubes of different strands just touch (the
// chords cut a little inside) and no strand comes nearer its own turns.
TEST_F(StrandsCommand, CheckMeasuresEveryPairAndTheSelfDistance) {
  for (int n : {3, 5, 8}) {
    SCOPED_TRACE(n);
    const CommandResult r = RunTorvisk("params --check --grid-density 100 --rope-length 600 --strands " +
                                       std::to_string(n) + " 0.2 0.5 0.9");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), 4u);
    for (int i = 1; i < 4; ++i) {
      const auto f = fields(l[i]);
      ASSERT_EQ(f.size(), 12u) << l[i];
      const double contact = std::stod(f[8]);
      EXPECT_LE(contact, 1.0 + 1e-12) << l[i];
      EXPECT_GT(contact, 0.9999) << l[i];
      ASSERT_FALSE(f[9].empty()) << l[i];
      EXPECT_GE(std::stod(f[9]), 1.0) << l[i];
    }
  }
  // Strands shorter than their next turn (5/4 of a turn): nothing to
  // measure, an empty cell.
  const CommandResult r = RunTorvisk("params --check --rope-length 3 --strands 3 0.9");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto f = fields(lines(r.out)[1]);
  ASSERT_EQ(f.size(), 12u);
  EXPECT_EQ(f[9], "");
}

// The self distance is the distance to the strand's next turn, and it
// converges with the density like the contact distance does. Two strands at
// w = 0.5 (c^2 = 1/3) come nearest their next turn at its near end, three
// quarters of a turn on: R sqrt(4 sin^2(3 pi / 4) + (3 pi / 2)^2 / 3) =
// R sqrt(2 + 3 pi^2 / 4), 1.9669 (half a turn on, across the axis, would be
// 1.7319).
TEST_F(StrandsCommand, SelfDistanceIsTheNextTurnAndConverges) {
  double last = 1;
  for (int density : {10, 40, 160}) {
    SCOPED_TRACE(density);
    const CommandResult r =
        RunTorvisk("params --check --strands 2 --grid-density " + std::to_string(density) + " 0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto f = fields(lines(r.out)[1]);
    ASSERT_EQ(f.size(), 12u);
    const double exact = std::stod(f[1]) * std::sqrt(2 + 0.75 * M_PI * M_PI);
    const double self = std::stod(f[9]), contact = std::stod(f[8]);
    EXPECT_NEAR(exact, 1.96690, 1e-5);
    EXPECT_LE(self, exact + 1e-12);
    EXPECT_LT(exact - self, last / 8);
    last = exact - self;
    // The contact distance closes in on 1 just as fast.
    EXPECT_GT(contact, 1 - 1.0 / (density * density)) << contact;
  }
}

TEST_F(StrandsCommand, OutOfRangeCountsAreRefusedOnOneLine) {
  const std::string mesh = " --out '" + path("m.stl") + "'";
  const std::string pic = " --out '" + path("p.bmp") + "'";
  const struct {
    std::string args, says;
  } cases[] = {
      {"params --strands 0 0.5", "--strands '0' is not a whole number from 1 to 16"},
      {"params --strands 17 0.5", "--strands '17'"},
      {"params --strands 3.0 0.5", "--strands '3.0'"},
      {"params 0.5 --strands", "--strands needs a value"},
      {"render --w 0.5 --strands 0" + pic, "--strands '0'"},
      {"series --from 0.3 --to 0.4 --count 2 --strands 17 --dir '" + dir_.path() + "'", "--strands '17'"},
      {"mesh --w 0.5 --strands -3" + mesh, "--strands '-3'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandResult r = RunTorvisk(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(FilesIn(dir_.path()), std::set<std::string>{});
}

// The default colours: "helix 1" is green (0, 128, 0), "helix 2" orange (249, 88, 19).
struct StrandHues {
  long green = 0, orange = 0;
};
StrandHues hues(const RgbImage& img) {
  StrandHues h;
  for (std::size_t i = 0; i + 2 < img.rgb.size(); i += 3) {
    const int r = img.rgb[i], g = img.rgb[i + 1], b = img.rgb[i + 2];
    if (g > 40 && r < g / 3 && b < g / 3) ++h.green;
    if (r > 80 && g > r / 5 && g < 0.6 * r && b < r / 4) ++h.orange;
  }
  return h;
}

TEST_F(StrandsCommand, RenderDrawsTheRopeAndTwoStaysAsItWas) {
  std::string err;
  ASSERT_EQ(RunTorvisk("render --w 0.5 --out " + path("plain.bmp")).status, 0);
  ASSERT_EQ(RunTorvisk("render --w 0.5 --strands 2 --out " + path("two.bmp")).status, 0);
  EXPECT_EQ(ReadWholeFile(path("plain.bmp")), ReadWholeFile(path("two.bmp")));
  const CommandResult r = RunTorvisk("render --strands 3 --w 0.5 --out " + path("three.bmp") + " --params-out " +
                                     path("three.csv"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadWholeFile(path("three.bmp")), ReadWholeFile(path("two.bmp")));
  RgbImage two, three;
  ASSERT_TRUE(ReadBmp(path("two.bmp"), &two, &err)) << err;
  ASSERT_TRUE(ReadBmp(path("three.bmp"), &three, &err)) << err;
  const StrandHues h2 = hues(two), h3 = hues(three);
  EXPECT_GT(h3.green, 1000);
  EXPECT_GT(h3.orange, 1000);
  // Two of the three strands are green: green now outweighs orange clearly.
  EXPECT_GT(h3.green, 1.3 * h3.orange);
  EXPECT_LT(h2.green, 1.3 * h2.orange);

  // The numbers beside it: those of params for the rope, and the strands last.
  const auto csv = lines(ReadWholeFile(path("three.csv")));
  ASSERT_EQ(csv.size(), 2u);
  const auto header = fields(csv[0]), row = fields(csv[1]);
  ASSERT_EQ(header.size(), row.size());
  EXPECT_EQ(header.back(), "strands");
  EXPECT_EQ(row.back(), "3");
  const auto params = fields(lines(RunTorvisk("params --strands 3 0.5").out)[1]);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(row[k], params[k]) << header[k];
  ASSERT_EQ(RunTorvisk("render --w 0.5 --out " + path("x.bmp") + " --params-out " + path("x.csv")).status, 0);
  EXPECT_EQ(fields(lines(ReadWholeFile(path("x.csv")))[0]).back(), "ymax");
}

// A view file's strand count draws as --strands does; a later option wins.
TEST_F(StrandsCommand, ViewFilesAndSeriesCarryTheCount) {
  const std::string view =
      "torvisk-view 1\nw = 0.45\nstrands = 4\nrope_length = 40\ngrid_density = 40\n"
      "view_matrix = 0 0 1 0 1 0 0 0 0 -1 0 0 0 0 0 1\nworld = -3 -24 3 9\ncolor.box = 222 80 119\n"
      "color.helix1 = 0 128 0\ncolor.helix2 = 249 88 19\ncolor.handle = 61 148 173\ncolor.cylinder = 255 0 255\n"
      "color.arrow = 255 0 0\nview_grid = 0\nquality = 0\nhide_helix2 = 0\nhide_tip = 0\nhide_line = 0\n";
  std::ofstream(path("four.view")) << view;
  ASSERT_EQ(RunTorvisk("render --view " + path("four.view") + " --out " + path("v.bmp")).status, 0);
  ASSERT_EQ(RunTorvisk("render --w 0.45 --strands 4 --out " + path("s.bmp")).status, 0);
  EXPECT_EQ(ReadWholeFile(path("v.bmp")), ReadWholeFile(path("s.bmp")));
  ASSERT_EQ(RunTorvisk("render --view " + path("four.view") + " --strands 2 --out " + path("v2.bmp")).status, 0);
  ASSERT_EQ(RunTorvisk("render --w 0.45 --out " + path("p2.bmp")).status, 0);
  EXPECT_EQ(ReadWholeFile(path("v2.bmp")), ReadWholeFile(path("p2.bmp")));

  const std::string out = path("series");
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  const CommandResult r =
      RunTorvisk("series --strands 5 --from 0.4 --to 0.5 --count 2 --size 60x90 --sidecar --dir '" + out + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  for (int j = 0; j < 3; ++j) {
    const auto csv = lines(ReadWholeFile(out + "/helixes" + std::to_string(j) + ".csv"));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(fields(csv[1]).back(), "5");
    const double w = std::stod(fields(csv[1])[0]);
    EXPECT_EQ(w, 0.4 + j * (0.5 - 0.4) / 2);
    ExpectTouchingRope(5, w, fields(csv[1]));
  }
  ASSERT_EQ(RunTorvisk("render --strands 5 --w 0.5 --size 60x90 --out " + path("s5.bmp")).status, 0);
  EXPECT_EQ(ReadWholeFile(out + "/helixes2.bmp"), ReadWholeFile(path("s5.bmp")));
}

// n closed tubes sharing the rope length: the volume is that of two.
TEST_F(StrandsCommand, MeshOfThreeStrandsIsClosed) {
  const CommandResult two = RunTorvisk("mesh --w 0.5 --grid-density 24 --out " + path("two.stl"));
  const CommandResult three = RunTorvisk("mesh --w 0.5 --grid-density 24 --strands 3 --out " + path("three.stl"));
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(three.out.rfind("closed: every edge", 0), 0u) << three.out;
  double v2 = 0, v3 = 0;
  ASSERT_EQ(std::sscanf(two.out.substr(two.out.find("volume:")).c_str(), "volume: %lf", &v2), 1);
  ASSERT_EQ(std::sscanf(three.out.substr(three.out.find("volume:")).c_str(), "volume: %lf", &v3), 1);
  EXPECT_NEAR(v3, v2, 0.01 * v2);
  EXPECT_GT(ReadWholeFile(path("three.stl")).size(), 84u);
}

}  // namespace
