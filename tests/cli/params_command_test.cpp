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

// --derived puts five columns last and leaves every other one as it was.
// Steep two strands in round numbers: R = 1/2, h = w / (2 sqrt(1 - w^2)), so
// at w = 0.8 the torsion is (2/3) / (1/4 + 4/9) = 24/25, the packing
// 2 / (4 w) = 5/8 and the pitch 4 pi / 3.
TEST(ParamsCommand, DerivedAddsItsColumnsLast) {
  const CommandResult plain = run("--check --strands 3 0.3 0.8");
  const CommandResult derived = run("--derived --check --strands 3 0.3 0.8");
  ASSERT_EQ(derived.status, 0) << derived.err;
  const auto a = lines(plain.out), b = lines(derived.out);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], a[0] + ",pitch_angle_deg,torsion,packing,rope_diameter,turns_per_length");
  for (int i = 1; i < 3; ++i) EXPECT_EQ(b[i].rfind(a[i] + ",", 0), 0u) << b[i];

  const CommandResult steep = run("--derived 0.8");
  ASSERT_EQ(steep.status, 0) << steep.err;
  const auto l = lines(steep.out);
  EXPECT_EQ(l[0], "w,R1,R2,H,Lav,K,points,pitch_angle_deg,torsion,packing,rope_diameter,turns_per_length");
  const auto f = fields(l[1]);
  ASSERT_EQ(f.size(), 12u);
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
                           "--grid-density 2.5 0.5", "--rope-length -1 0.5", "--rope-length", "--bogus 0.5"}) {
    SCOPED_TRACE(args);
    const CommandResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("torvisk params: ", 0), 0u);
  }
}

}  // namespace
