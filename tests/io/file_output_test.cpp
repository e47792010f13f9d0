// Where output goes: devices and FIFOs written in place, links followed,
// a full disk leaving the old file, temporaries removed and swept.
#include "io/file_output.h"
#include "io/image_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "test_files.h"

using namespace torvisk;

namespace {

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = testing::TempDir() + "torvisk_output_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  static bool root() { return ::geteuid() == 0; }
  static mode_t type(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
  static void store(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  static bool write(const std::string& path, const std::string& text, std::string* error) {
    return ReplaceFileWith(path, std::vector<unsigned char>(text.begin(), text.end()), error);
  }
  // No name in the folder carries the temporaries' marker.
  void expectNoTemporaries(const std::string& folder) {
    for (const std::string& name : FilesIn(folder))
      EXPECT_EQ(name.find(kTemporaryMarker), std::string::npos) << name;
  }

  std::string dir_;
  std::string mount_;
  bool mounted_ = false;
};

TEST_F(OutputFileTest, DevicesAreWrittenInPlaceAndNeverReplaced) {
  if (!root()) GTEST_SKIP() << "making device nodes needs root";
  // Copies of /dev/null and /dev/full in a folder of the test's own.
  ASSERT_EQ(::mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mknod(at("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  std::string error;
  EXPECT_TRUE(write(at("null"), "picture", &error)) << error;
  EXPECT_EQ(type(at("null")), S_IFCHR);
  EXPECT_FALSE(write(at("full"), "picture", &error));
  EXPECT_EQ(type(at("full")), S_IFCHR);
  // The real reason, naming the file.
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_NE(error.find(at("full")), std::string::npos) << error;
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"null", "full"}));
  // A block device is refused before anything is written.
  ASSERT_EQ(::mknod(at("disk").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
  EXPECT_FALSE(CheckOutputPath(at("disk"), &error));
  EXPECT_NE(error.find("block device"), std::string::npos) << error;
  EXPECT_EQ(type(at("disk")), S_IFBLK);
}

TEST_F(OutputFileTest, FifoIsWrittenThroughToItsReader) {
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  // The reader opens first without waiting, so the writer finds it and the
  // few bytes fit the pipe: nothing here can hang.
  const int fd = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string error;
  EXPECT_TRUE(write(at("pipe"), "through the pipe", &error)) << error;
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  const std::string received(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(received, "through the pipe");
  EXPECT_EQ(type(at("pipe")), S_IFIFO);
  expectNoTemporaries(dir_);
}

TEST_F(OutputFileTest, SymbolicLinksStayAndTheirTargetIsReplaced) {
  ::mkdir(at("real").c_str(), 0755);
  store(at("real/picture.bmp"), "old");
  ASSERT_EQ(::symlink("real/picture.bmp", at("link.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("link.bmp", at("link2.bmp").c_str()), 0);  // a chain of two
  ASSERT_EQ(::symlink("real/new.bmp", at("dangling.bmp").c_str()), 0);
  std::string error;
  ASSERT_TRUE(write(at("link2.bmp"), "new", &error)) << error;
  EXPECT_EQ(type(at("link.bmp")), S_IFLNK);
  EXPECT_EQ(type(at("link2.bmp")), S_IFLNK);
  EXPECT_EQ(ReadWholeFile(at("real/picture.bmp")), "new");
  ASSERT_TRUE(write(at("dangling.bmp"), "made", &error)) << error;
  EXPECT_EQ(type(at("dangling.bmp")), S_IFLNK);
  EXPECT_EQ(ReadWholeFile(at("real/new.bmp")), "made");
  expectNoTemporaries(dir_);
  expectNoTemporaries(at("real"));
  // A cycle is refused with its reason.
  ASSERT_EQ(::symlink("loop-b", at("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", at("loop-b").c_str()), 0);
  EXPECT_FALSE(write(at("loop-a"), "x", &error));
  EXPECT_NE(error.find("Too many levels"), std::string::npos) << error;
}

TEST_F(OutputFileTest, PathsThatCannotBeWrittenAreNamedWithTheirReason) {
  ::mkdir(at("folder").c_str(), 0755);
  store(at("plain"), "x");
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {at("folder"), "it is a folder"},
      {at("folder") + "/", "a folder's name"},
      {at("missing/p.bmp"), "does not exist"},
      {at("plain/p.bmp"), "is not a folder"},
      {"", "empty"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CheckOutputPath(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    EXPECT_NE(error.find("\"" + c.path + "\""), std::string::npos) << error;
    EXPECT_FALSE(write(c.path, "x", &error)) << c.path;
  }
  EXPECT_EQ(ReadWholeFile(at("plain")), "x");
  EXPECT_TRUE(CheckOutputPath("-", nullptr));
  EXPECT_TRUE(CheckOutputPath(at("new.bmp"), nullptr));
}

TEST_F(OutputFileTest, FullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  if (!root()) GTEST_SKIP() << "mounting a small file system needs root";
  mount_ = at("small");
  ASSERT_EQ(::mkdir(mount_.c_str(), 0755), 0);
  ASSERT_EQ(::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  mounted_ = true;
  store(mount_ + "/picture.bmp", "the good picture");
  std::string error;
  EXPECT_FALSE(write(mount_ + "/picture.bmp", std::string(3 << 20, 'x'), &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_NE(error.find("picture.bmp"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(mount_ + "/picture.bmp"), "the good picture");
  EXPECT_EQ(FilesIn(mount_), std::set<std::string>{"picture.bmp"});
}

TEST_F(OutputFileTest, TemporaryCarriesTheMarkerAndGoesOnRemoval) {
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.Open(at("mesh.stl"), &error)) << error;
  ASSERT_TRUE(file.Write(std::string(3 << 20, 'x')));  // past the buffer: on disk
  const std::set<std::string> during = FilesIn(dir_);
  ASSERT_EQ(during.size(), 1u);
  const std::string temp = *during.begin();
  EXPECT_EQ(temp.rfind(std::string("mesh.stl") + kTemporaryMarker, 0), 0u) << temp;
  EXPECT_EQ(temp.size(), std::string("mesh.stl").size() + std::string(kTemporaryMarker).size() + 6);
  // What a signal handler calls.
  RemoveTemporariesNow();
  EXPECT_TRUE(FilesIn(dir_).empty());
  EXPECT_FALSE(file.Commit(&error));
  EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(OutputFileTest, StopRequestAbandonsTheFile) {
  store(at("kept.bmp"), "old");
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.Open(at("kept.bmp"), &error)) << error;
  RequestStop(SIGINT);
  file.Write(std::string(3 << 20, 'x'));
  EXPECT_FALSE(file.Commit(&error));
  ClearStopRequest();
  EXPECT_EQ(ReadWholeFile(at("kept.bmp")), "old");
  EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"kept.bmp"});
}

TEST_F(OutputFileTest, SweepRemovesOnlyOldTemporariesOfOurOwn) {
  const std::string marker = kTemporaryMarker;
  const std::string oldTemp = "a.bmp" + marker + "Ab3xYz", freshTemp = "b.bmp" + marker + "Qw9eRt",
                    shortName = "c.bmp" + marker + "abc", bare = marker + "Zz1yY2", mine = "a.bmp",
                    oldFolder = "d" + marker + "Folder";
  for (const std::string& n : {oldTemp, freshTemp, shortName, bare, mine}) store(at(n), "x");
  ::mkdir(at(oldFolder).c_str(), 0755);
  const timeval old[2] = {{std::time(nullptr) - 2 * kStaleTemporarySeconds, 0},
                          {std::time(nullptr) - 2 * kStaleTemporarySeconds, 0}};
  for (const std::string& n : {oldTemp, shortName, bare, mine, oldFolder}) ::utimes(at(n).c_str(), old);
  std::set<std::string> expected = {freshTemp, shortName, mine, oldFolder};
  if (root()) {
    // Another user's old temporary stays.
    const std::string theirs = "e.bmp" + marker + "Other1";
    store(at(theirs), "x");
    ASSERT_EQ(::chown(at(theirs).c_str(), 65534, 65534), 0);
    ::utimes(at(theirs).c_str(), old);
    expected.insert(theirs);
  }
  EXPECT_EQ(SweepStaleTemporaries(dir_), 2);
  EXPECT_EQ(FilesIn(dir_), expected);
}

}  // namespace
