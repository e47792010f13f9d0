// Names in messages: quoted, with whatever could break the line escaped.
#include "base/quoted.h"

#include <gtest/gtest.h>

using namespace torvisk;

namespace {

TEST(Quoted, EveryNameStaysOneReadableLine) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"p.bmp", "\"p.bmp\""},
      {"", "\"\""},
      {"a b/c'd.bmp", "\"a b/c'd.bmp\""},
      {"two\nlines.bmp", "\"two\\nlines.bmp\""},
      {"cr\r.bmp", "\"cr\\r.bmp\""},
      {"tab\t.bmp", "\"tab\\t.bmp\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"esc\x1b[31m.bmp", "\"esc\\x1b[31m.bmp\""},
      {"del\x7f", "\"del\\x7f\""},
      {"say \"hi\".bmp", "\"say \\\"hi\\\".bmp\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"gr\xc3\xbc\xc3\x9f.bmp", "\"gr\xc3\xbc\xc3\x9f.bmp\""},  // UTF-8 as it is
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.name), c.shown);
}

}  // namespace
