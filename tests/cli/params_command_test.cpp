// torvisk params, run as a user would run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

CommandResult run(const std::string& args) { return RunTorvisk("params " + args); }

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

TEST(ParamsCommand, PrintsOneRowPerW) {
  const CommandResult r = run("0.3 0.5 0.707107 0.9");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "w,R1,R2,H,Lav,K,points");
  EXPECT_EQ(l[3].rfind("0.70710700000000004,0.5,-0.5,3.14159459791", 0), 0u) << l[3];
  EXPECT_EQ(l[3].substr(l[3].rfind(',') + 1), "257");
  // 17 significant digits round-trip exactly.
  double w, r1, r2, h, lav, k;
  int points;
  ASSERT_EQ(std::sscanf(l[1].c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%d", &w, &r1, &r2, &h, &lav, &k, &points), 7);
  EXPECT_EQ(w, 0.3);
  EXPECT_EQ(r2, -r1);
  EXPECT_NEAR(lav, 6.99071, 1e-5);
}

TEST(ParamsCommand, OptionsChangeThePointCount) {
  const CommandResult r = run("--grid-density 10 --rope-length 40 0.5");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out)[1].substr(lines(r.out)[1].rfind(',') + 1), "65");
}

TEST(ParamsCommand, CheckAddsTheContactDiagnostic) {
  const CommandResult r = run("--check 0.6");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto l = lines(r.out);
  EXPECT_EQ(l[0], "w,R1,R2,H,Lav,K,points,contact_distance,bend_radius,bend_margin");
  double v[9];
  int points;
  ASSERT_EQ(std::sscanf(l[1].c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%d,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &points, &v[6], &v[7], &v[8]),
            10);
  EXPECT_NEAR(v[6], 1.0, 1e-3);
  // The bend radius of a helix of radius R and pitch H is R + h^2 / R with
  // h = H / (2 pi), whatever K says; the margin is what it leaves beyond the
  // tube's radius of 1/2.
  const double R = v[1], h = v[3] / (2 * 3.141592653589793);
  EXPECT_NEAR(v[7], R + h * h / R, 1e-12);
  EXPECT_NEAR(v[8], R + h * h / R - 0.5, 1e-12);
  EXPECT_GT(v[8], 0.0) << "the tubes do not fold into themselves";
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> v;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) v.push_back(f);
  if (!line.empty() && line.back() == ',') v.emplace_back();
  return v;
}

// --derived puts seven columns last and leaves every other one as it was;
// the twist and writhe per turn are w and 1 - w.
// Steep two strands in round numbers: R = 1/2, h = w / (2 sqrt(1 - w^2)), so
// at w = 0.8 the torsion is (2/3) / (1/4 + 4/9) = 24/25, the packing
// 2 / (4 w) = 5/8 and the pitch 4 pi / 3.
TEST(ParamsCommand, DerivedAddsItsColumnsLast) {
  const CommandResult plain = run("--check --strands 3 0.3 0.8");
  const CommandResult derived = run("--derived --check --strands 3 0.3 0.8");
  ASSERT_EQ(derived.status, 0) << derived.err;
  const auto a = lines(plain.out), b = lines(derived.out);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], a[0] + ",pitch_angle_deg,torsion,packing,rope_diameter,turns_per_length,twist_per_turn,writhe_per_turn");
  for (int i = 1; i < 3; ++i) EXPECT_EQ(b[i].rfind(a[i] + ",", 0), 0u) << b[i];

  const CommandResult steep = run("--derived 0.8");
  ASSERT_EQ(steep.status, 0) << steep.err;
  const auto l = lines(steep.out);
  EXPECT_EQ(l[0],
            "w,R1,R2,H,Lav,K,points,pitch_angle_deg,torsion,packing,rope_diameter,turns_per_length,twist_per_turn,"
            "writhe_per_turn");
  const auto f = fields(l[1]);
  ASSERT_EQ(f.size(), 14u);
  EXPECT_EQ(f[12], "0.80000000000000004");
  EXPECT_NEAR(std::stod(f[13]), 0.2, 1e-16);
  EXPECT_NEAR(std::stod(f[7]), 53.130102354155979, 1e-13);  // asin(0.8) in degrees
  EXPECT_NEAR(std::stod(f[8]), 0.96, 1e-15);
  EXPECT_NEAR(std::stod(f[9]), 0.625, 1e-15);
  EXPECT_EQ(f[10], "2");
  EXPECT_NEAR(std::stod(f[11]), 3 / (4 * 3.14159265358979324), 1e-16);
  // Without it, not a column more.
  EXPECT_EQ(lines(run("0.8").out)[0], "w,R1,R2,H,Lav,K,points");
}

TEST(ParamsCommand, BadArgumentsGiveOneLineAndStatusTwo) {
  for (const char* args : {"", "0", "1", "1.5", "-0.2", "abc", "nan", "inf", "0,5", "--grid-density 0 0.5",
                           "--grid-density 2.5 0.5", "--rope-length -1 0.5", "--rope-length", "--bogus 0.5",
                           "--core 0 0.5", "--core 100.5 0.5", "--core thick 0.5", "--core 0.3",
                           "--strands 1 --core 2 0.3", "--core touch 0.3 0.8"}) {
    SCOPED_TRACE(args);
    const CommandResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("torvisk params: ", 0), 0u);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(run("--core touch 0.3 0.8").err,
            "torvisk params: --core touch: at w 0.8 the 2 strands meet on the axis: no core fits between them\n");
}

// --core adds its two columns after every other: the core's diameter and
// whether the strands rest on it (then R1 = (1 + d) / 2). Six strands round
// a core of 1.5 stand off it at w = 0.3 and rest on it at w = 0.9; the
// touching core is 2 R1 - 1 at every w. The packing counts the core.
TEST(ParamsCommand, CoreAddsItsColumnsLast) {
  const CommandResult r = run("--strands 6 --derived --core 1.5 0.3 0.9");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], lines(run("--strands 6 --derived 0.3").out)[0] + ",core_diameter,core_touches");
  const auto loose = fields(l[1]), resting = fields(l[2]);
  ASSERT_EQ(resting.size(), 17u);
  EXPECT_EQ(loose[15] + "," + loose[16], "1.5,0");
  EXPECT_EQ(resting[15] + "," + resting[16], "1.5,1");
  EXPECT_EQ(resting[1], "1.25");
  EXPECT_EQ(lines(run("--strands 6 0.3").out)[1], l[1].substr(0, lines(run("--strands 6 0.3").out)[1].size()));
  // (6 / w + d^2) / (4 (R + 1/2)^2) at R = 1.25, w = 0.9.
  EXPECT_NEAR(std::stod(resting[10]), (6 / 0.9 + 2.25) / (4 * 1.75 * 1.75), 1e-15);
  const CommandResult touch = run("--strands 6 --core touch 0.5");
  ASSERT_EQ(touch.status, 0) << touch.err;
  const auto t = fields(lines(touch.out)[1]);
  EXPECT_NEAR(std::stod(t[8]), 2 * std::stod(t[1]) - 1, 1e-15);
  EXPECT_EQ(t[9], "1");
}

// One strand: no other strand to meet (the column empty); where its next
// turn binds it just clears it, past the optimal helix there is no approach
// and the curvature is at its bound (bend margin 0 to rounding).
TEST(ParamsCommand, OneStrandChecksItsNextTurn) {
  const CommandResult r = run("--strands 1 --check --grid-density 100 0.2 0.5");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "w,R1,R2,H,Lav,K,points,strands,contact_distance,self_distance,bend_radius,bend_margin");
  const auto near = fields(l[1]), bent = fields(l[2]);
  EXPECT_EQ(near[8], "");
  EXPECT_NEAR(std::stod(near[9]), 1.0, 1e-3);
  EXPECT_LE(std::stod(near[9]), 1.0);
  EXPECT_EQ(bent[8], "");
  EXPECT_EQ(bent[9], "");
  EXPECT_NEAR(std::stod(bent[10]), 0.5, 1e-15);
  EXPECT_NEAR(std::stod(bent[11]), 0.0, 1e-15);
}

}  // namespace
