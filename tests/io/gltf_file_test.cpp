// The pieces of the glTF writer that the validator does not see on its own.
#include "base/html_text.h"
#include "io/gltf_file.h"
#include "io/page_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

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

// The numbers after "key": in the document's list, up to the list that
// follows it, in order.
std::vector<std::uint64_t> numbersIn(const std::string& json, const std::string& list, const std::string& next,
                                     const std::string& key) {
  const std::size_t from = json.find("\"" + list + "\":[");
  const std::size_t to = json.find("\"" + next + "\":[", from);
  std::vector<std::uint64_t> out;
  const std::string part = json.substr(from, to - from);
  const std::regex number("\"" + key + "\":([0-9]+)");
  for (std::sregex_iterator it(part.begin(), part.end(), number), end; it != end; ++it)
    out.push_back(std::stoull((*it)[1]));
  return out;
}

// Index 65535 is the one a 16-bit index buffer may not hold (it is the
// value the format keeps back): a part of 65,535 vertices, indices 0 to
// 65,534, still takes 16 bits; one of 65,536 takes 32.
TEST(GltfFile, IndicesAreWideFromTheVertexThatNeedsIndex65535) {
  const struct {
    std::uint32_t vertices;
    std::uint64_t componentType, indexBytes;
  } cases[] = {{3, 5123, 2}, {65534, 5123, 2}, {65535, 5123, 2}, {65536, 5125, 4}, {65537, 5125, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertices);
    GltfPart part;
    part.name = "strand 1";
    part.colorSlot = 1;
    part.closed = true;
    part.placements.resize(1);
    for (std::uint32_t i = 0; i < c.vertices; ++i) {
      part.mesh.positions.push_back({static_cast<float>(i % 256), static_cast<float>(i / 256), 0.0f});
      part.mesh.normals.push_back({0.0f, 0.0f, 1.0f});
    }
    const std::uint32_t last = c.vertices - 1;
    part.mesh.triangles = {{0, 1, last}, {last, last - 1, 0}};
    GltfModel model;
    model.parts.push_back(std::move(part));
    std::string glb;
    ASSERT_TRUE(EmitGlb(model, [&](const void* d, std::size_t n) {
      glb.append(static_cast<const char*>(d), n);
      return true;
    }));
    ASSERT_EQ(glb.size(), GlbLength(model));
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    const std::string json = glb.substr(20, jsonLength);
    const std::size_t bin = 20 + jsonLength + 8;
    // Accessors: positions, normals, indices; so are the buffer views.
    const auto types = numbersIn(json, "accessors", "bufferViews", "componentType");
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[2], c.componentType);
    const auto offsets = numbersIn(json, "bufferViews", "buffers", "byteOffset");
    const auto lengths = numbersIn(json, "bufferViews", "buffers", "byteLength");
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(lengths[2], 6 * c.indexBytes);
    // The indices read back as they were given, the last vertex's whole.
    std::vector<std::uint32_t> got;
    for (int k = 0; k < 6; ++k) {
      std::uint32_t v = 0;
      std::memcpy(&v, glb.data() + bin + offsets[2] + k * c.indexBytes, c.indexBytes);
      got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 1, last, last, last - 1, 0}));
  }
}

}  // namespace
