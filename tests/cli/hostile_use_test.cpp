// The commands used as a hostile but ordinary user uses them: devices, FIFOs
// and links as output, signals in the middle of the work, odd view files,
// names that leave the folder, a full standard output. Nothing may be
// destroyed, nothing left half-written, nothing hang.
#include "io/file_output.h"
#include "io/view_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"

using namespace torvisk;

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
  double seconds = 0;
};

class HostileUse : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = testing::TempDir() + "torvisk_hostile_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    out_ = root_ + "/out";
    ASSERT_EQ(mkdir(out_.c_str(), 0755), 0);
  }
  void TearDown() override { (void)std::system(("rm -rf '" + root_ + "'").c_str()); }
  static bool root() { return ::geteuid() == 0; }

  // The program in a process group of its own, as a shell starts a job:
  // `signals` go to the whole group (as Ctrl-C does) at the given delays.
  // A command still running after a minute is killed and reported as -1.
  Result run(const std::string& args, const std::vector<std::pair<double, int>>& signals = {},
             const std::string& stdinFile = {}, const std::string& stdoutFile = "/dev/null",
             const std::string& waitFor = {}) {
    const std::string errFile = root_ + "/stderr.txt";
    std::string command = std::string("exec ") + TORVISK_BIN + " " + args + " 2>'" + errFile + "' >'" + stdoutFile + "'";
    if (!stdinFile.empty()) command += " <'" + stdinFile + "'";
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid, pid);
    Result r;
    int status = 0;
    std::size_t next = 0;
    bool waited = waitFor.empty();
    auto since = t0;
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      const double t = std::chrono::duration<double>(Clock::now() - t0).count();
      if (!waited && HasTemporary(waitFor)) {
        waited = true;
        since = Clock::now();
      }
      const double sinceReady = std::chrono::duration<double>(Clock::now() - since).count();
      if (waited && next < signals.size() && sinceReady >= signals[next].first) kill(-pid, signals[next++].second);
      if (t > 60) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.status = -1;
        r.err = ReadWholeFile(errFile);
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    r.err = ReadWholeFile(errFile);
    return r;
  }
  static bool HasTemporary(const std::string& folder) {
    for (const std::string& name : FilesIn(folder))
      if (name.find(kTemporaryMarker) != std::string::npos) return true;
    return false;
  }
  static bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }
  static mode_t type(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
  std::string viewFile(const std::string& name, bool singular = false) {
    ViewState v;
    for (int i = 0; i < 4; ++i) v.viewMatrix[5 * i] = 1;
    std::string error;
    EXPECT_TRUE(SaveViewFile(root_ + "/" + name, v, &error)) << error;
    if (singular) {
      std::string text = ReadWholeFile(root_ + "/" + name);
      const std::size_t at = text.find("view_matrix =");
      const std::size_t eol = text.find('\n', at);
      text.replace(at, eol - at, "view_matrix = 1 0 0 0 0 1 0 0 1 1 0 0 0 0 0 1");  // third column = first + second
      FILE* f = std::fopen((root_ + "/" + name).c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return root_ + "/" + name;
  }

  std::string root_, out_;
};

TEST_F(HostileUse, OutputDevicesAndLinksAreWrittenThroughNotReplaced) {
  ::mkdir((out_ + "/real").c_str(), 0755);
  ASSERT_EQ(::symlink("real/picture.bmp", (out_ + "/link.bmp").c_str()), 0);
  Result r = run("render --w 0.5 --size 20x10 --out '" + out_ + "/link.bmp'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(type(out_ + "/link.bmp"), S_IFLNK);
  EXPECT_EQ(ReadWholeFile(out_ + "/real/picture.bmp").substr(0, 2), "BM");
  if (!root()) GTEST_SKIP() << "device nodes need root";
  ASSERT_EQ(::mknod((out_ + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mknod((out_ + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  r = run("render --w 0.5 --size 20x10 --out '" + out_ + "/null'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(type(out_ + "/null"), S_IFCHR);
  for (const char* cmd : {"render --w 0.5 --size 20x10 --out ", "mesh --w 0.5 --grid-density 8 --out "}) {
    const std::string target = std::string(cmd).rfind("mesh", 0) == 0 ? "/full.stl" : "/full";
    if (target != "/full") {
      ASSERT_EQ(::symlink("full", (out_ + target).c_str()), 0);  // a mesh name leading to the device
    }
    r = run(std::string(cmd) + "'" + out_ + target + "'");
    EXPECT_EQ(r.status, 1) << cmd << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(type(out_ + "/full"), S_IFCHR);
  }
  EXPECT_FALSE(HasTemporary(out_));
}

TEST_F(HostileUse, DashIsStandardOutput) {
  const std::string file = root_ + "/stdout.bin";
  Result r = run("render --w 0.5 --size 20x10 --out -", {}, {}, file);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bmp = ReadWholeFile(file);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(bmp.size(), 54u + 60u * 10u);
  r = run("mesh --w 0.5 --grid-density 8 --out -", {}, {}, file);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string stl = ReadWholeFile(file);
  ASSERT_GE(stl.size(), 84u);
  std::uint32_t n = 0;
  std::memcpy(&n, stl.data() + 80, 4);
  EXPECT_EQ(stl.size(), 84u + 50u * n);
  EXPECT_NE(r.err.find("closed"), std::string::npos) << r.err;  // the report moves to stderr
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(HostileUse, EverySignalStopsALongPictureWithNothingLeft) {
  // A picture of tens of seconds; stopped a second in, between its passes.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const Result r =
        run("render --w 0.5 --size 8192x8192 --quality --out '" + out_ + "/big.png'", {{1.0, sig}});
    EXPECT_EQ(r.status, 128 + sig) << strsignal(sig) << ": " << r.err;
    // Stopped in the picture, not when its file was being written.
    EXPECT_NE(r.err.find("not written"), std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_TRUE(FilesIn(out_).empty()) << strsignal(sig);
  }
}

TEST_F(HostileUse, SignalWhileWritingRemovesTheTemporary) {
  // The longest rope as OBJ: seconds of writing, signalled once the temporary is there.
  for (const int sig : {SIGINT, SIGTERM}) {
    const Result r = run("mesh --w 0.5 --rope-length 4000 --out '" + out_ + "/rope.obj'", {{0.05, sig}}, {},
                         "/dev/null", out_);
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_TRUE(FilesIn(out_).empty()) << strsignal(sig);
  }
  // A second Ctrl-C ends it at once, still without the temporary.
  const Result r = run("mesh --w 0.5 --rope-length 4000 --out '" + out_ + "/rope.obj'", {{0.0, SIGINT}, {0.0, SIGINT}},
                       {}, "/dev/null", out_);
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(HostileUse, SeriesStopsInThePictureInHand) {
  // One picture takes many seconds: a stop that waited for it would write it.
  Result r = run("series --from 0.3 --to 0.6 --count 3 --jobs 2 --size 8192x8192 --quality --dir '" + out_ + "'",
                 {{1.5, SIGINT}});
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_NE(r.err.find("stopped by signal 2"), std::string::npos) << r.err;
  EXPECT_TRUE(FilesIn(out_).empty());
  // And twice, as an impatient user does.
  r = run("series --from 0.3 --to 0.6 --count 3 --jobs 2 --size 8192x8192 --quality --dir '" + out_ + "'",
          {{1.0, SIGINT}, {1.05, SIGINT}});
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(HostileUse, TemporaryOfAKilledWriterIsSweptOnceStale) {
  const Result r = run("render --w 0.5 --size 8192x8192 --out '" + out_ + "/big.png'", {{0.0, SIGKILL}}, {},
                       "/dev/null", out_);
  EXPECT_EQ(r.status, 128 + SIGKILL);
  std::set<std::string> left = FilesIn(out_);
  ASSERT_EQ(left.size(), 1u);
  const std::string temp = out_ + "/" + *left.begin();
  EXPECT_EQ(left.begin()->rfind(std::string("big.png") + kTemporaryMarker, 0), 0u) << *left.begin();
  // A fresh one may belong to a writer still at work: it stays.
  ASSERT_EQ(run("render --w 0.5 --size 20x10 --out '" + out_ + "/small.bmp'").status, 0);
  EXPECT_EQ(type(temp), S_IFREG);
  const timeval old[2] = {{std::time(nullptr) - 2 * kStaleTemporarySeconds, 0},
                          {std::time(nullptr) - 2 * kStaleTemporarySeconds, 0}};
  ASSERT_EQ(::utimes(temp.c_str(), old), 0);
  ASSERT_EQ(run("render --w 0.5 --size 20x10 --out '" + out_ + "/small.bmp'").status, 0);
  EXPECT_EQ(FilesIn(out_), std::set<std::string>{"small.bmp"});
}

TEST_F(HostileUse, ViewFilesAreReadOnlyFromFilesOrStandardInput) {
  const std::string good = viewFile("good.view");
  const std::string png = " --size 20x10 --out '" + out_ + "/p.bmp'";
  Result r = run("render --view -" + png, {}, good);
  EXPECT_EQ(r.status, 0) << r.err;
  // A FIFO with no writer: refused at once, not waited on.
  const std::string fifo = root_ + "/fifo.view";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Through a link, as /dev/stdin is.
  ASSERT_EQ(::symlink(fifo.c_str(), (root_ + "/stdin.view").c_str()), 0);
  const struct {
    std::string path;
    const char* reason;
  } refused[] = {{fifo, "a pipe (FIFO)"},
                 {root_ + "/stdin.view", "a pipe (FIFO)"},
                 {"/dev/zero", "a character device"},
                 {root_, "a folder"},
                 {root_ + "/none.view", "No such file"}};
  for (const auto& c : refused) {
    r = run("render --view '" + c.path + "'" + png);
    EXPECT_EQ(r.status, 2) << c.path << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
  // A byte-order mark before the first line is no fault.
  const std::string bom = root_ + "/bom.view";
  {
    const std::string text = "\xEF\xBB\xBF" + ReadWholeFile(good);
    FILE* f = std::fopen(bom.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  r = run("render --view '" + bom + "'" + png);
  EXPECT_EQ(r.status, 0) << r.err;
  // A singular view matrix can make no picture.
  r = run("render --view '" + viewFile("flat.view", true) + "' --size 20x10 --out '" + out_ + "/flat.bmp'");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("singular"), std::string::npos) << r.err;
  EXPECT_EQ(FilesIn(out_), std::set<std::string>{"p.bmp"});
}

TEST_F(HostileUse, VideoAndChartFollowTheRulesOfEveryOutput) {
  // A link as the output: its target is replaced (keeping its permissions), the link stays.
  const std::string real = root_ + "/real";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  struct Linked {
    const char* target;
    std::string args;
  };
  for (const Linked& c : {Linked{"v.mp4", "series --from 0.3 --to 0.7 --count 3 --size 32x32 --jobs 2 --video "},
                          Linked{"v.gif", "series --from 0.3 --to 0.7 --count 3 --size 32x32 --video "},
                          Linked{"c.svg", "chart --out "}}) {
    SCOPED_TRACE(c.target);
    const std::string target = real + "/" + c.target;
    const std::string link = out_ + "/link-" + c.target;
    FILE* f = std::fopen(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const Result r = run(c.args + "'" + link + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(type(link), S_IFLNK);
    EXPECT_EQ(type(target), S_IFREG);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 3);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(HasTemporary(real));
    EXPECT_FALSE(HasTemporary(out_));
  }
  // Names that cannot be written are refused in one line, before any frame or curve is drawn.
  const std::string fifo = out_ + "/pipe.mp4";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir((out_ + "/folder.webm").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((out_ + "/folder.svg").c_str(), 0755), 0);
  const std::string series = "series --from 0.3 --to 0.7 --count 400 --size 2048x2048 --quality --video ";
  for (const std::string& args :
       {series + "'" + root_ + "/missing/v.mp4'", series + "'" + out_ + "/folder.webm'", series + "'" + fifo + "'",
        std::string("chart --out '") + root_ + "/missing/c.png'", std::string("chart --out '") + out_ + "/folder.svg'"}) {
    SCOPED_TRACE(args);
    const std::set<std::string> before = FilesIn(out_);
    const Result r = run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_LT(r.seconds, 5.0);  // refused, not drawn
    EXPECT_EQ(FilesIn(out_), before);
  }
  EXPECT_EQ(type(fifo), S_IFIFO);
}

TEST_F(HostileUse, SignalDuringAVideoRemovesItsTemporary) {
  // Frames of a second or more each: the signals come once the encoder's temporary is there.
  const std::string args =
      "series --from 0.3 --to 0.7 --count 200 --size 1024x1024 --quality --jobs 2 --video '" + out_ + "/v.webm'";
  for (const int sig : {SIGINT, SIGTERM}) {
    const Result r = run(args, {{0.5, sig}}, {}, "/dev/null", out_);
    EXPECT_EQ(r.status, 128 + sig) << strsignal(sig) << ": " << r.err;
    EXPECT_TRUE(FilesIn(out_).empty()) << strsignal(sig) << ": " << r.err;
  }
  const Result r = run(args, {{0.2, SIGINT}, {0.0, SIGINT}}, {}, "/dev/null", out_);
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_TRUE(FilesIn(out_).empty()) << r.err;
}

TEST_F(HostileUse, BadArgumentsAreFoundBeforeAnyWorkWithOneLine) {
  ::mkdir((root_ + "/folder").c_str(), 0755);
  const std::string o = "'" + out_ + "/p.bmp'";
  const struct {
    std::string args;
    const char* named;
  } cases[] = {
      {"render --w 0.5 --size 8192x8192 --quality --out '" + root_ + "/folder/'", "a folder's name"},
      {"render --w 0.5 --size 8192x8192 --quality --out '" + root_ + "/folder'", "it is a folder"},
      {"render --w 0.5 --size 8192x8192 --quality --out '" + root_ + "/none/p.bmp'", "does not exist"},
      {"render --w 0.5 --size 8192x8192 --quality --out " + o + " --params-out " + o, "same file"},
      {"mesh --w 0.5 --rope-length 7850 --out '" + out_ + "/rope.txt'", ".stl, .obj, .ply, .glb or .gltf"},
      {"mesh --w 0.5 --rope-length 7850 --out '" + root_ + "/none/rope.stl'", "does not exist"},
      {"mesh --w 0.5 --scale 1e-300 --out '" + out_ + "/rope.stl'", "collapses"},
      {"series --from 0.3 --to 0.6 --count 2 --name ../escaped --dir '" + out_ + "'", "--name"},
      {"series --from 0.3 --to 0.6 --count 2 --name a/b --dir '" + out_ + "'", "--name"},
      {"series --from 0.3 --to 0.6 --count 2 --name " + std::string(300, 'n') + " --dir '" + out_ + "'", "too long"},
      {"series --from 0.3 --to 0.6 --count 2 --dir '" + root_ + "/none'", "--dir"},
      {"series --from 0.3 --to 0.6 --count 2 --jobs 1024 --dir '" + out_ + "'", "--jobs"},
      {"series --from 0.5 --to 0.5 --count 2 --dir '" + out_ + "'", "same w"},
      {"series --from 2 --to 3 --count 1 --dir '" + out_ + "'", "--count"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(OneLine(r.err)) << c.args << ": " << r.err;
  }
  EXPECT_TRUE(FilesIn(out_).empty());
  EXPECT_EQ(FilesIn(root_), (std::set<std::string>{"out", "folder", "stderr.txt"}));
}

TEST_F(HostileUse, FailedWriteToStandardOutputIsReported) {
  for (const char* args : {"params 0.5", "help", "mesh --w 0.5 --grid-density 8 --out -"}) {
    const Result r = run(args, {}, {}, "/dev/full");
    EXPECT_EQ(r.status, 1) << args << ": " << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << args << ": " << r.err;
  }
}

}  // namespace
