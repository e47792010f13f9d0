// The pieces of the glTF writer that the validator does not see on its own.
#include "io/gltf_file.h"
#include "io/page_file.h"

#include <gtest/gtest.h>

#include <string>

using namespace torvisk;

namespace {

// Feeds the text to a sink in runs of at most piece bytes, so the same input can be split across
// the three-byte groups of the encoding in different places. piece must be above zero, or the loop
// would not advance.
std::string base64(const std::string& text, std::size_t piece) {
  std::string out;
  Base64Sink sink([&out](const void* d, std::size_t n) {
    out.append(static_cast<const char*>(d), n);
    return true;
  });
  for (std::size_t at = 0; at < text.size(); at += piece) sink.Put(text.data() + at, std::min(piece, text.size() - at));
  // Only here is the end known: a group left at one or two bytes, as in "f" or "fo", needs its
  // padding.
  sink.Finish();
  return out;
}

// The test vectors of RFC 4648, given whole and a byte at a time.
TEST(Base64Sink, EncodesTheRfcVectorsInAnyPieces) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [text, code] : vectors) {
    EXPECT_EQ(base64(text, 100), code) << text;
    EXPECT_EQ(base64(text, 1), code) << text;
  }
  // The length is given because the zero byte would end a C string. The result needs both / and +.
  const std::string bytes("\xff\x00\xfe", 3);
  EXPECT_EQ(base64(bytes, 2), "/wD+");
}

TEST(GltfFile, KnowsItsNames) {
  bool binary = false;
  EXPECT_TRUE(GltfFileExtension("a/rope.GLB", &binary));
  EXPECT_TRUE(binary);
  EXPECT_TRUE(GltfFileExtension("rope.gltf", &binary));
  EXPECT_FALSE(binary);
  for (const char* name : {"rope.stl", "rope", "rope.glb.txt", "glb"}) EXPECT_FALSE(GltfFileExtension(name)) << name;
  EXPECT_EQ(HtmlText("w < 1 & \"H\" > 0"), "w &lt; 1 &amp; &quot;H&quot; &gt; 0");
}

}  // namespace
