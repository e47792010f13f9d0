// The rope as one value: each field's limit, the typed answer of its check,
// and the rope MakeRope makes from every field.
#include "model/rope.h"

#include "model/helix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace torvisk;

namespace {

// One probe of a field's limit: `holds` is true when CheckRopeField must return no fault for
// `value`.
struct LimitCase {
  RopeField field;
  double value;
  bool holds;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case prints as
// name=value instead of raw bytes. It has to stay in the namespace of LimitCase.
void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << RopeFieldOf(c.field).name << "=" << c.value;
}

class RopeLimits : public ::testing::TestWithParam<LimitCase> {};

// The ends each field takes and the first values beyond them.
TEST_P(RopeLimits, TheCheckNamesTheFieldTheValueAndTheLimit) {
  const LimitCase& c = GetParam();
  const auto fault = CheckRopeField(c.field, c.value);
  EXPECT_EQ(!fault, c.holds);
  if (!fault) return;
  EXPECT_EQ(std::string(fault->field), RopeFieldOf(c.field).name);
  // NaN is unequal even to itself, so the refused value needs the isnan branch to count as handed
  // back unchanged.
  EXPECT_TRUE(fault->value == c.value || (std::isnan(c.value) && std::isnan(fault->value)));
  EXPECT_EQ(fault->limit.lo, RopeLimit(c.field).lo);
  EXPECT_EQ(fault->limit.hi, RopeLimit(c.field).hi);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The W limit is open at both ends: 5e-324 is the smallest positive double and 0.9999999999999999
// the largest below 1, and both pass while 0 and 1 fail. The other limits include their ends;
// 100000.00000000001 reads as the very next double above 100000. Strands 2.5 and density 40.5 lie
// inside their ranges and fail only for not being whole.
INSTANTIATE_TEST_SUITE_P(
    Ends, RopeLimits,
    ::testing::Values(LimitCase{RopeField::W, 0.0, false}, LimitCase{RopeField::W, 5e-324, true},
                      LimitCase{RopeField::W, 0.9999999999999999, true}, LimitCase{RopeField::W, 1.0, false},
                      LimitCase{RopeField::W, kNaN, false}, LimitCase{RopeField::Strands, 0, false},
                      LimitCase{RopeField::Strands, 1, true}, LimitCase{RopeField::Strands, 16, true},
                      LimitCase{RopeField::Strands, 17, false}, LimitCase{RopeField::Strands, 2.5, false},
                      LimitCase{RopeField::RopeLength, 0.01, true}, LimitCase{RopeField::RopeLength, 0.0099999, false},
                      LimitCase{RopeField::RopeLength, 100000, true},
                      LimitCase{RopeField::RopeLength, 100000.00000000001, false},
                      LimitCase{RopeField::RopeLength, kNaN, false}, LimitCase{RopeField::GridDensity, 2, false},
                      LimitCase{RopeField::GridDensity, 3, true}, LimitCase{RopeField::GridDensity, 1000, true},
                      LimitCase{RopeField::GridDensity, 1001, false}, LimitCase{RopeField::GridDensity, 40.5, false}));

TEST(RopeFields, TheTableIsInTheOrderOfItsFieldsAndHoldsTheDefaults) {
  for (std::size_t i = 0; i < kRopeFields.size(); ++i) {
    // A field's enum value is also its index in kRopeFields, so a new row must go in at the
    // matching place.
    EXPECT_EQ(static_cast<std::size_t>(kRopeFields[i].field), i);
    EXPECT_FALSE(CheckRopeField(kRopeFields[i].field, RopeDefault(kRopeFields[i].field))) << kRopeFields[i].name;
  }
  // The window's start-up rope.
  EXPECT_EQ(RopeDefault(RopeField::W), 0.707107);
  EXPECT_EQ(RopeDefault(RopeField::Strands), 2);
  EXPECT_EQ(RopeDefault(RopeField::RopeLength), 40);
  EXPECT_EQ(RopeDefault(RopeField::GridDensity), 40);
  EXPECT_FALSE(CheckRope(RopeInputs{}));
}

// A row whose set and get both reach the wrong member still reads its own value back; the inner
// loop catches that, because another field then differs from its default.
TEST(RopeFields, EachFieldSetsAndReadsItsOwnMember) {
  for (const RopeFieldInfo& f : kRopeFields) {
    RopeInputs r;
    // The midpoint of a whole-number range may be a fraction (1 to 16 gives 8.5), so those fields
    // take their upper limit instead.
    const double other = f.limit.whole ? f.limit.hi : 0.5 * (f.limit.lo + f.limit.hi);
    f.set(r, other);
    EXPECT_EQ(f.get(r), other) << f.name;
    // No other field moved.
    for (const RopeFieldInfo& g : kRopeFields) {
      if (g.field == f.field) continue;
      EXPECT_EQ(g.get(r), g.get(RopeInputs{})) << f.name << " moved " << g.name;
    }
  }
}

// CheckRope answers with the first field out of its limit, in the table's order.
TEST(RopeFields, CheckRopeGivesTheFirstFault) {
  // Three faults at once, with the density assigned first, so the answer cannot come from the
  // order of assignment.
  RopeInputs r;
  r.gridDensity = 2;
  r.strandCount = 17;
  r.core = {RopeCore::Kind::Diameter, 0.0};
  const auto fault = CheckRope(r);
  ASSERT_TRUE(fault);
  EXPECT_EQ(std::string(fault->field), "strands");
  EXPECT_EQ(fault->value, 17);
  // The core's diameter last.
  r.gridDensity = 40;
  r.strandCount = 6;
  const auto core = CheckRope(r);
  ASSERT_TRUE(core);
  EXPECT_EQ(std::string(core->field), "core");
  EXPECT_EQ(core->value, 0.0);
}

// A rope made and read back is the value it was made from: every field
// reaches the rope.
TEST(MakeRope, EveryFieldReachesTheRope) {
  // These four values all differ from the defaults (0.707107, 2, 40, 40), so a field lost on the
  // way would come back as its default and break the equality.
  RopeInputs r;
  r.w = 0.3;
  r.strandCount = 5;
  r.ropeLength = 55.5;
  r.gridDensity = 17;
  const HelixState s = MakeRope(r);
  EXPECT_EQ(RopeInputsOf(s), r);
  EXPECT_EQ(SampledStrandCount(s), 5);
  // 55.5 shared by 5 strands at 17 sides: 2 trunc(0.5 * 11.1 * 17 / pi) + 3 = 2 * 30 + 3.
  EXPECT_EQ(s.Helix1Count, 63);
  // MakeRopeNumbers gives the same counts and radius but no point arrays: Helix1Count is 63 here
  // while Helix1Points is null.
  const HelixState numbers = MakeRopeNumbers(r);
  EXPECT_EQ(RopeInputsOf(numbers), r);
  EXPECT_EQ(numbers.Helix1Count, s.Helix1Count);
  EXPECT_EQ(numbers.R1, s.R1);
  EXPECT_FALSE(numbers.Helix1Points);
}

TEST(MakeRope, ALongRopeIsShortenedToThePointCaps) {
  // Both values are the upper ends of their limits, so the rope is accepted and shortened, not
  // refused.
  RopeInputs r;
  r.ropeLength = 100000;
  r.gridDensity = 1000;
  // 2000000 quads / 1000 sides = 2000 points a strand, less a margin of 5.
  const double used = 2.0 * (1995 * 3.141592653589793 / 1000);
  // About 12.535 in all for the default two strands. The comparison is exact, so regrouping the
  // product above could change its last bit.
  EXPECT_EQ(UsedRopeLength(r), used);
  EXPECT_EQ(MakeRopeNumbers(r).RopeLength, used);
}

TEST(MakeRope, ValuesOutsideTheLimitsRaiseTheFault) {
  RopeInputs r;
  r.w = 1.0;
  try {
    MakeRope(r);
    FAIL() << "no failure";
  } catch (const Failure& e) {
    // Stops the test before the lines below dereference an absent fault.
    ASSERT_TRUE(e.Fault());
    EXPECT_EQ(std::string(e.Fault()->field), "w");
    EXPECT_EQ(e.Fault()->value, 1.0);
    EXPECT_EQ(std::string(e.what()), "MakeRope: w = 1 is outside (0, 1)");
  }
  // Back to defaults first; with w still 1 the throw would prove nothing about the density.
  r = RopeInputs{};
  r.gridDensity = 0;
  EXPECT_THROW(MakeRopeNumbers(r), Failure);
}

}  // namespace
