// torvisk page as a user runs it: what it refuses, and the page it writes.
// What the page shows is checked in a browser by tests/web.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "io/gltf_file.h"
#include "io/page_file.h"
#include "mesh/rope_scene.h"
#include "model/helix.h"
#include "model/picture_settings.h"
#include "model/strands.h"
#include "run_command.h"
#include "test_files.h"

using namespace torvisk;

namespace {

// Each search restarts one character past the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa". The tests use it where finding a text is not enough and the exact number
// of times matters.
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. The cases looped
// over inside one test do share the folder, and several of them write the same p.html again.
class PageCommand : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no command is given a path built on
  // an empty folder name.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  TempFolder dir_{"torvisk_page"};
};

// Each case pairs the arguments after "page" with a fragment its message must contain. The
// fragment names the option or rule at fault, so a case refused for some other reason still fails.
TEST_F(PageCommand, BadArgumentsExitTwoInOneLineAndWriteNothing) {
  const std::string html = dir_ / "p.html";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--w", "0.5"}, "--out is missing"},
      {{"--out", dir_ / "p.txt"}, "must end in .html or .htm"},
      {{"--out", dir_ / "missing/p.html"}, "missing/p.html"},
      {{"--out", html, "--w", "1"}, "--w"},
      {{"--out", html, "--strands", "17"}, "--strands"},
      {{"--out", html, "--w", "0.5", "--from", "0.1", "--to", "0.9", "--count", "4"}, "--w is for one rope"},
      {{"--out", html, "--from", "0.1", "--count", "4"}, "--to is missing"},
      {{"--out", html, "--from", "0.1", "--to", "0.9", "--count", "1"}, "--count '1' is not a whole number from 2"},
      {{"--out", html, "--from", "-0.1", "--to", "0.9", "--count", "4"}, "--from '-0.1' is not a number from 0 to 1"},
      {{"--out", html, "--from", "0.5", "--to", "0.5", "--count", "4"}, "the same w"},
      {{"--out", html, "--hide", "box,nose"}, "--hide 'box,nose' is not a list of box, handles, tip, props"},
      {{"--out", html, "--hide", "line"}, "--hide 'line' is not a list of box, handles, tip, props"},
      // Past what a browser reads in one page: refused before any rope is made.
      {{"--out", html, "--from", "0.1", "--to", "0.9", "--count", "3", "--grid-density", "1000", "--rope-length", "12"},
       "million tube vertices"},
      {{"--out", html, "--from", "0.1", "--to", "0.9", "--count", "600"}, "million tube vertices"},
      // Few vertices, but 9001 ropes with their props: 594 MB, a text longer than a browser holds.
      {{"--out", html, "--from", "0.1", "--to", "0.9", "--count", "9000", "--rope-length", "222", "--grid-density",
        "3"},
       "more than the 256 MiB a browser reads as one page"},
      {{"--out", html, "--look", "top"}, "--look 'top' is none of start, side, end, oblique"},
      {{"--out", html, "--frozen", "--look", "side"}, "--look is for a page that computes its ropes"},
      {{"--out", html, "--from", "0.1", "--to", "0.9", "--count", "4", "--axes"}, "--axes is for a page that computes"},
  };
  for (const auto& [args, text] : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> all = {"page"};
    all.insert(all.end(), args.begin(), args.end());
    const CommandResult r = RunTorvisk(all);
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can only match at the very start, so this is a starts-with check. The
    // same idiom is used for the doctype and for the write errors below.
    EXPECT_EQ(r.err.rfind("torvisk page: ", 0), 0u) << r.err;
    // One newline in all of stderr means one finished line: no usage text after it and no second
    // complaint.
    EXPECT_EQ(CountOf(r.err, "\n"), 1) << r.err;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    // The folder is common to all the cases, so a file left by one refusal would also fail every
    // case after it. The first case to report is the one to look at.
    EXPECT_TRUE(FilesIn(dir_.path()).empty());
  }
}

// The rope the command puts on a page, built as it builds it.
GltfModel PageRope(double w, int strands, double rope, int grid) {
  // The order matters: w and the strand count go in before the parameters are computed from them,
  // and the sampling inputs before SampleRope. Only then are the strand and prop parts built from
  // the state.
  HelixState s;
  s.w = w;
  s.StrandCount = strands;
  ComputeRopeParameters(s);
  SetSamplingInputs(s, rope, grid);
  SampleRope(s);
  std::vector<ScenePart> parts;
  for (int k = 0; k < SampledStrandCount(s); ++k) parts.push_back(BuildStrandPart(s, k));
  for (ScenePart& p : BuildPropParts(s)) parts.push_back(std::move(p));
  GltfModel model = MakeGltfModel(parts, DefaultSceneColors(), NumbersOf(s), 1.0);
  // The length bound is compared with a file the command wrote, so the model must match the
  // command's in this setting as well. If the command stops quantizing, this has to follow.
  model.quantized = true;
  return model;
}

// The bound has to hold from both sides. For a file of 1,000,000 bytes it must lie between
// 1,000,000 and 1,100,000: lower would let through pages that are too long, higher would refuse
// pages that fit.
TEST_F(PageCommand, ThePagesCountIsNeverBelowWhatItWrites) {
  const struct {
    // The initialisers follow this order with rope last, so {2, 12, 3, 22} is 2 strands, 12 steps,
    // grid density 3 and rope length 22.
    int strands, count, grid;
    double rope;
  } cases[] = {{2, 12, 3, 22}, {3, 40, 5, 60}, {8, 3, 40, 40}, {2, 200, 3, 222}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.strands) + " strands, " + std::to_string(c.count) + " steps");
    const std::string html = dir_ / "p.html";
    const CommandResult r =
        RunTorvisk({"page", "--out", html, "--from", "0.1", "--to", "0.9", "--count", std::to_string(c.count),
                    "--strands", std::to_string(c.strands), "--grid-density", std::to_string(c.grid),
                    "--rope-length", std::to_string(c.rope)});
    ASSERT_EQ(r.status, 0) << r.err;
    const double written = static_cast<double>(ReadWholeFile(html).size());
    PageContent page;
    // This repeats the title the command gives a series, so that the bound is taken for the same
    // page content. Steps are one fewer than ropes: 12 steps make 13 ropes.
    page.title = "Torvisk rope series: w = 0.1 to 0.9, " + std::to_string(c.strands) + " strands, " +
                 std::to_string(c.count + 1) + " ropes";
    page.ropes = static_cast<std::size_t>(c.count + 1);
    // One model, at the first w of the series, stands for all its ropes; how many there are comes
    // from page.ropes.
    const double counted = static_cast<double>(PageLengthBound(page, PageRope(0.1, c.strands, c.rope, c.grid)));
    EXPECT_GE(counted, written);
    EXPECT_LE(counted, 1.1 * written) << "a count this far above refuses pages that would do";
  }
}

TEST_F(PageCommand, WritesOneWholePageTitledWithTheRope) {
  struct Case {
    std::vector<std::string> args;
    std::string title;
    int ropes;          // frozen ropes the page holds
    // Empty for frozen pages, which skips the checks on computed pages. The numbers carry 17
    // significant digits, so 0.3 appears as 0.29999999999999999 here while the title says 0.3.
    std::string start;  // what a page that computes its ropes starts with
  };
  const std::vector<Case> cases = {
      {{}, "Torvisk rope: w = 0.707107, 2 strands", 0,
       R"({"w":0.70710700000000004,"strands":2,"ropeLength":40,"gridDensity":40,"look":"start","axes":false})"},
      {{"--w", "0.3", "--strands", "4", "--grid-density", "8", "--rope-length", "12.5", "--look", "end", "--axes"},
       "Torvisk rope: w = 0.3, 4 strands", 0,
       R"({"w":0.29999999999999999,"strands":4,"ropeLength":12.5,"gridDensity":8,"look":"end","axes":true})"},
      {{"--frozen"}, "Torvisk rope: w = 0.707107, 2 strands", 1, ""},
      {{"--w", "0.3", "--strands", "4", "--grid-density", "8", "--frozen"}, "Torvisk rope: w = 0.3, 4 strands", 1, ""},
      {{"--from", "0.1", "--to", "0.9", "--count", "4", "--grid-density", "8"},
       "Torvisk rope series: w = 0.1 to 0.9, 2 strands, 5 ropes", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + (c.start.empty() ? " (frozen)" : ""));
    std::vector<std::string> all = {"page", "--out", dir_ / "p.html"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    const CommandResult r = RunTorvisk(all);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string page = ReadWholeFile(dir_ / "p.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<title>" + c.title + "</title>"), std::string::npos);
    EXPECT_NE(page.find(">" + c.title + "</h1>"), std::string::npos);
    EXPECT_EQ(CountOf(page, "\"glb\":\""), c.ropes);
    if (!c.start.empty()) {
      // The bracket before and the closing tag after pin the settings as the whole content of
      // their script element, so an extra or missing entry fails.
      EXPECT_NE(page.find(">" + c.start + "</script>"), std::string::npos);
      // The rope model rides inside: WebAssembly ("\0asm", version 1) in a data: URI.
      EXPECT_EQ(CountOf(page, "data:application/octet-stream;base64,AGFzbQEAAAA"), 1);
    }
    // No placeholder with this prefix may be left unfilled in the finished page.
    EXPECT_EQ(page.find("@TORVISK_"), std::string::npos);
    // "</html>" and its newline are 8 characters, so a page cut short or with anything after its
    // end fails.
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    // The exact set also rules out a temporary file left beside the page.
    EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"p.html"}));
  }
}

// --hide names the props the page's switches leave out when it opens, in
// the page's data once each and in their own order, only when it is given;
// props is all three. Both kinds of page take it.
TEST_F(PageCommand, HiddenPropsGoIntoThePagesData) {
  const struct {
    std::vector<std::string> hide;
    std::string data;  // the data's "hide" entry, or none
  } cases[] = {
      {{}, ""},
      {{"--hide", "box"}, "\"hide\":[\"box\"]"},
      {{"--hide", "tip,box", "--hide", "box"}, "\"hide\":[\"box\",\"tip\"]"},
      {{"--hide", "props"}, "\"hide\":[\"box\",\"handles\",\"tip\"]"},
  };
  // The page that computes its ropes ends its data with the entry; the
  // frozen page puts it before its ropes.
  const struct {
    std::vector<std::string> kind;
    std::string after;
  } pages[] = {{{}, "}"}, {{"--frozen"}, ",\"ropes\":["}};
  for (const auto& p : pages)
    for (const auto& c : cases) {
      std::vector<std::string> all = {"page", "--out", dir_ / "p.html", "--grid-density", "8"};
      all.insert(all.end(), p.kind.begin(), p.kind.end());
      all.insert(all.end(), c.hide.begin(), c.hide.end());
      SCOPED_TRACE(c.data + (p.kind.empty() ? "" : " --frozen"));
      const CommandResult r = RunTorvisk(all);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string page = ReadWholeFile(dir_ / "p.html");
      if (c.data.empty()) {
        // Without --hide the key itself must be absent; an empty list would fail too.
        EXPECT_EQ(page.find("\"hide\":"), std::string::npos);
      } else {
        // Joining the entry to what follows it checks content and place at once: "hide":["box"]
        // must be followed by } on a computing page and by ,"ropes":[ on a frozen one.
        EXPECT_EQ(CountOf(page, c.data + p.after), 1) << "beside the rope's numbers";
      }
    }
}

// On Linux /dev/full opens normally but every write fails as if the disk were full, so the error
// arises only while the page is being written.
TEST_F(PageCommand, AFailedWriteSaysSoAndFails) {
  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen" : "computing");
    std::vector<std::string> args = {"page", "--out", "/dev/full"};
    if (frozen) args.push_back("--frozen");
    const CommandResult r = RunTorvisk(args);
    // Status 1 marks a failed run, against 2 for refused arguments. It also shows that this path,
    // which has no .html ending, got past the check that refuses p.txt.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("torvisk page: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
  }
}

}  // namespace
