/*
 * Runs HasExtension over a table of paths and extensions and compares its verdict with the
 * expected one, differences of case and folder parts included.
 */
#include "base/file_name.h"

#include <gtest/gtest.h>

using namespace torvisk;

namespace {

// A name must stand before the dot, so ".png" and "dir/.png" are refused; "e.png/" is refused too,
// as nothing follows its slash.
TEST(HasExtension, LastComponentEndsInItInAnyCase) {
  const struct {
    const char* path;
    const char* extension;
    bool has;
  } cases[] = {
      {"a.png", ".png", true},     {"dir/b.PnG", ".png", true},   {"x.y.webm", ".webm", true},
      {"c.png.bmp", ".png", false}, {"png", ".png", false},       {".png", ".png", false},
      {"dir/.png", ".png", false}, {"d.pngx", ".png", false},     {"e.png/", ".png", false},
      {"f.svgz", ".svg", false},   {"-", ".stl", false},          {"", ".stl", false},
      {"g.Stl", ".stl", true},     {"h.stl", ".obj", false},      {"i.mp4", ".mp4", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HasExtension(c.path, c.extension), c.has) << c.path << " " << c.extension;
}

}  // namespace
