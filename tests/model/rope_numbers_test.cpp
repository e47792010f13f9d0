#include "model/rope_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_error.h"
#include "model/helix.h"
#include "test_files.h"

using namespace torvisk;

namespace {

constexpr long double kPiL = std::numbers::pi_v<long double>;

// A row of tools/optimal_ropes.py's table: the optimum found by a
// golden-section search on the quantity itself in 60-digit decimals.
struct TableRow {
  int strands = 0;
  std::string quantity;
  bool exists = false;
  long double w = 0, R1 = 0, H = 0, Lav = 0, K = 0, torsion = 0, packing = 0, angle = 0;
};

std::vector<TableRow> readTable() {
  std::istringstream in(ReadWholeFile(SPECIAL_ROPES_TABLE));
  std::vector<TableRow> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      EXPECT_EQ(line, "strands,quantity,w,R1,H,Lav,K,torsion,packing,pitch_angle_deg");
      header = false;
      continue;
    }
    std::vector<std::string> f;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    while (f.size() < 10) f.emplace_back();
    TableRow r;
    r.strands = std::stoi(f[0]);
    r.quantity = f[1];
    r.exists = !f[2].empty();
    if (r.exists) {
      long double* const to[] = {&r.w, &r.R1, &r.H, &r.Lav, &r.K, &r.torsion, &r.packing, &r.angle};
      for (int i = 0; i < 8; ++i) *to[i] = std::strtold(f[i + 2].c_str(), nullptr);
    }
    rows.push_back(r);
  }
  return rows;
}

long double relative(double got, long double want) { return std::fabs((got - want) / want); }

// Every special rope of 2 to 16 strands against the independent table: w within
// 1e-15 of the optimum, and the optimised value and every other column within
// 1e-14 of their own.
TEST(SpecialRope, MatchesTheIndependentTableForEveryStrandCount) {
  const std::vector<TableRow> table = readTable();
  ASSERT_EQ(table.size(), 60u);
  for (const TableRow& t : table) {
    SCOPED_TRACE(std::to_string(t.strands) + " strands, " + t.quantity);
    const std::optional<RopeQuantity> q = RopeQuantityFromName(t.quantity);
    ASSERT_TRUE(q);
    const std::optional<RopeNumbers> got = SpecialRope(*q, t.strands);
    ASSERT_EQ(got.has_value(), t.exists);
    if (!got) continue;
    EXPECT_LE(std::fabs(got->w - t.w), 1e-15L);
    const double values[] = {got->p.R1,      got->p.H,       got->p.Lav,          got->p.K,
                             got->d.torsion, got->d.packing, got->d.pitchAngleDeg};
    const long double wants[] = {t.R1, t.H, t.Lav, t.K, t.torsion, t.packing, t.angle};
    const char* names[] = {"R1", "H", "Lav", "K", "torsion", "packing", "pitch_angle_deg"};
    for (int i = 0; i < 7; ++i) {
      const bool optimised = (*q == RopeQuantity::MinLav && i == 2) || (*q == RopeQuantity::MaxK && i == 3) ||
                             (*q == RopeQuantity::MaxTorsion && i == 4) || (*q == RopeQuantity::MaxPacking && i == 5);
      EXPECT_LE(relative(values[i], wants[i]), 1e-14L) << names[i] << (optimised ? ", the optimised value" : "");
    }
  }
}

// The two-strand figures as published (to the digits printed).
TEST(SpecialRope, TwoStrandsAsPublished) {
  const RopeNumbers lav = *SpecialRope(RopeQuantity::MinLav, 2);
  EXPECT_NEAR(lav.p.Lav, 4.250650585, 5e-10);
  EXPECT_NEAR(lav.w, 0.6344209599, 5e-11);
  EXPECT_NEAR(lav.p.R1, 0.5229355, 5e-8);
  EXPECT_NEAR(lav.p.H, 2.6967018, 5e-8);
  const RopeNumbers k = *SpecialRope(RopeQuantity::MaxK, 2);
  EXPECT_NEAR(k.p.K, 1.188072492, 5e-10);
  EXPECT_NEAR(k.w, 0.5552896752, 5e-11);
  // Densest packing: the slope tan(angle) of the strand.
  const RopeNumbers pack = *SpecialRope(RopeQuantity::MaxPacking, 2);
  EXPECT_NEAR(std::tan(pack.d.pitchAngleDeg * kPi / 180), 0.63581, 5e-6);
}

// The torsion of two strands is largest where contact leaves the offset for
// the axis: no root of its slope there, the optimum is the regime change.
// Beyond it R = 1/2 and the torsion is 2 w sqrt(1 - w^2) = sin(2 * angle).
TEST(SpecialRope, TwoStrandTorsionPeaksOnTheRegimeChange) {
  const RopeNumbers t = *SpecialRope(RopeQuantity::MaxTorsion, 2);
  EXPECT_EQ(t.w, std::sqrt(0.5));
  EXPECT_EQ(t.p.R1, 0.5);
  EXPECT_NEAR(t.p.H, kPi, 4e-16 * kPi);
  EXPECT_NEAR(t.d.torsion, 1.0, 1e-15);
  EXPECT_NEAR(t.d.pitchAngleDeg, 45.0, 1e-13);
  for (double dw : {1e-2, 1e-3, 1e-4}) {
    SCOPED_TRACE(dw);
    const double below = RopeNumbersAt(2, t.w - dw).d.torsion;
    const double above = RopeNumbersAt(2, t.w + dw).d.torsion;
    EXPECT_LT(below, t.d.torsion);
    EXPECT_LT(above, t.d.torsion);
    const double w = t.w + dw;
    EXPECT_NEAR(above, 2 * w * std::sqrt(1 - w * w), 1e-15);
  }
  // A peak with zero slope on both sides, not a corner: the fall grows with
  // the square of the step (a hundredfold for ten times the step), but the
  // two sides bend differently (the torsion's second derivative jumps).
  auto fall = [&](double dw) { return t.d.torsion - RopeNumbersAt(2, t.w + dw).d.torsion; };
  for (double side : {-1.0, 1.0}) {
    SCOPED_TRACE(side);
    EXPECT_NEAR(fall(side * 1e-3) / fall(side * 1e-4), 100.0, 10.0);
  }
  EXPECT_NEAR(fall(1e-3), 4e-6, 1e-7);  // 2 w sqrt(1 - w^2) bends by -8 there
  EXPECT_GT(fall(-1e-3), 2 * fall(1e-3));
}

// From 6 strands on, the packing rises all the way as the strands
// straighten: towards n / (4 (R + 1/2)^2) with R = 1 / (2 sin(pi / n)), the
// ring of n straight tubes.
TEST(SpecialRope, PackingOfSixStrandsAndMoreOnlyRises) {
  for (int n = 6; n <= kMaxStrandCount; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(SpecialRope(RopeQuantity::MaxPacking, n));
    double last = 0;
    for (double w : {0.3, 0.6, 0.8, 0.9, 0.99, 0.999, 0.99999, 0.9999999}) {
      const double p = RopeNumbersAt(n, w).d.packing;
      EXPECT_GT(p, last) << w;
      last = p;
    }
    const long double ring = 1 / (2 * std::sin(kPiL / n)) + 0.5L;
    const long double limit = n / (4 * ring * ring);
    EXPECT_LT(last, limit);
    EXPECT_NEAR(last, limit, 1e-5);
  }
  // Up to 5 strands it has a top inside.
  for (int n = 2; n <= 5; ++n) EXPECT_TRUE(SpecialRope(RopeQuantity::MaxPacking, n)) << n;
}

// The derived columns at ropes whose numbers are known in closed form.
TEST(DeriveQuantities, HandWorkedRopes) {
  struct Case {
    const char* what;
    int n;
    long double w, R, H;  // the rope
  };
  std::vector<Case> cases;
  // Two strands steep: R = 1/2, H = pi w / sqrt(1 - w^2).
  cases.push_back({"2 strands, w = 0.8", 2, 0.8L, 0.5L, kPiL * 0.8L / 0.6L});
  // Two strands at contact angle pi/2: w = sqrt(1 / (pi/2 + 1)),
  // R = 1 / sqrt(2 + pi/2), H = 2 pi sqrt(1 / ((pi/2) (2 + pi/2))).
  cases.push_back({"2 strands, contact angle pi/2", 2, std::sqrt(1 / (kPiL / 2 + 1)), 1 / std::sqrt(2 + kPiL / 2),
                   2 * kPiL * std::sqrt(1 / ((kPiL / 2) * (2 + kPiL / 2)))});
  // n strands with contact at offset v from the neighbour a = 2 pi / n ahead:
  // c^2 = sin(a - v) / v, R^2 = 1 / (4 sin^2((a - v) / 2) + c^2 v^2).
  auto atOffset = [](const char* what, int n, long double v) {
    const long double a = 2 * kPiL / n, c2 = std::sin(a - v) / v, s = std::sin((a - v) / 2);
    const long double R = 1 / std::sqrt(4 * s * s + c2 * v * v);
    return Case{what, n, std::sqrt(c2 / (1 + c2)), R, 2 * kPiL * std::sqrt(c2) * R};
  };
  cases.push_back(atOffset("3 strands, v = pi/3", 3, kPiL / 3));  // R^2 = 1 / (1 + sqrt(3) pi / 6)
  cases.push_back(atOffset("4 strands, v = pi/4", 4, kPiL / 4));
  cases.push_back(atOffset("8 strands, v = pi/40", 8, kPiL / 40));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RopeNumbers row = RopeNumbersAt(c.n, static_cast<double>(c.w));
    const long double h = c.H / (2 * kPiL), r = c.R + 0.5L;
    EXPECT_LE(relative(row.p.R1, c.R), 1e-14L);
    EXPECT_LE(relative(row.p.H, c.H), 1e-14L);
    EXPECT_LE(relative(row.d.pitchAngleDeg, std::asin(c.w) * 180 / kPiL), 1e-14L);
    EXPECT_LE(relative(row.d.torsion, h / (c.R * c.R + h * h)), 1e-14L);
    EXPECT_LE(relative(row.d.packing, c.n / (4 * c.w * r * r)), 1e-14L);
    EXPECT_LE(relative(row.d.ropeDiameter, 2 * c.R + 1), 1e-14L);
    EXPECT_LE(relative(row.d.turnsPerLength, 1 / c.H), 1e-14L);
  }
  // Steep two strands in round numbers: torsion 24/25, packing 5/8.
  const RopeNumbers steep = RopeNumbersAt(2, 0.8);
  EXPECT_NEAR(steep.d.torsion, 0.96, 1e-15);
  EXPECT_NEAR(steep.d.packing, 0.625, 1e-15);
  EXPECT_EQ(steep.d.ropeDiameter, 2.0);
}

// The flat end: every w at or below it is the flat end's rope, derived
// numbers included, so the packing stays finite and the same.
TEST(DeriveQuantities, FlatEndIsOneRope) {
  for (int n : {2, 5}) {
    SCOPED_TRACE(n);
    const RopeNumbers flat = RopeNumbersAt(n, ContactRatio(kContactHi));
    for (double w : {1e-4, 1e-9}) {
      const RopeNumbers row = RopeNumbersAt(n, w);
      EXPECT_EQ(row.w, w);
      EXPECT_EQ(row.d.packing, flat.d.packing);
      EXPECT_EQ(row.d.pitchAngleDeg, flat.d.pitchAngleDeg);
      EXPECT_EQ(row.d.torsion, flat.d.torsion);
    }
  }
}

TEST(RopeQuantity, NamesAndLimits) {
  for (RopeQuantity q : kRopeQuantities) EXPECT_EQ(RopeQuantityFromName(RopeQuantityName(q)), q);
  EXPECT_EQ(RopeQuantityName(RopeQuantity::MinLav), "min_Lav");
  EXPECT_FALSE(RopeQuantityFromName("min_lav"));
  EXPECT_FALSE(RopeQuantityFromName(""));
  for (int n : {0, 17}) {
    try {
      SpecialRope(RopeQuantity::MaxK, n);
      ADD_FAILURE() << n << " strands accepted";
    } catch (const TextError& e) {
      EXPECT_STREQ(e.what(), "SpecialRope: strand count outside 1..16");
    }
  }
}

}  // namespace
