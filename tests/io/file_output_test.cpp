// Where output goes: devices and FIFOs written in place, links followed,
// a full disk leaving the old file, temporaries removed and swept.
#include "io/file_output.h"

#include "base/stop_request.h"
#include "io/image_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "failure_text.h"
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
  static void write(const std::string& path, const std::string& text) {
    ReplaceFileWith(path, std::vector<unsigned char>(text.begin(), text.end()));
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
  EXPECT_NO_THROW(write(at("null"), "picture"));
  EXPECT_EQ(type(at("null")), S_IFCHR);
  std::string error = FailureOf([&] { write(at("full"), "picture"); });
  EXPECT_EQ(type(at("full")), S_IFCHR);
  // The real reason, naming the file.
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_NE(error.find(at("full")), std::string::npos) << error;
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"null", "full"}));
  // A block device is refused before anything is written.
  ASSERT_EQ(::mknod(at("disk").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
  error = FailureOf([&] { CheckOutputPath(at("disk")); });
  EXPECT_NE(error.find("block device"), std::string::npos) << error;
  EXPECT_EQ(type(at("disk")), S_IFBLK);
}

TEST_F(OutputFileTest, FifoIsWrittenThroughToItsReader) {
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  // The reader opens first without waiting, so the writer finds it and the
  // few bytes fit the pipe: nothing here can hang.
  const int fd = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_NO_THROW(write(at("pipe"), "through the pipe"));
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
  ASSERT_NO_THROW(write(at("link2.bmp"), "new"));
  EXPECT_EQ(type(at("link.bmp")), S_IFLNK);
  EXPECT_EQ(type(at("link2.bmp")), S_IFLNK);
  EXPECT_EQ(ReadWholeFile(at("real/picture.bmp")), "new");
  ASSERT_NO_THROW(write(at("dangling.bmp"), "made"));
  EXPECT_EQ(type(at("dangling.bmp")), S_IFLNK);
  EXPECT_EQ(ReadWholeFile(at("real/new.bmp")), "made");
  expectNoTemporaries(dir_);
  expectNoTemporaries(at("real"));
  // A cycle is refused with its reason.
  ASSERT_EQ(::symlink("loop-b", at("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", at("loop-b").c_str()), 0);
  error = FailureOf([&] { write(at("loop-a"), "x"); });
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
    std::string error = FailureOf([&] { CheckOutputPath(c.path); });
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    EXPECT_NE(error.find("\"" + c.path + "\""), std::string::npos) << error;
    EXPECT_THROW(write(c.path, "x"), Failure) << c.path;
  }
  EXPECT_EQ(ReadWholeFile(at("plain")), "x");
  EXPECT_NO_THROW(CheckOutputPath("-"));
  EXPECT_NO_THROW(CheckOutputPath(at("new.bmp")));
}

TEST_F(OutputFileTest, FullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  if (!root()) GTEST_SKIP() << "mounting a small file system needs root";
  mount_ = at("small");
  ASSERT_EQ(::mkdir(mount_.c_str(), 0755), 0);
  ASSERT_EQ(::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  mounted_ = true;
  store(mount_ + "/picture.bmp", "the good picture");
  std::string error = FailureOf([&] { write(mount_ + "/picture.bmp", std::string(3 << 20, 'x')); });
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_NE(error.find("picture.bmp"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(mount_ + "/picture.bmp"), "the good picture");
  EXPECT_EQ(FilesIn(mount_), std::set<std::string>{"picture.bmp"});
}

TEST_F(OutputFileTest, TemporaryCarriesTheMarkerAndGoesOnRemoval) {
  OutputFile file;
  ASSERT_NO_THROW(file.Open(at("mesh.stl")));
  ASSERT_TRUE(file.Write(std::string(3 << 20, 'x')));  // past the buffer: on disk
  const std::set<std::string> during = FilesIn(dir_);
  ASSERT_EQ(during.size(), 1u);
  const std::string temp = *during.begin();
  EXPECT_EQ(temp.rfind(std::string("mesh.stl") + kTemporaryMarker, 0), 0u) << temp;
  EXPECT_EQ(temp.size(), std::string("mesh.stl").size() + std::string(kTemporaryMarker).size() + 6);
  // What a signal handler calls.
  RemoveTemporariesNow();
  EXPECT_TRUE(FilesIn(dir_).empty());
  EXPECT_THROW(file.Commit(), Failure);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(OutputFileTest, StopRequestAbandonsTheFile) {
  store(at("kept.bmp"), "old");
  OutputFile file;
  ASSERT_NO_THROW(file.Open(at("kept.bmp")));
  RequestStop(SIGINT);
  file.Write(std::string(3 << 20, 'x'));
  EXPECT_THROW(file.Commit(), Failure);
  ClearStopRequest();
  EXPECT_EQ(ReadWholeFile(at("kept.bmp")), "old");
  EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"kept.bmp"});
}

TEST_F(OutputFileTest, SweepRemovesOnlyAbandonedTemporariesOfOurOwn) {
  const std::string marker = kTemporaryMarker;
  // A writer at work: its temporary is locked however old it is.
  OutputFile live;
  ASSERT_NO_THROW(live.Open(at("live.bmp")));
  ASSERT_TRUE(live.Write(std::string(2 << 20, 'x')));
  std::string liveTemp;
  for (const std::string& n : FilesIn(dir_))
    if (n.rfind("live.bmp" + marker, 0) == 0) liveTemp = n;
  ASSERT_FALSE(liveTemp.empty());
  const timeval old[2] = {{std::time(nullptr) - 86400, 0}, {std::time(nullptr) - 86400, 0}};
  ASSERT_EQ(::utimes(at(liveTemp).c_str(), old), 0);
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {"a.bmp" + marker + "Ab3xYz", true},   // as the writer names them, abandoned
      {marker + "Zz1yY2", true},             // the bare form, for long names
      {"b.bmp" + marker + "abc", false},     // too short for the pattern
      {"c.bmp" + marker + "abcdefg", false},  // too long
      {"d.bmp" + marker + "ab cde", false},  // a blank is no letter or digit
      {"e.bmp" + marker + "ab\xc3\xa9" "cd", false},  // nor is a byte of another script
      {"f.bmp" + marker + "Ab3xYz.bmp", false},
      {"a.bmp", false},
  };
  for (const auto& c : cases) store(at(c.name), "x");
  ::mkdir(at("g" + marker + "Folder").c_str(), 0755);  // a folder is no temporary
  std::set<std::string> expected = {liveTemp, "g" + marker + "Folder"};
  for (const auto& c : cases)
    if (!c.removed) expected.insert(c.name);
  if (root()) {
    // Another user's abandoned temporary stays.
    const std::string theirs = "h.bmp" + marker + "Other1";
    store(at(theirs), "x");
    ASSERT_EQ(::chown(at(theirs).c_str(), 65534, 65534), 0);
    expected.insert(theirs);
  }
  EXPECT_EQ(SweepStaleTemporaries(dir_), 2);
  EXPECT_EQ(FilesIn(dir_), expected);
  // The live writer goes on unharmed.
  EXPECT_NO_THROW(live.Commit());
  EXPECT_EQ(ReadWholeFile(at("live.bmp")).size(), std::size_t{2} << 20);
}

TEST_F(OutputFileTest, TheTemporaryOfAWriterKilledOutrightIsAbandoned) {
  // A writer killed with SIGKILL (which no handler sees): its lock goes with
  // it, so the next sweep takes the temporary, however young.
  const pid_t child = fork();
  if (child == 0) {
    OutputFile f;
    if (!FailureOf([&] { f.Open(at("killed.bmp")); }).empty() || !f.Write(std::string(2 << 20, 'x'))) _exit(1);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(FilesIn(dir_).size(), 1u);
  EXPECT_EQ(SweepStaleTemporaries(dir_), 1);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(OutputFileTest, AParentRemovesWhatAKilledChildWasWriting) {
  // The table of temporaries shared with children, as a series' parent has it
  // when its second signal kills the workers.
  ASSERT_TRUE(ShareTemporariesWithChildren());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    OutputFile f;
    if (!FailureOf([&] { f.Open(at("worker.bmp")); }).empty()) _exit(1);
    (void)!::write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(FilesIn(dir_).size(), 1u);
  // This process's own temporaries are not the child's.
  RemoveTemporariesNow();
  ASSERT_EQ(FilesIn(dir_).size(), 1u);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  RemoveTemporariesOf(child);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (!root()) GTEST_SKIP() << "files of another user need root";
  const struct {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {
      {"theirs.bmp", 65534, 65534, 0600},
      {"shared.bmp", 0, 65534, 0640},
      {"setgid.bmp", 65534, 65534, 02750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(at(c.name), "old");
    ASSERT_EQ(::chown(at(c.name).c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(at(c.name).c_str(), c.mode), 0);
    ASSERT_NO_THROW(write(at(c.name), "new"));
    struct stat st {};
    ASSERT_EQ(::stat(at(c.name).c_str(), &st), 0);
    EXPECT_EQ(ReadWholeFile(at(c.name)), "new");
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  expectNoTemporaries(dir_);
}

// Runs f as the unprivileged user nobody (65534) in a child and returns
// what it wrote into *out; false when the child could not become nobody.
bool AsNobody(const std::function<std::string()>& f, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const std::string text = f();
    (void)!::write(fds[1], text.data(), text.size());
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  *out = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether nobody can reach the folder at all: not where a folder above it
// is closed to others (a root folder of mode 0700, as some container and
// chroot tools make it).
bool NobodyReaches(const std::string& folder) {
  std::string said;
  return AsNobody([&] { return std::string(::access(folder.c_str(), X_OK) == 0 ? "y" : "n"); }, &said) &&
         said == "y";
}

TEST_F(OutputFileTest, LinksInSharedFoldersAreFollowedOnlyWhereTheKernelWould) {
  if (!root()) GTEST_SKIP() << "links of another user need root";
  // A sticky, world-writable folder like /tmp, owned by root, with links
  // made by root, by the user nobody, and by the folder's owner for nobody.
  const std::string shared = at("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string victim = at("victim.bmp");
  store(victim, "precious");
  struct Link {
    const char* name;
    uid_t owner;
  };
  for (const Link& l : {Link{"roots", 0}, Link{"nobodys", 65534}}) {
    const std::string link = shared + "/" + l.name + ".bmp";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), l.owner, l.owner), 0);
  }
  // root follows its own link, and refuses nobody's, before writing anything.
  std::string error;
  EXPECT_NO_THROW(CheckOutputPath(shared + "/roots.bmp"));
  error = FailureOf([&] { CheckOutputPath(shared + "/nobodys.bmp"); });
  EXPECT_NE(error.find("\"" + shared + "/nobodys.bmp\""), std::string::npos) << error;
  EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
  EXPECT_THROW(write(shared + "/nobodys.bmp", "planted"), Failure);
  // Also as a folder on the way, and when the folder is not world-writable
  // any more, where every link is followed.
  ASSERT_EQ(::symlink(at("").c_str(), (shared + "/dir").c_str()), 0);
  ASSERT_EQ(::lchown((shared + "/dir").c_str(), 65534, 65534), 0);
  EXPECT_THROW(CheckOutputPath(shared + "/dir/victim.bmp"), Failure);
  EXPECT_EQ(ReadWholeFile(victim), "precious");
  ASSERT_EQ(::chmod(shared.c_str(), 01755), 0);
  EXPECT_NO_THROW(CheckOutputPath(shared + "/nobodys.bmp"));
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  // nobody follows its own link, root's being the folder owner's.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  if (!NobodyReaches(dir_)) GTEST_SKIP() << "the user nobody cannot reach " << dir_;
  ASSERT_EQ(::chown(victim.c_str(), 65534, 65534), 0);
  std::string said;
  ASSERT_TRUE(AsNobody(
      [&] {
        return std::string(FailureOf([&] { CheckOutputPath(shared + "/nobodys.bmp"); }).empty() ? "y" : "n") +
               (FailureOf([&] { CheckOutputPath(shared + "/roots.bmp"); }).empty() ? "y" : "n");
      },
      &said));
  EXPECT_EQ(said, "yy");
  expectNoTemporaries(shared);
}

TEST_F(OutputFileTest, WhatCannotBeWrittenIsRefusedBeforeAnyWork) {
  // A folder whose path leaves no room for the temporary beside the name.
  std::string deep = dir_;
  while (deep.size() < 4080) {
    deep += "/" + std::string(std::min<std::size_t>(200, 4080 - deep.size() - 1), 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep.size();
  }
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {deep + "/p.bmp", "the system's limit"},
      {at(std::string(256, 'n')), "File name too long"},
      {at("a\nb/p.bmp"), "a\\nb/p.bmp\": the folder"},  // the name shown on one line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 60));
    std::string error = FailureOf([&] { CheckOutputPath(c.path); });
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  if (!root()) GTEST_SKIP() << "the unprivileged cases need root to become another user";
  // In a sticky folder, another user's file, which the rename could not replace.
  const std::string shared = at("sticky");
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  store(shared + "/roots.bmp", "root's");
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  if (!NobodyReaches(dir_)) GTEST_SKIP() << "the user nobody cannot reach " << dir_;
  // And a folder nobody may not write in.
  ASSERT_EQ(::mkdir(at("closed").c_str(), 0755), 0);
  std::string said;
  ASSERT_TRUE(AsNobody(
      [&] {
        const std::string a = FailureOf([&] { CheckOutputPath(shared + "/roots.bmp"); });
        const std::string b = FailureOf([&] { CheckOutputPath(at("closed/p.bmp")); });
        const std::string c = FailureOf([&] { CheckOutputPath(shared + "/mine.bmp"); });
        return a + "|" + b + "|" + (c.empty() ? "ok" : c);
      },
      &said));
  EXPECT_NE(said.find("belongs to another user, and in the sticky folder"), std::string::npos) << said;
  EXPECT_NE(said.find("cannot create files in \"" + at("closed") + "\": Permission denied"), std::string::npos)
      << said;
  EXPECT_EQ(said.substr(said.rfind('|') + 1), "ok");
  EXPECT_EQ(ReadWholeFile(shared + "/roots.bmp"), "root's");
}

TEST_F(OutputFileTest, AFileSizeLimitIsAWriteErrorThatKeepsTheOldFile) {
  store(at("old.bmp"), "the old picture");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);  // as the program does
    const rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string error = FailureOf([&] { write(at("old.bmp"), std::string(3 << 20, 'x')); });
    (void)!::write(fds[1], error.data(), error.size());
    _exit(0);
  }
  close(fds[1]);
  char buf[4096];
  const ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  waitpid(child, nullptr, 0);
  const std::string error(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(error, "Cannot write \"" + at("old.bmp") + "\": File too large");
  EXPECT_EQ(ReadWholeFile(at("old.bmp")), "the old picture");
  EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"old.bmp"});
}

TEST_F(OutputFileTest, StandardOutputIsKnownByTheFileItIs) {
  // In a child whose standard output is a pipe this test reads.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  store(at("file.bmp"), "x");
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    std::string names;
    for (const char* n : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
      names += IsStandardOutput(n) && WrittenInPlace(n) ? "y" : "n";
    names += IsStandardOutput(at("file.bmp")) ? "y" : "n";
    names += SameFile("-", "/dev/stdout") ? "y" : "n";
    names += FailureOf([] { CheckOutputsApart({{"--out", "-"}, {"--params-out", "/dev/fd/1"}}, {}); });
    // Written through the descriptor, whatever the name.
    FailureOf([&] {
      OutputFile f;
      f.Open("/dev/stdout");
      f.Write("[" + names + "]");
      f.Commit();
    });
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(got, "[yyyyny--params-out \"/dev/fd/1\" names the same file as --out - (standard output)]");
}

TEST_F(OutputFileTest, AnOutputThatIsAnInputIsRefused) {
  store(at("in.view"), "view");
  ASSERT_EQ(::link(at("in.view").c_str(), at("hard.view").c_str()), 0);
  ASSERT_EQ(::symlink("in.view", at("soft.view").c_str()), 0);
  const std::vector<NamedPath> inputs = {{"--view", at("in.view")}};
  const struct {
    std::string out;
    bool refused;
  } cases[] = {
      {at("in.view"), true}, {at("hard.view"), true}, {at("soft.view"), true}, {at("./in.view"), true},
      {at("other.view"), false}, {"-", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string error = FailureOf([&] { CheckOutputsApart({{"--out", c.out}}, inputs); });
    EXPECT_EQ(!error.empty(), c.refused) << error;
    if (c.refused) {
      EXPECT_NE(error.find("is the file read by --view"), std::string::npos) << error;
    }
  }
  // Two outputs on one file, also by another name or through a link.
  EXPECT_THROW(CheckOutputsApart({{"--out", at("a.bmp")}, {"--params-out", at("./a.bmp")}}, {}), Failure);
  EXPECT_THROW(CheckOutputsApart({{"--out", at("soft.view")}, {"--params-out", at("hard.view")}}, {}), Failure);
  EXPECT_NO_THROW(CheckOutputsApart({{"--out", at("a.bmp")}, {"--params-out", at("a.csv")}}, {}));
  // The null device keeps nothing, so two outputs may both be thrown away.
  EXPECT_NO_THROW(CheckOutputsApart({{"--out", "/dev/null"}, {"--params-out", "/dev/null"}}, {}));
  EXPECT_EQ(ReadWholeFile(at("in.view")), "view");
}

}  // namespace
