// torvisk optimum, run as a user would run it. The values themselves are
// checked against an independent table in tests/model; here the command's
// rows, what it leaves out, and that each row is the params row of its w.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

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
  return v;
}

const char* const kHeader = "strands,quantity,w,R1,H,Lav,K,torsion,packing,pitch_angle_deg";

// Two strands by default, with the figures as published: the least Lav
// 4.250650585 at w = 0.6344209599, the largest K 1.188072492 at
// w = 0.5552896752, the largest torsion 1 where contact leaves the axis.
TEST(OptimumCommand, TwoStrandsByDefault) {
  const CommandResult r = RunTorvisk("optimum");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], kHeader);
  const char* quantities[] = {"min_Lav", "max_K", "max_torsion", "max_packing"};
  for (int i = 0; i < 4; ++i) {
    const auto f = fields(l[i + 1]);
    ASSERT_EQ(f.size(), 10u) << l[i + 1];
    EXPECT_EQ(f[0], "2");
    EXPECT_EQ(f[1], quantities[i]);
  }
  const auto lav = fields(l[1]), k = fields(l[2]), torsion = fields(l[3]);
  EXPECT_NEAR(std::stod(lav[2]), 0.6344209599, 5e-11);
  EXPECT_NEAR(std::stod(lav[5]), 4.250650585, 5e-10);
  EXPECT_NEAR(std::stod(k[2]), 0.5552896752, 5e-11);
  EXPECT_NEAR(std::stod(k[6]), 1.188072492, 5e-10);
  EXPECT_EQ(torsion[2], "0.70710678118654757");  // 1/sqrt(2)
  EXPECT_EQ(torsion[3], "0.5");
  EXPECT_EQ(torsion[7], "1");
}

// Every count: the packing of 6 to 8 strands has no top and is left out, one
// line on standard error each; every row is what params --derived prints at
// its w, to the last digit.
TEST(OptimumCommand, AllCountsAndTheRowsAreTheParamsRows) {
  const CommandResult r = RunTorvisk("optimum --all");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 1u + 7 * 4 - 3);
  EXPECT_EQ(l[0], kHeader);
  const auto e = lines(r.err);
  ASSERT_EQ(e.size(), 3u) << r.err;
  for (int n = 6; n <= 8; ++n)
    EXPECT_EQ(e[n - 6], "torvisk optimum: " + std::to_string(n) +
                            " strands: no max_packing row: it has no optimum for 0 < w < 1");
  for (std::size_t i = 1; i < l.size(); ++i) {
    SCOPED_TRACE(l[i]);
    const auto f = fields(l[i]);
    ASSERT_EQ(f.size(), 10u);
    if (f[0] == "6" || f[0] == "7" || f[0] == "8") {
      EXPECT_NE(f[1], "max_packing");
    }
    const CommandResult p = RunTorvisk("params --derived --strands " + f[0] + " " + f[2]);
    ASSERT_EQ(p.status, 0) << p.err;
    const auto row = fields(lines(p.out)[1]);
    ASSERT_EQ(row.size(), 15u);
    // w,R1,R2,H,Lav,K,points,strands,pitch_angle_deg,torsion,packing,...
    const std::string same[][2] = {{f[2], row[0]}, {f[3], row[1]}, {f[4], row[3]},  {f[5], row[4]},
                                   {f[6], row[5]}, {f[7], row[9]}, {f[8], row[10]}, {f[9], row[8]}};
    for (const auto& s : same) EXPECT_EQ(s[0], s[1]);
  }
  // One count alone is that count's rows of --all.
  const CommandResult five = RunTorvisk("optimum --strands 5");
  ASSERT_EQ(five.status, 0) << five.err;
  const auto f5 = lines(five.out);
  ASSERT_EQ(f5.size(), 5u);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(f5[i], l[4 * 3 + i]);
}

// One strand has none of the four rows, each left out with its reason, and
// the two helices the literature names instead: the optimal helix (pitch
// over radius 2.512, both bounds binding) and the close-packed one; each row
// is the params row of its w.
TEST(OptimumCommand, OneStrandGivesTheNamedHelices) {
  const CommandResult r = RunTorvisk("optimum --strands 1");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto e = lines(r.err);
  ASSERT_EQ(e.size(), 4u) << r.err;
  const char* quantities[] = {"min_Lav", "max_K", "max_torsion", "max_packing"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].rfind(std::string("torvisk optimum: 1 strand: no ") + quantities[i] + " row: ", 0), 0u) << e[i];
    EXPECT_NE(e[i].find(i == 1 ? "plateau" : "no optimum for 0 < w < 1"), std::string::npos) << e[i];
  }
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 3u) << r.out;
  EXPECT_EQ(l[0], kHeader);
  const auto optimal = fields(l[1]), packed = fields(l[2]);
  ASSERT_EQ(optimal.size(), 10u);
  ASSERT_EQ(packed.size(), 10u);
  EXPECT_EQ(optimal[0] + "," + optimal[1], "1,optimal_helix");
  EXPECT_EQ(packed[0] + "," + packed[1], "1,close_packed_helix");
  EXPECT_EQ(optimal[2].rfind("0.37123", 0), 0u);
  EXPECT_NEAR(std::stod(optimal[4]) / std::stod(optimal[3]), 2.5120, 5e-5);
  EXPECT_NEAR(std::stod(optimal[6]), 2.0, 1e-14);
  EXPECT_EQ(packed[2].rfind("0.31184", 0), 0u);
  EXPECT_EQ(packed[8].rfind("0.78397", 0), 0u);
  for (const auto& f : {optimal, packed}) {
    const CommandResult p = RunTorvisk("params --derived --strands 1 " + f[2]);
    ASSERT_EQ(p.status, 0) << p.err;
    const auto row = fields(lines(p.out)[1]);
    ASSERT_GE(row.size(), 13u);
    const std::string same[][2] = {{f[2], row[0]}, {f[3], row[1]}, {f[4], row[3]},  {f[5], row[4]},
                                   {f[6], row[5]}, {f[7], row[9]}, {f[8], row[10]}, {f[9], row[8]}};
    for (const auto& s : same) EXPECT_EQ(s[0], s[1]);
  }
}

// With a core of diameter 1, three strands rest on it from w = 0.4785756 on:
// the least Lav, the largest K and the densest packing sit on that corner,
// the torsion's top on the core at w = 1/sqrt(2) (c = 1: 1 / (2 R) = 1/2);
// each row is the params row of its w with the core, the packing counting
// it. One strand has no core.
TEST(OptimumCommand, WithACore) {
  const CommandResult r = RunTorvisk("optimum --strands 3 --core 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 5u);
  for (int i : {1, 2, 4}) EXPECT_EQ(fields(l[i])[2].rfind("0.4785756", 0), 0u) << l[i];
  EXPECT_EQ(fields(l[3])[2], "0.70710678118654757");
  EXPECT_NEAR(std::stod(fields(l[3])[7]), 0.5, 1e-15);
  for (std::size_t i = 1; i < l.size(); ++i) {
    SCOPED_TRACE(l[i]);
    const auto f = fields(l[i]);
    const CommandResult p = RunTorvisk("params --derived --strands 3 --core 1 " + f[2]);
    ASSERT_EQ(p.status, 0) << p.err;
    const auto row = fields(lines(p.out)[1]);
    ASSERT_EQ(row.size(), 17u);
    const std::string same[][2] = {{f[2], row[0]}, {f[3], row[1]}, {f[4], row[3]},  {f[5], row[4]},
                                   {f[6], row[5]}, {f[7], row[9]}, {f[8], row[10]}, {f[9], row[8]}};
    for (const auto& s : same) EXPECT_EQ(s[0], s[1]);
    EXPECT_EQ(row[15], "1");
    EXPECT_EQ(row[16], "1");  // resting on the core
  }
  const CommandResult one = RunTorvisk("optimum --strands 1 --core 1");
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.err, "torvisk optimum: --core 1: one strand has no core\n");
  EXPECT_EQ(one.out, "");
}

// More than 8 strands: a 12-strand bundle's tightest rope is Klotz and
// Thompson's (R 2.7106448, H 16.958264 in tube diameters).
TEST(OptimumCommand, TwelveStrands) {
  const CommandResult r = RunTorvisk("optimum --strands 12");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto l = lines(r.out);
  ASSERT_GE(l.size(), 4u);
  const auto lav = fields(l[1]);
  EXPECT_EQ(lav[0] + "," + lav[1], "12,min_Lav");
  EXPECT_NEAR(std::stod(lav[3]), 2.7106448, 5e-8);
  EXPECT_NEAR(std::stod(lav[4]), 16.958264, 5e-7);
}

TEST(OptimumCommand, BadArgumentsGiveOneLineAndStatusTwo) {
  for (const char* args :
       {"--strands 0", "--strands 17", "--strands", "--all --strands 3", "--strands 3 --all", "0.5", "--bogus"}) {
    SCOPED_TRACE(args);
    const CommandResult r = RunTorvisk(std::string("optimum ") + args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("torvisk optimum: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const CommandResult help = RunTorvisk("optimum --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--all"), std::string::npos);
}

}  // namespace
