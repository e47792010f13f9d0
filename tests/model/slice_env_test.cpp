/*
 * Checks how a task of a Slurm job array works out which part k of m of a series it should draw.
 * ResolveAutoSlice reads the variables through a lookup function, so most tests hand it a map and
 * leave the real environment alone; one test goes through ProcessEnvironment. The result carries
 * either k and m or a refusal, and in both cases a one-line message, which the tests check as
 * well.
 */
#include "model/slice_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

using namespace torvisk;

namespace {

// The map is captured by value, so the lookup stays valid after this function returns. A missing
// name gives an empty optional, while a variable set to "" is returned as an empty string.
EnvLookup From(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// An environment that must resolve, with the part it must name.
struct Good {
  std::map<std::string, std::string> env;
  std::int64_t k, m;
};

TEST(AutoSlice, TaskIdsFromZeroOrOneNameTheParts) {
  // k is the id minus the first id plus 1, and m is the number of tasks: id 3 in 0-3 is part 4 of
  // 4, id 16 in 1-16 is part 16 of 16. Either the maximum or the count is enough to find m.
  const Good cases[] = {
      {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "3"}}, 1, 4},
      {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "3"}}, 4, 4},
      {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "16"}}, 1, 16},
      {{{"SLURM_ARRAY_TASK_ID", "16"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "16"}}, 16, 16},
      // As Slurm sets them: all of them, and agreeing.
      {{{"SLURM_ARRAY_TASK_ID", "2"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "4"},
        {"SLURM_ARRAY_TASK_COUNT", "5"},
        {"SLURM_ARRAY_TASK_STEP", "1"}},
       3,
       5},
      {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "0"}}, 1, 1},
  };
  for (const Good& c : cases) {
    const AutoSlice s = ResolveAutoSlice(From(c.env));
    EXPECT_TRUE(s.ok) << s.message;
    EXPECT_EQ(s.k, c.k) << s.message;
    EXPECT_EQ(s.m, c.m) << s.message;
    // The message names the part on success too, not only on refusal.
    EXPECT_NE(s.message.find("part " + std::to_string(c.k) + "/" + std::to_string(c.m)), std::string::npos)
        << s.message;
    EXPECT_EQ(s.message.find('\n'), std::string::npos);
  }
}

// An environment that must be refused, with a piece of text the message must contain.
struct Bad {
  const char* name;
  std::map<std::string, std::string> env;
  const char* says;
};

TEST(AutoSlice, RefusesWhatDoesNotNameOnePartOfAWholeSeries) {
  // An empty variable counts as not set. A range with gaps is refused because parts would be left
  // undrawn: ids 0-5 would be six tasks, but a count of 3 says that half of them do not run. With
  // a minimum of 1, a count of 0 puts the last task at 0, before the first.
  const Bad cases[] = {
      {"no array", {}, "SLURM_ARRAY_TASK_ID is not set"},
      {"empty id", {{"SLURM_ARRAY_TASK_ID", ""}, {"SLURM_ARRAY_TASK_MIN", "0"}}, "SLURM_ARRAY_TASK_ID is not set"},
      {"no min", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MAX", "3"}}, "SLURM_ARRAY_TASK_MIN is not set"},
      {"no max or count", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "0"}}, "neither"},
      {"id not a number",
       {{"SLURM_ARRAY_TASK_ID", "2x"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "3"}},
       "SLURM_ARRAY_TASK_ID is '2x', not a whole number"},
      {"negative",
       {{"SLURM_ARRAY_TASK_ID", "-1"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "3"}},
       "not a whole number"},
      {"max not a number",
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", " 3"}},
       "SLURM_ARRAY_TASK_MAX is ' 3'"},
      {"huge", {{"SLURM_ARRAY_TASK_ID", "99999999999999999999"}, {"SLURM_ARRAY_TASK_MIN", "0"}}, "not a whole number"},
      {"id above max",
       {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "3"}},
       "task 4 lies outside the array 0-3"},
      {"id below min",
       {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
       "task 0 lies outside the array 1-3"},
      {"min not 0 or 1",
       {{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_MAX", "9"}},
       "starts at task 5; it must start at 0 or 1"},
      {"stepped",
       {{"SLURM_ARRAY_TASK_ID", "4"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "12"},
        {"SLURM_ARRAY_TASK_COUNT", "4"},
        {"SLURM_ARRAY_TASK_STEP", "4"}},
       "steps by 4"},
      {"sparse",
       {{"SLURM_ARRAY_TASK_ID", "2"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "5"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       "no gaps"},
      {"zero count", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "0"}},
       "last task lies before its first"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    const AutoSlice s = ResolveAutoSlice(From(c.env));
    EXPECT_FALSE(s.ok);
    // rfind with position 0 can match only at the very start, so this tests for the prefix.
    EXPECT_EQ(s.message.rfind("--slice auto: ", 0), 0u) << s.message;
    EXPECT_NE(s.message.find(c.says), std::string::npos) << s.message;
    EXPECT_EQ(s.message.find('\n'), std::string::npos);
  }
  // The second argument caps the number of tasks: 1-9 makes nine, one more than the 8 allowed.
  const AutoSlice big = ResolveAutoSlice(
      From({{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "9"}}), 8);
  EXPECT_FALSE(big.ok);
  EXPECT_NE(big.message.find("more than 8 tasks"), std::string::npos) << big.message;
}

TEST(AutoSlice, ReadsTheProcessEnvironment) {
  // The final 1 makes setenv replace a value that is already there.
  setenv("SLURM_ARRAY_TASK_ID", "7", 1);
  setenv("SLURM_ARRAY_TASK_MIN", "1", 1);
  setenv("SLURM_ARRAY_TASK_MAX", "8", 1);
  const AutoSlice s = ResolveAutoSlice(ProcessEnvironment());
  // Removed before the checks, so the variables do not reach later tests whatever the outcome
  // here.
  unsetenv("SLURM_ARRAY_TASK_ID");
  unsetenv("SLURM_ARRAY_TASK_MIN");
  unsetenv("SLURM_ARRAY_TASK_MAX");
  EXPECT_TRUE(s.ok) << s.message;
  // Ids start at 1 here, so the id and the part number are the same: 7 - 1 + 1 = 7.
  EXPECT_EQ(s.k, 7);
  EXPECT_EQ(s.m, 8);
}

}  // namespace
