// The commands' option tables as data: the rope's options carry the rope's
// own limits, every name is one option, and each command's option list in
// docs/commands.md is the one its table gives (the page's block of each
// command, between its markers, against OptionsMarkdown of the table;
// TORVISK_WRITE_DOCS=1 writes the blocks instead, after a table changed on
// purpose).
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace torvisk;

namespace {

const std::string kPage = std::string(TORVISK_SOURCE_DIR) + "/docs/commands.md";

std::string begin(const Command& c) { return std::string("<!-- options of ") + c.name + ", made from its table -->\n"; }
const std::string kEnd = "<!-- end of options -->\n";

std::string readPage() {
  std::ifstream in(kPage);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OptionsDocs, EachCommandsListIsItsTable) {
  std::string page = readPage();
  ASSERT_FALSE(page.empty()) << kPage;
  const bool write = std::getenv("TORVISK_WRITE_DOCS") != nullptr;
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.name);
    const std::size_t at = page.find(begin(c));
    ASSERT_NE(at, std::string::npos) << "no block for " << c.name << " in " << kPage;
    const std::size_t from = at + begin(c).size();
    const std::size_t to = page.find(kEnd, from);
    ASSERT_NE(to, std::string::npos);
    const std::string want = OptionsMarkdown(c.syntax());
    if (write)
      page.replace(from, to - from, want);
    else
      EXPECT_EQ(page.substr(from, to - from), want) << "run this test with TORVISK_WRITE_DOCS=1 to write the lists";
  }
  if (write) std::ofstream(kPage) << page;
}

// The table's own words reach the page: every option, its value and help.
TEST(OptionsDocs, TheListHoldsEveryOptionWithItsHelp) {
  for (const Command& c : kCommands) {
    const std::string list = OptionsMarkdown(c.syntax());
    for (const OptionSyntax& o : c.syntax().options) {
      EXPECT_NE(list.find("| `" + o.name + "` |"), std::string::npos) << c.name << " " << o.name;
      std::string help = o.help;
      for (std::size_t i = 0; (i = help.find('|', i)) != std::string::npos; i += 2) help.replace(i, 1, "\\|");
      EXPECT_NE(list.find(help), std::string::npos) << c.name << " " << o.name;
    }
  }
}

// --w, --strands, --rope-length and --grid-density are the rope's fields
// wherever they appear, with the limits of kRopeFields.
TEST(OptionTables, TheRopesOptionsCarryTheRopesLimits) {
  const std::pair<const char*, RopeField> rope[] = {{"--w", RopeField::W},
                                                    {"--strands", RopeField::Strands},
                                                    {"--rope-length", RopeField::RopeLength},
                                                    {"--grid-density", RopeField::GridDensity}};
  int seen = 0;
  for (const Command& c : kCommands)
    for (const OptionSyntax& o : c.syntax().options)
      for (const auto& [name, field] : rope) {
        if (o.name != name) continue;
        ++seen;
        ASSERT_TRUE(o.limit) << c.name << " " << name;
        EXPECT_EQ(o.limit->lo, RopeLimit(field).lo) << c.name << " " << name;
        EXPECT_EQ(o.limit->hi, RopeLimit(field).hi) << c.name << " " << name;
        EXPECT_EQ(o.limit->whole, RopeLimit(field).whole) << c.name << " " << name;
        EXPECT_EQ(o.kind, RopeLimit(field).whole ? ValueKind::Whole : ValueKind::Number) << c.name << " " << name;
      }
  // render, mesh, page and chart take --w; all but optimum the sampling; every command --strands.
  EXPECT_EQ(seen, 4 + 2 * 6 + 7);
}

TEST(OptionTables, EachNameIsOneOptionAndEveryValuedOptionNamesItsValue) {
  for (const Command& c : kCommands) {
    const CommandSyntax& syntax = c.syntax();
    EXPECT_EQ(syntax.command, c.name);
    for (std::size_t i = 0; i < syntax.options.size(); ++i) {
      const OptionSyntax& o = syntax.options[i];
      EXPECT_EQ(o.name.rfind("--", 0), 0u) << c.name << " " << o.name;
      EXPECT_EQ(o.value.empty(), o.kind == ValueKind::Switch) << c.name << " " << o.name;
      EXPECT_FALSE(o.help.empty()) << c.name << " " << o.name;
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(syntax.options[j].name, o.name) << c.name;
    }
  }
}

}  // namespace
