// One strand, 9 to 16 strands and the core strand against the table
// tools/construction_ropes.py computes in 50-digit arithmetic by other means
// (golden-section searches on the distance and the quantities, Newton's
// method per pair), and against the figures the literature prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_error.h"
#include "model/helix.h"
#include "model/rope_numbers.h"
#include "model/strands.h"
#include "test_files.h"

using namespace torvisk;

namespace {

constexpr long double kPiL = std::numbers::pi_v<long double>;

struct Row {
  std::string kind;
  int strands = 0;
  std::string core;  // "", "touch" or a diameter
  bool exists = false;
  long double w = 0;
  std::map<std::string, long double> v;  // by column name
  std::string binds;
};

const char* const kColumns[] = {"w",       "R1",      "H",    "Lav",   "K",     "torsion", "packing", "pitch_angle_deg",
                                "core_diameter", "twist", "writhe"};

const std::vector<Row>& Table() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> out;
    std::istringstream in(ReadWholeFile(CONSTRUCTION_ROPES_TABLE));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      if (header) {
        EXPECT_EQ(line, "case,strands,core,w,R1,H,Lav,K,torsion,packing,pitch_angle_deg,core_diameter,twist,writhe,binds");
        header = false;
        continue;
      }
      std::vector<std::string> f;
      std::stringstream cells(line);
      for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
      while (f.size() < 15) f.emplace_back();
      Row r;
      r.kind = f[0];
      r.strands = std::stoi(f[1]);
      r.core = f[2];
      r.exists = !f[3].empty();
      for (int i = 0; i < 11 && r.exists; ++i) r.v[kColumns[i]] = std::strtold(f[i + 3].c_str(), nullptr);
      r.w = r.v["w"];
      r.binds = f[14];
      out.push_back(r);
    }
    return out;
  }();
  return rows;
}

std::vector<Row> RowsOf(const std::string& kind) {
  std::vector<Row> out;
  for (const Row& r : Table())
    if (r.kind == kind) out.push_back(r);
  return out;
}

RopeCore CoreOf(const std::string& text) {
  if (text.empty()) return {};
  if (text == "touch") return {RopeCore::Kind::Touch, 0.0};
  return {RopeCore::Kind::Diameter, std::strtod(text.c_str(), nullptr)};
}

long double Relative(double got, long double want) {
  return want == 0 ? std::fabs(got) : std::fabs((got - want) / want);
}

// Every column of the program's row within tolerance of the table's.
void ExpectRow(const RopeNumbers& got, const Row& want, long double tolerance) {
  const double values[] = {got.p.R1,         got.p.H,          got.p.Lav,           got.p.K,
                           got.d.torsion,    got.d.packing,    got.d.pitchAngleDeg, got.coreDiameter,
                           got.d.twistPerTurn, got.d.writhePerTurn};
  for (int i = 0; i < 10; ++i) {
    // The touching core 2 R - 1 inherits R's rounding: where it is thin
    // beside R (two strands near where they meet on the axis) only 1 + d
    // keeps R's digits.
    if (std::string(kColumns[i + 1]) == "core_diameter") {
      EXPECT_LE(Relative(1 + values[i], 1 + want.v.at("core_diameter")), tolerance) << "core_diameter";
      continue;
    }
    EXPECT_LE(Relative(values[i], want.v.at(kColumns[i + 1])), tolerance) << kColumns[i + 1];
  }
}

// A figure printed to some digits and cut there ("0.37123..."): the value
// lies within one unit of the last digit above it.
void ExpectPrinted(double value, double printed, double unit) {
  EXPECT_GE(value, printed - 1e-15);
  EXPECT_LT(value, printed + unit);
}

std::string Trace(const Row& r) {
  return r.kind + ", " + std::to_string(r.strands) + " strands, core '" + r.core + "', w " +
         std::to_string(static_cast<double>(r.w));
}

// Both branches of one strand, small and large w, 9 to 16 strands, and
// cores fixed and touching: every number within 1e-14 of the exact value,
// and the bound that binds the one the table found.
TEST(ConstructionTable, RopesMatchTheReference) {
  const std::vector<Row> rows = RowsOf("rope");
  ASSERT_GE(rows.size(), 120u);
  int curvature = 0, nextTurn = 0, resting = 0;
  for (const Row& t : rows) {
    SCOPED_TRACE(Trace(t));
    const RopeNumbers got = RopeNumbersAt(t.strands, static_cast<double>(t.w), CoreOf(t.core));
    ExpectRow(got, t, 1e-14L);
    if (t.strands == 1) {
      const bool binds = SingleStrandBound(static_cast<double>(t.w)) == HelixBound::Curvature;
      EXPECT_EQ(binds, t.binds == "curvature");
      (binds ? curvature : nextTurn) += 1;
    } else if (!t.core.empty()) {
      EXPECT_EQ(got.coreTouches, t.binds == "core");
      resting += t.binds == "core" && t.core != "touch";
    }
  }
  // The table holds both of each.
  EXPECT_GE(curvature, 5);
  EXPECT_GE(nextTurn, 5);
  EXPECT_GE(resting, 10);
}

// The helices the literature names: the optimal helix (Maritan et al.: pitch
// over radius 2.512, pitch angle 21.8 degrees) where both bounds bind, the
// close-packed helix (packing about 0.78), located to 1e-15 in w.
TEST(ConstructionTable, SingleStrandHelices) {
  for (const SpecialHelix h : kSpecialHelices) {
    const std::vector<Row> rows = RowsOf(std::string(SpecialHelixName(h)));
    ASSERT_EQ(rows.size(), 1u);
    const Row& t = rows[0];
    SCOPED_TRACE(t.kind);
    const RopeNumbers got = SingleStrandHelix(h);
    EXPECT_LE(std::fabs(got.w - t.w), 1e-15L);
    ExpectRow(got, t, 1e-14L);
  }
  const RopeNumbers optimal = SingleStrandHelix(SpecialHelix::Optimal);
  ExpectPrinted(optimal.p.H / optimal.p.R1, 2.512, 1e-3);
  EXPECT_NEAR(optimal.d.pitchAngleDeg, 21.8, 0.05);
  EXPECT_NEAR(optimal.p.K, 2.0, 1e-14);
  ExpectPrinted(optimal.w, 0.37123, 1e-5);
  const RopeNumbers packed = SingleStrandHelix(SpecialHelix::ClosePacked);
  ExpectPrinted(packed.w, 0.31184, 1e-5);
  ExpectPrinted(packed.d.packing, 0.78397, 1e-5);
  EXPECT_EQ(SingleStrandBound(packed.w), HelixBound::NextTurn);
  // Przybyl and Pieranski: at radius 2 the least pitch is about 1.003.
  const Row r2 = RowsOf("radius_two").at(0);
  const RopeNumbers two = RopeNumbersAt(1, static_cast<double>(r2.w));
  EXPECT_NEAR(two.p.R1, 2.0, 1e-13);
  EXPECT_NEAR(two.p.H, 1.003, 5e-4);
}

// One strand has none of the four optima, each for its reason.
TEST(ConstructionTable, SingleStrandHasNoOptimaOfTheFour) {
  for (RopeQuantity q : kRopeQuantities) {
    EXPECT_FALSE(SpecialRope(q, 1)) << RopeQuantityName(q);
    EXPECT_NE(NoSpecialRopeReason(q, 1), NoSpecialRopeReason(q, 2));
  }
  EXPECT_NE(NoSpecialRopeReason(RopeQuantity::MaxK, 1).find("plateau"), std::string_view::npos);
  // On the curvature branch K is 2 and the packing 1 / (w (2 - w^2)^2),
  // rising to 1.
  double last = 0.0;
  for (double w : {0.7, 0.8, 0.9, 0.99, 0.999999}) {
    const RopeNumbers row = RopeNumbersAt(1, w);
    EXPECT_NEAR(row.p.K, 2.0, 1e-15) << w;
    EXPECT_NEAR(row.d.packing, 1 / (w * (2 - w * w) * (2 - w * w)), 1e-15) << w;
    EXPECT_GT(row.d.packing, last) << w;
    last = row.d.packing;
  }
  EXPECT_NEAR(last, 1.0, 1e-5);
}

// Klotz and Thompson's tight rope, valid for every N, at the least Lav.
TEST(ConstructionTable, TightestRopesMeetTheClosedForm) {
  const std::vector<Row> rows = RowsOf("closed_form_min_Lav");
  ASSERT_EQ(rows.size(), 3u);
  for (const Row& t : rows) {
    SCOPED_TRACE(t.strands);
    const RopeNumbers got = *SpecialRope(RopeQuantity::MinLav, t.strands);
    EXPECT_LE(std::fabs(got.w - t.w), 1e-15L);
    EXPECT_LE(Relative(got.p.R1, t.v.at("R1")), 1e-14L);
    EXPECT_LE(Relative(got.p.H, t.v.at("H")), 1e-14L);
    EXPECT_LE(Relative(got.p.Lav, t.v.at("Lav")), 1e-15L);
  }
  // The large-N forms in diameters: R ~ N / (sqrt 2 pi), H ~ sqrt 2 N, 45
  // degrees.
  const RopeNumbers sixteen = *SpecialRope(RopeQuantity::MinLav, 16);
  EXPECT_NEAR(sixteen.p.H / (std::sqrt(2.0) * 16), 1.0, 0.001);
  EXPECT_NEAR(sixteen.p.R1 / (16 / (std::sqrt(2.0) * kPi)), 1.0, 0.01);
  EXPECT_NEAR(sixteen.d.pitchAngleDeg, 45.0, 0.1);
}

// Where a core of diameter 1 starts to bind a layer of 3, 4 and 5 strands;
// from 6 strands on it fits at every w.
TEST(CoreStrand, TouchThresholds) {
  const std::vector<Row> rows = RowsOf("core_threshold");
  ASSERT_EQ(rows.size(), 3u);
  const double published[] = {0.4785756, 0.6415882, 0.8121925};
  for (const Row& t : rows) {
    SCOPED_TRACE(t.strands);
    const std::optional<double> w = CoreTouchThreshold(t.strands, 1.0);
    ASSERT_TRUE(w);
    EXPECT_LE(std::fabs(*w - t.w), 1e-15L);
    ExpectPrinted(*w, published[t.strands - 3], 1e-7);
    EXPECT_TRUE(RopeNumbersAt(t.strands, *w, {RopeCore::Kind::Diameter, 1.0}).coreTouches);
    EXPECT_FALSE(RopeNumbersAt(t.strands, std::nextafter(*w, 0.0), {RopeCore::Kind::Diameter, 1.0}).coreTouches);
  }
  for (int n = 6; n <= kMaxStrandCount; ++n) EXPECT_FALSE(CoreTouchThreshold(n, 1.0)) << n;
  // Two strands leave no room on the axis once they meet there: any core
  // binds from some w on.
  EXPECT_TRUE(CoreTouchThreshold(2, 1e-9));
}

// The king wire of a 1+6 strand laid 15 degrees from the axis.
TEST(CoreStrand, KingWire) {
  const Row t = RowsOf("king_wire").at(0);
  const double w = std::sin((90.0 - 15.0) * kPi / 180.0);
  const RopeNumbers got = RopeNumbersAt(6, w, {RopeCore::Kind::Touch, 0.0});
  ExpectPrinted(got.coreDiameter, 1.0540332, 1e-7);
  ExpectRow(got, t, 1e-14L);
  EXPECT_TRUE(got.coreTouches);
  // The strands are the coreless rope's.
  const RopeNumbers bare = RopeNumbersAt(6, w);
  EXPECT_EQ(got.p.R1, bare.p.R1);
  EXPECT_EQ(got.p.H, bare.p.H);
  EXPECT_EQ(got.coreDiameter, 2 * bare.p.R1 - 1);
}

// The core's refusals, and no core at all is the coreless rope bit for bit.
TEST(CoreStrand, Limits) {
  auto error = [](auto f) -> std::string {
    try {
      f();
    } catch (const TextError& e) {
      return e.what();
    }
    return "no error";
  };
  const RopeCore touch{RopeCore::Kind::Touch, 0.0};
  EXPECT_EQ(error([&] { RopeNumbersAt(2, 0.8, touch); }),
            "ComputeCoredParameters: the strands meet on the axis: no core fits");
  EXPECT_EQ(error([&] { RopeNumbersAt(2, 0.7, touch); }), "no error");
  EXPECT_EQ(error([&] { RopeNumbersAt(1, 0.3, touch); }), "ComputeCoredParameters: one strand has no core");
  EXPECT_EQ(error([&] { SpecialRope(RopeQuantity::MinLav, 1, touch); }),
            "ComputeCoredParameters: one strand has no core");
  for (double d : {0.0, -1.0, 100.5, HUGE_VAL})
    EXPECT_EQ(error([&] { RopeNumbersAt(3, 0.3, {RopeCore::Kind::Diameter, d}); }),
              "ComputeCoredParameters: core diameter outside (0, 100]")
        << d;
  EXPECT_EQ(error([&] { RopeNumbersAt(3, 0.3, {RopeCore::Kind::Diameter, 100.0}); }), "no error");
  for (int n = 1; n <= kMaxStrandCount; ++n) {
    for (double w : {0.01, 0.4, 0.9}) {
      const StrandParameters p = ComputeStrandParameters(n, w);
      const CoredParameters c = ComputeCoredParameters(n, w, {});
      EXPECT_EQ(c.p.R1, p.R1);
      EXPECT_EQ(c.p.H, p.H);
      EXPECT_EQ(c.coreDiameter, 0.0);
      EXPECT_FALSE(c.coreTouches);
    }
  }
}

// Special ropes with a core: the strands' own optima below the core's
// threshold, the corner at it, the torsion's top on it.
TEST(CoreStrand, SpecialRopesMatchTheReference) {
  int rows = 0;
  for (const Row& t : Table()) {
    const std::optional<RopeQuantity> q = RopeQuantityFromName(t.kind);
    if (!q) continue;
    ++rows;
    SCOPED_TRACE(Trace(t));
    const std::optional<RopeNumbers> got = SpecialRope(*q, t.strands, CoreOf(t.core));
    ASSERT_EQ(got.has_value(), t.exists);
    if (!got) continue;
    EXPECT_LE(std::fabs(got->w - t.w), 1e-15L);
    ExpectRow(*got, t, 1e-14L);
  }
  EXPECT_EQ(rows, 24);
}

// Twist and writhe of a strand per turn: w and 1 - w, one link a turn.
TEST(TwistAndWrithe, AddToOneLinkPerTurn) {
  for (int n : {1, 2, 3, 8, 16}) {
    for (double w : {0.001, 0.2, 0.37, 0.6, 0.7071, 0.9, 0.999}) {
      SCOPED_TRACE(testing::Message() << n << " strands, w " << w);
      const RopeNumbers row = RopeNumbersAt(n, w);
      EXPECT_NEAR(row.d.twistPerTurn, w, 2e-15);
      EXPECT_NEAR(row.d.writhePerTurn, 1 - w, 2e-15);
      EXPECT_NEAR(row.d.twistPerTurn + row.d.writhePerTurn, 1.0, 2e-15);
    }
  }
}

}  // namespace
