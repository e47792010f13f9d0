/*
 * Writes small pictures with the BMP and PNG writers and checks the files byte by byte and by
 * decoding them again. Pattern and MixedRows make reproducible pixels, Bytes loads the stored
 * file, and the header fields are then picked out by offset or the whole is decoded by ReadBmp,
 * stb_image or libpng. The tests share one fixture whose scratch folder is emptied before a test
 * and deleted after it, so a listing of that folder also shows whether a writer left a stray file.
 * Failure cases expect an exception whose text names the target.
 */
#include "io/image_file.h"

#include "failure_text.h"
#include "read_bmp.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace torvisk;

namespace fs = std::filesystem;

namespace {

// Fills the picture with a fixed sequence, so a failure repeats exactly. Byte 7 is 7 * 37 + 1 =
// 260, kept as 4. The i / 7 term stops the bytes from simply repeating every 256, so swapped rows
// or channels show up in a comparison.
RgbImage Pattern(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<unsigned char>((i * 37 + i / 7) & 0xff);
  return image;
}

std::vector<unsigned char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Store(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads a little-endian number, as BMP stores them. The top byte is widened to unsigned first,
// because a byte of 128 or more shifted by 24 does not fit an int. Nothing checks the range: the
// caller must know that at + 3 lies inside the vector.
std::uint32_t U32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The process id in the folder's name keeps test processes running at the same time apart. Tests
// within one process use the same path one after another, which is why SetUp clears it first.
class ImageFile : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("torvisk_image_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The overloads that take an error code do not throw, so a failed cleanup cannot turn into a
    // test failure. The permissions are reset on the scratch folder itself, not on folders inside
    // it.
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  // Directory order is unspecified and the names are not sorted, so the result can be compared
  // directly with a list of at most one name, as the tests here do.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir;
};

TEST_F(ImageFile, BmpRoundTripWithRowPaddingAndHeader) {
  // Widths 1, 2, 3 and 4 need 1, 2, 3 and 0 padding bytes a row, which covers all the cases; 249
  // is a longer row of 747 bytes padded to 748.
  const int sizes[][2] = {{1, 1}, {2, 3}, {3, 2}, {4, 3}, {5, 7}, {249, 4}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const RgbImage image = Pattern(w, h);
    const fs::path path = dir / "picture.bmp";
    std::string error;
    ASSERT_NO_THROW(WriteBmp(path.string(), image));

    const std::vector<unsigned char> b = Bytes(path);
    // Rows are rounded up to a multiple of four bytes: width 5 has 15 bytes of pixels and takes
    // (15 + 3) / 4 * 4 = 16.
    const std::size_t row = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    // This has to stop the test on a mismatch, since the lines below index the header and the rows
    // without any bounds check. The 54 is the 14-byte file header plus the 40-byte info header.
    ASSERT_EQ(b.size(), 54 + row * h);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 6), 0u);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(U32(b, 18), static_cast<std::uint32_t>(w));
    EXPECT_EQ(U32(b, 22), static_cast<std::uint32_t>(h)) << "positive height: bottom-up";
    EXPECT_EQ(U16(b, 26), 1);
    EXPECT_EQ(U16(b, 28), 24);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 34), row * h);
    // The resolution is in pixels a metre: 72 / 0.0254 is 2834.6, rounded to 2835.
    EXPECT_EQ(U32(b, 38), 2835u);
    EXPECT_EQ(U32(b, 42), 2835u);
    EXPECT_EQ(U32(b, 46), 0u);
    EXPECT_EQ(U32(b, 50), 0u);
    // The first row in the file is the picture's bottom row, in BGR order,
    // and the padding bytes are zero.
    const std::size_t bottom = static_cast<std::size_t>(h - 1) * w * 3;
    EXPECT_EQ(b[54], image.rgb[bottom + 2]);
    EXPECT_EQ(b[55], image.rgb[bottom + 1]);
    EXPECT_EQ(b[56], image.rgb[bottom]);
    for (int y = 0; y < h; ++y) {
      for (std::size_t p = static_cast<std::size_t>(w) * 3; p < row; ++p) EXPECT_EQ(b[54 + y * row + p], 0);
    }

    RgbImage back;
    ASSERT_TRUE(ReadBmp(path.string(), &back, &error)) << error;
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.rgb, image.rgb);
  }
  // All the sizes were written to the same name, so a single entry also shows that replacing the
  // earlier picture left no temporary.
  EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"});
}

// Turns a written file into its top-down form by hand: the header is kept, the four stored rows
// are put in reverse order and the height is made negative. The reader must then give the same
// pixels and a positive height.
TEST_F(ImageFile, ReadsTopDownBmp) {
  const RgbImage image = Pattern(3, 4);
  const fs::path path = dir / "a.bmp";
  ASSERT_NO_THROW(WriteBmp(path.string(), image));
  std::vector<unsigned char> b = Bytes(path);
  // Three pixels take 9 bytes, padded to 12.
  const std::size_t row = 12;
  std::vector<unsigned char> flipped(b.begin(), b.begin() + 54);
  for (int y = 3; y >= 0; --y) flipped.insert(flipped.end(), b.begin() + 54 + y * row, b.begin() + 54 + (y + 1) * row);
  const std::int32_t negative = -4;
  // Stores -4 at offset 22 as two's complement, lowest byte first: fc ff ff ff. The conversion to
  // unsigned makes the shifts plain bit moves.
  for (int i = 0; i < 4; ++i) flipped[22 + i] = static_cast<unsigned char>((static_cast<std::uint32_t>(negative) >> (8 * i)) & 0xff);
  Store(path, flipped);
  RgbImage back;
  std::string error;
  ASSERT_TRUE(ReadBmp(path.string(), &back, &error)) << error;
  EXPECT_EQ(back.height, 4);
  EXPECT_EQ(back.rgb, image.rgb);
}

// Each bad file but the first two is a valid 5x5 picture of 54 + 5 * 16 = 134 bytes with one thing
// changed, so a refusal can be put down to that change.
TEST_F(ImageFile, ReadBmpRejectsWhatIsNotA24BitBmp) {
  const fs::path good = dir / "good.bmp";
  ASSERT_NO_THROW(WriteBmp(good.string(), Pattern(5, 5)));
  const std::vector<unsigned char> b = Bytes(good);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});
  // One byte short is enough: the last row is incomplete even though the missing byte is padding.
  cases.push_back({"truncated", std::vector<unsigned char>(b.begin(), b.end() - 1)});
  auto bits32 = b;
  bits32[28] = 32;
  cases.push_back({"32 bits", bits32});
  auto compressed = b;
  compressed[30] = 1;
  cases.push_back({"compressed", compressed});
  auto offset = b;
  // The two bytes make the pixel offset 65535, far beyond the 134 bytes of the file.
  offset[10] = 0xff;
  offset[11] = 0xff;
  cases.push_back({"offset past the end", offset});
  for (const Case& c : cases) {
    const fs::path path = dir / "bad.bmp";
    Store(path, c.bytes);
    RgbImage image;
    std::string error;
    EXPECT_FALSE(ReadBmp(path.string(), &image, &error)) << c.name;
    EXPECT_NE(error.find(path.string()), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  RgbImage image;
  EXPECT_FALSE(ReadBmp((dir / "missing.bmp").string(), &image, &error));
  EXPECT_NE(error.find("missing.bmp"), std::string::npos) << error;
}

TEST_F(ImageFile, PngIsWrittenAndDecodesToTheSamePixels) {
  const RgbImage image = Pattern(7, 5);
  const fs::path path = dir / "picture.png";
  ASSERT_NO_THROW(WritePng(path.string(), image));
  const std::vector<unsigned char> b = Bytes(path);
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GE(b.size(), 8u);
  EXPECT_TRUE(std::equal(signature, signature + 8, b.begin()));
  int w = 0, h = 0, n = 0;
  // The final 3 asks for RGB whatever the file holds, so the buffer is 7 * 5 * 3 bytes and can be
  // compared with the picture directly. The buffer belongs to stb_image and is released with
  // stbi_image_free.
  unsigned char* pixels = stbi_load_from_memory(b.data(), static_cast<int>(b.size()), &w, &h, &n, 3);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  EXPECT_TRUE(std::equal(image.rgb.begin(), image.rgb.end(), pixels));
  stbi_image_free(pixels);
  EXPECT_EQ(Entries(), std::vector<std::string>{"picture.png"});
}

// Rows that each of the encoder's choices suits: noise, a ramp along the row,
// a row repeating the one above, flat colour.
std::vector<unsigned char> MixedRows(int width, int height, int channels, unsigned seed) {
  // The row kind follows y % 4, so a picture of one row is noise alone and it takes four rows to
  // have all kinds. The fixed seed gives the same noise on each run.
  std::mt19937 random(seed);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  std::vector<unsigned char> px(rowBytes * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    unsigned char* row = px.data() + static_cast<std::size_t>(y) * rowBytes;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      switch (y % 4) {
        case 0: row[i] = static_cast<unsigned char>(random()); break;
        case 1: row[i] = static_cast<unsigned char>(i / static_cast<std::size_t>(channels) * 3 + i % 3 * 50); break;
        // Copies from the row above through a negative index, which needs signed arithmetic. This
        // case starts at y = 2, so there is always a row above.
        case 2: row[i] = row[static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(rowBytes)]; break;
        default: row[i] = 255; break;
      }
    }
  }
  return px;
}

// Decoded by libpng, which refuses a chunk whose CRC or a stream whose
// checksum is wrong; empty when it refuses.
std::vector<unsigned char> DecodeStrictly(const std::vector<unsigned char>& file, int channels, int* w, int* h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  // The format must be chosen before PNG_IMAGE_SIZE is used, because the buffer size depends on
  // its channel count. No alpha is dropped or added as long as the caller passes the count the
  // file was written with.
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
  return px;
}

TEST_F(ImageFile, PngPixelsSurviveAStrictReaderAtEverySize) {
  const int sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {333, 201}, {1600, 9}};
  for (const auto& size : sizes)
    for (int channels : {3, 4}) {
      const int width = size[0], height = size[1];
      const std::vector<unsigned char> px = MixedRows(width, height, channels, static_cast<unsigned>(width * 7 + channels));
      const fs::path path = dir / "mixed.png";
      if (channels == 3) {
        RgbImage image{width, height, px};
        ASSERT_NO_THROW(WritePng(path.string(), image));
      } else {
        RgbaImage image{width, height, px};
        ASSERT_NO_THROW(WritePngRgba(path.string(), image));
      }
      int w = 0, h = 0;
      const std::vector<unsigned char> decoded = DecodeStrictly(Bytes(path), channels, &w, &h);
      ASSERT_FALSE(decoded.empty()) << width << "x" << height << " with " << channels << " channels";
      EXPECT_EQ(w, width);
      EXPECT_EQ(h, height);
      EXPECT_TRUE(decoded == px) << width << "x" << height << " with " << channels << " channels";
    }
}

// PNG stores its numbers with the highest byte first, the reverse of U32.
std::uint32_t Big32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// 300 dpi is 300 / 0.0254 = 11811 pixels a metre. The PNG's chunk, pHYs
// with 11811 on both axes and the unit 1 (metre), has the CRC 0x78a53f76
// (worked out with Python's zlib.crc32).
TEST_F(ImageFile, ResolutionInTheBmpHeaderAndAPngChunk) {
  const RgbImage image = Pattern(5, 3);
  RgbaImage rgba;
  rgba.width = 5;
  rgba.height = 3;
  rgba.rgba.assign(5 * 3 * 4, 200);
  ASSERT_NO_THROW(WriteBmp((dir / "a.bmp").string(), image, 300));
  const std::vector<unsigned char> bmp = Bytes(dir / "a.bmp");
  EXPECT_EQ(U32(bmp, 38), 11811u);
  EXPECT_EQ(U32(bmp, 42), 11811u);
  ASSERT_NO_THROW(WriteBmp((dir / "b.bmp").string(), image));
  EXPECT_EQ(U32(Bytes(dir / "b.bmp"), 38), 2835u);  // 72 dpi when none is given
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    const fs::path plain = dir / "plain.png", at300 = dir / "at300.png";
    ASSERT_NO_THROW(alpha ? WritePngRgba(plain.string(), rgba) : WritePng(plain.string(), image));
    ASSERT_NO_THROW(alpha ? WritePngRgba(at300.string(), rgba, 300) : WritePng(at300.string(), image, 300));
    const std::vector<unsigned char> a = Bytes(plain), b = Bytes(at300);
    const std::vector<unsigned char> chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x2e, 0x23, 0, 0, 0x2e, 0x23, 1,
                                              0x78, 0xa5, 0x3f, 0x76};
    // The chunk adds 4 bytes of length, 4 of type, 9 of data and 4 of CRC, 21 in all. The
    // signature and IHDR before it take 8 + 25 = 33, so the remainder of the file moves from
    // offset 33 to 54.
    ASSERT_EQ(b.size(), a.size() + 21);
    // Signature and IHDR, then the chunk, then the rest as without it.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 33, b.begin()));
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), b.begin() + 33));
    EXPECT_TRUE(std::equal(a.begin() + 33, a.end(), b.begin() + 54));
    EXPECT_EQ(Big32(b, 41), 11811u);
  }
}

TEST_F(ImageFile, WriteImageFileChoosesTheFormatByName) {
  const RgbImage image = Pattern(2, 2);
  const struct {
    const char* name;
    // Only a last extension of .png, in upper or lower case, selects PNG. A name without an
    // extension, "png" without its dot and "e.png.bmp" all become BMP.
    unsigned char first;
  } cases[] = {{"a.png", 0x89}, {"b.PnG", 0x89}, {"c.bmp", 'B'}, {"d", 'B'}, {"e.png.bmp", 'B'}, {"png", 'B'}};
  for (const auto& c : cases) {
    ASSERT_NO_THROW(WriteImageFile((dir / c.name).string(), image));
    EXPECT_EQ(Bytes(dir / c.name).at(0), c.first) << c.name;
  }
}

TEST_F(ImageFile, ExistingFileIsReplacedWhole) {
  const fs::path path = dir / "picture.bmp";
  // The old file is much longer than the new one, so a writer that overwrote it without cutting it
  // short would leave a tail and fail the size check of 90 bytes.
  Store(path, std::vector<unsigned char>(100000, 'x'));
  ASSERT_NO_THROW(WriteBmp(path.string(), Pattern(3, 3)));
  EXPECT_EQ(fs::file_size(path), 54u + 12u * 3u);
  ASSERT_NO_THROW(WritePng(path.string(), Pattern(3, 3)));
  EXPECT_EQ(Bytes(path).at(0), 0x89);
  EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"});
  // A picture gets the usual permissions, not a temporary file's private ones.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask can only be read by setting it, hence the two calls above. With a mask of 022 the
  // expected mode is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A temporary named after its target with a marker and six characters added would go past 255
// here, so the writer has to manage with a shorter one.
TEST_F(ImageFile, NameAtTheLengthLimitIsStillWritten) {
  const std::string name = std::string(251, 'n') + ".bmp";  // 255, the longest a name can be
  ASSERT_NO_THROW(WriteBmp((dir / name).string(), Pattern(2, 2)));
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

TEST_F(ImageFile, FailuresNameTheFileAndLeaveNothingBehind) {
  const RgbImage image = Pattern(4, 4);
  // A folder that does not exist.
  {
    const fs::path path = dir / "no" / "such" / "folder" / "p.bmp";
    std::string error = FailureOf([&] { WriteBmp(path.string(), image); });
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  }
  // The target is a folder: the rename fails after the data are written.
  {
    fs::create_directory(dir / "taken.bmp");
    std::string error = FailureOf([&] { WriteBmp((dir / "taken.bmp").string(), image); });
    EXPECT_NE(error.find("taken.bmp"), std::string::npos) << error;
    EXPECT_THROW(WritePng((dir / "taken.bmp").string(), image), Failure);
    EXPECT_TRUE(fs::is_directory(dir / "taken.bmp"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.bmp"});
    // Removed so that the last block can expect an entirely empty folder.
    fs::remove(dir / "taken.bmp");
  }
  // Empty or inconsistent pictures are refused before anything is created.
  {
    RgbImage empty;
    RgbImage wrongSize = Pattern(3, 3);
    wrongSize.rgb.pop_back();
    RgbImage negative = Pattern(2, 2);
    // The product of -2, -2 and 3 is 12, exactly the number of bytes held, so comparing sizes
    // alone would accept this picture; the sign has to be checked too.
    negative.width = -2;
    negative.height = -2;
    for (const RgbImage* bad : {&empty, &wrongSize, &negative}) {
      std::string error = FailureOf([&] { WriteBmp((dir / "x.bmp").string(), *bad); });
      EXPECT_NE(error.find("x.bmp"), std::string::npos) << error;
      error = FailureOf([&] { WritePng((dir / "x.png").string(), *bad); });
      EXPECT_NE(error.find("x.png"), std::string::npos) << error;
    }
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(ImageFile, ReadOnlyFolderFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const fs::path sub = dir / "locked";
  fs::create_directory(sub);
  // Read and execute let the folder be entered and listed, but no file can be created in it.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  std::string error = FailureOf([&] { WriteBmp((sub / "p.bmp").string(), Pattern(2, 2)); });
  EXPECT_NE(error.find("p.bmp"), std::string::npos) << error;
  // TearDown resets the outer folder alone, so write permission is given back here; without it, a
  // file left inside could not be deleted.
  fs::permissions(sub, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(sub));
}

}  // namespace
