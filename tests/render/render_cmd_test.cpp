// The built torvisk binary's render command, run as a script would run it.
#include "read_bmp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "run_command.h"

using namespace torvisk;

namespace {

// The lambda initialises a static, so mkdtemp runs once, on the first call, and every later call
// returns the same directory.
std::string tempDir() {
  static std::string dir = [] {
    // A writable array, since mkdtemp overwrites the six X characters in place.
    char pattern[] = "/tmp/torvisk_render_cmd_XXXXXX";
    const char* d = mkdtemp(pattern);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// Exit status of torvisk render with the arguments; stderr goes to *err.
int run(const std::string& args, std::string* err = nullptr) {
  const CommandResult r = RunTorvisk("render " + args);
  if (err) *err = r.err;
  return r.status;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Reads four bytes, lowest first: F9 00 00 00 gives 249. There is no bounds check, so the caller
// must make sure that at + 3 lies inside b.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  // A byte promotes to int, where 128 or more shifted by 24 would not fit, hence the cast on the
  // top byte.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(RenderCommand, WritesADefaultSizeBmp) {
  const std::string out = tempDir() + "/default.bmp";
  std::string err;
  ASSERT_EQ(run("--w 0.707107 --out " + out, &err), 0) << err;
  std::ifstream in(out, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Must stop the test on a short file, because the header reads below go up to byte 33.
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(le32(bytes, 18), 249u);
  EXPECT_EQ(le32(bytes, 22), 481u);
  EXPECT_EQ(bytes[28] | bytes[29] << 8, 24);
  EXPECT_EQ(le32(bytes, 30), 0u);  // uncompressed
  // Not blank: the scene is in it.
  RgbImage img;
  ASSERT_TRUE(ReadBmp(out, &img, &err)) << err;
  long coloured = 0;
  // One channel other than 255 is enough to count a pixel; 5000 is about 4% of the 249 x 481 =
  // 119769 pixels.
  for (std::size_t i = 0; i + 2 < img.rgb.size(); i += 3)
    if (img.rgb[i] != 255 || img.rgb[i + 1] != 255 || img.rgb[i + 2] != 255) ++coloured;
  EXPECT_GT(coloured, 5000);
}

TEST(RenderCommand, PngWithOptions) {
  const std::string out = tempDir() + "/opts.png";
  std::string err;
  ASSERT_EQ(run("--w 0.5 --out " + out + " --size 120x200 --quality --grid --hide helix2,tip,line"
                " --rope-length 20 --grid-density 12 --turn 10,-5 --turn 0,3",
                &err),
            0)
      << err;
  std::ifstream in(out, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  // Byte 0 of a PNG signature is not a letter, so the name is taken from bytes 1 to 3. A failed
  // read leaves zeros, which do not match.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

struct BadCase {
  const char* name;
  const char* args;
  const char* named;  // the argument the message must name
};
class RenderBadArgs : public testing::TestWithParam<BadCase> {};
TEST_P(RenderBadArgs, ExitTwoWithOneLineNamingTheArgument) {
  std::string err;
  const std::string out = tempDir() + "/bad_" + GetParam().name + ".bmp";
  // The output path comes last, so in MissingValue the word after --w is --out, and the message
  // must still name --w.
  EXPECT_EQ(run(std::string(GetParam().args) + " --out " + out, &err), 2);
  EXPECT_NE(err.find(GetParam().named), std::string::npos) << err;
  // The first newline must also be the last character. An empty message would give npos on both
  // sides, so it is the search above that rules it out.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_FALSE(exists(out));
}
// Each case name becomes part of a test name and of an output file name, so keep it unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderBadArgs,
    testing::Values(BadCase{"NoW", "--size 10x10", "--w"}, BadCase{"WOne", "--w 1", "--w"},
                    BadCase{"WZero", "--w 0", "--w"}, BadCase{"WText", "--w abc", "--w"},
                    BadCase{"WComma", "--w 0,5", "--w"}, BadCase{"SizeZero", "--w 0.5 --size 0x10", "--size"},
                    BadCase{"SizeHuge", "--w 0.5 --size 8193x10", "--size"},
                    BadCase{"SizeShape", "--w 0.5 --size 100", "--size"},
                    BadCase{"Hide", "--w 0.5 --hide helix1", "--hide"},
                    BadCase{"Rope", "--w 0.5 --rope-length 0", "--rope-length"},
                    BadCase{"Density", "--w 0.5 --grid-density 2", "--grid-density"},
                    BadCase{"Turn", "--w 0.5 --turn 3", "--turn"}, BadCase{"Unknown", "--w 0.5 --colour red", "--colour"},
                    BadCase{"MissingValue", "--w", "--w"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderCommand, MissingOutIsABadArgument) {
  std::string err;
  EXPECT_EQ(run("--w 0.5", &err), 2);
  EXPECT_NE(err.find("--out"), std::string::npos);
}

TEST(RenderCommand, UnwritablePathIsRefusedBeforeRendering) {
  const std::string out = tempDir() + "/no/such/dir/p.bmp";
  std::string err;
  EXPECT_EQ(run("--w 0.6 --out " + out, &err), 2);
  EXPECT_NE(err.find(out), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_FALSE(exists(out));
}

class RemoveTempDir : public testing::Environment {
 public:
  void TearDown() override { (void)std::system(("rm -rf " + tempDir()).c_str()); }
};
// Registered while statics are initialised, before the tests start; GoogleTest owns the object and
// deletes it.
const auto* const kCleanup = testing::AddGlobalTestEnvironment(new RemoveTempDir);

}  // namespace
