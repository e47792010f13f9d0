// The commands used as a hostile but ordinary user uses them: devices, FIFOs
// and links as output, links planted in shared folders, signals in every
// phase of the work, encoders that misbehave, limits on file size and
// memory, pipes closed early, odd view files and names. Nothing may be
// destroyed, nothing left half-written or running, nothing hang; every
// failure is one line with its status.
//
// Signals are sent when the command has reached the phase they are meant for
// (its handlers are in place, its workers or its encoder are there, its
// temporary is made, the encoder's input is full), never after a fixed delay.
#include "io/file_output.h"
#include "io/view_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"

using namespace torvisk;

namespace {

using Clock = std::chrono::steady_clock;

// A command that does not end this long after its last signal hangs.
constexpr double kHangSeconds = 30;

struct Result {
  int status = -1;  // exit status, or 128 + signal; -1 when it hung
  std::string err;
  double sinceSignal = 0;  // seconds from the last signal to the end
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file of /proc, or "" when its process has gone (a read of a file whose
// process ends under it fails, which a stream would throw for).
std::string ReadProc(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return n < 0 ? std::string() : text;
}

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> kids;
  DIR* d = opendir("/proc");
  if (!d) return kids;
  while (dirent* e = readdir(d)) {
    const int p = std::atoi(e->d_name);
    if (p <= 0) continue;
    const std::string stat = ReadProc("/proc/" + std::to_string(p) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid && state != 'Z')
      kids.push_back(p);
  }
  closedir(d);
  return kids;
}

// True when the process has its handlers for SIGINT, SIGTERM and SIGHUP in
// place: from then on a signal asks it to stop.
bool Catches(pid_t pid) {
  const std::string status = ReadProc("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  const unsigned long long caught = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  const unsigned long long want = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGHUP - 1));
  return (caught & want) == want;
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Gone, or dead and waiting for whoever reaps it now.
bool Ended(pid_t pid) {
  if (Gone(pid)) return true;
  const std::string stat = ReadProc("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Polls until the event; false when it has not come within a minute.
bool WaitUntil(const std::function<bool()>& event) {
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    if (event()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool HasTemporary(const std::string& folder) {
  for (const std::string& name : FilesIn(folder))
    if (name.find(kTemporaryMarker) != std::string::npos) return true;
  return false;
}

// The program in a process group of its own, as a shell starts a job.
class Job {
 public:
  Job(const std::string& line, const std::string& errFile) : errFile_(errFile) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
    t0_ = Clock::now();
  }
  ~Job() {
    if (!ended_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::string err() const { return ReadWholeFile(errFile_); }

  // Waits until the event, polling; false when the job ended first or the
  // event did not come within a minute.
  bool WaitFor(const std::function<bool()>& event) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
      if (event()) return true;
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // To the whole group, as Ctrl-C does; or to the command alone, as a
  // batch scheduler's kill does.
  void Signal(int sig, bool group = true) {
    kill(group ? -pid_ : pid_, sig);
    signalled_ = Clock::now();
  }
  Result End() {
    Result r;
    const auto until = Clock::now() + std::chrono::duration<double>(kHangSeconds + 60);
    while (!ended_) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        break;
      }
      if (Clock::now() > until) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
        r.err = err();
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto end = Clock::now();
    r.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : WIFSIGNALED(status_) ? 128 + WTERMSIG(status_) : -1;
    r.err = err();
    r.sinceSignal = std::chrono::duration<double>(end - (signalled_ ? *signalled_ : t0_)).count();
    return r;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string errFile_;
  Clock::time_point t0_;
  std::optional<Clock::time_point> signalled_;
};

// How a command is run: shell commands before it (ulimit), variables for its
// environment, a program it runs under (setpriv), its standard output and
// input.
struct How {
  std::string before;
  std::string env;
  std::string as;
  std::string out = "/dev/null";
  std::string in;
};

class HostileUse : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = testing::TempDir() + "torvisk_hostile_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    out_ = root_ + "/out";
    ASSERT_EQ(mkdir(out_.c_str(), 0755), 0);
  }
  void TearDown() override { (void)std::system(("rm -rf " + Quote(root_)).c_str()); }
  static bool root() { return ::geteuid() == 0; }

  // The shell line that runs torvisk with args, its standard error in a file.
  std::string Line(const std::string& args, const How& how = {}) {
    std::string line = how.before + " exec " + how.as + " env -u DISPLAY EGL_PLATFORM=surfaceless " + how.env + " " +
                       TORVISK_BIN + " " + args + " 2>" + Quote(errFile()) + " >" + Quote(how.out);
    if (!how.in.empty()) line += " <" + Quote(how.in);
    return line;
  }
  std::string errFile() const { return root_ + "/stderr.txt"; }
  Result Run(const std::string& args, const How& how = {}) {
    Job job(Line(args, how), errFile());
    return job.End();
  }
  static bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }
  static mode_t type(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
  static void Store(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string ViewFile(const std::string& name) {
    ViewState v;
    for (int i = 0; i < 4; ++i) v.viewMatrix[5 * i] = 1;
    EXPECT_NO_THROW(SaveViewFile(root_ + "/" + name, v));
    return root_ + "/" + name;
  }
  // A folder of its own on PATH with one program, the fake encoder (its
  // shell without what a sanitizer's test run preloads).
  std::string FakeEncoder(const std::string& body) {
    const std::string dir = root_ + "/bin";
    mkdir(dir.c_str(), 0755);
    Store(dir + "/ffmpeg", "#!/usr/bin/env -S -u LD_PRELOAD bash\n" + body + "\n");
    chmod((dir + "/ffmpeg").c_str(), 0755);
    return "PATH=" + Quote(dir) + ":\"$PATH\"";
  }
  // Every process of the job's tree but the command, and the command itself
  // once the workers are there.
  static std::function<bool()> HasWorkers(const Job& job, std::size_t n) {
    return [&job, n] {
      const auto kids = ChildrenOf(job.pid());
      if (kids.size() < n) return false;
      for (const pid_t k : kids)
        if (!Catches(k)) return false;
      return true;
    };
  }

  std::string root_, out_;
};

TEST_F(HostileUse, OutputDevicesAndLinksAreWrittenThroughNotReplaced) {
  ::mkdir((out_ + "/real").c_str(), 0755);
  ASSERT_EQ(::symlink("real/picture.bmp", (out_ + "/link.bmp").c_str()), 0);
  Result r = Run("render --w 0.5 --size 20x10 --out " + Quote(out_ + "/link.bmp"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(type(out_ + "/link.bmp"), S_IFLNK);
  EXPECT_EQ(ReadWholeFile(out_ + "/real/picture.bmp").substr(0, 2), "BM");
  if (!root()) GTEST_SKIP() << "device nodes need root";
  ASSERT_EQ(::mknod((out_ + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mknod((out_ + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  r = Run("render --w 0.5 --size 20x10 --out " + Quote(out_ + "/null"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(type(out_ + "/null"), S_IFCHR);
  ASSERT_EQ(::symlink("full", (out_ + "/full.stl").c_str()), 0);  // a mesh name leading to the device
  for (const std::string& args : {"render --w 0.5 --size 20x10 --out " + Quote(out_ + "/full"),
                                  "mesh --w 0.5 --grid-density 8 --out " + Quote(out_ + "/full.stl")}) {
    r = Run(args);
    EXPECT_EQ(r.status, 1) << args << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(type(out_ + "/full"), S_IFCHR);
  }
  EXPECT_FALSE(HasTemporary(out_));
}

TEST_F(HostileUse, StandardOutputIsKnownByTheFileItIsWhateverItsName) {
  const std::string file = root_ + "/stdout.bin";
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    How how;
    how.out = file;
    Result r = Run(std::string("render --w 0.5 --size 20x10 --out ") + name, how);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bmp = ReadWholeFile(file);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(bmp.size(), 54u + 60u * 10u);
    // The mesh's report goes to standard error, whatever standard output is called.
    r = Run(std::string("mesh --w 0.5 --grid-density 8 --out ") + name, how);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string stl = ReadWholeFile(file);
    ASSERT_GE(stl.size(), 84u);
    std::uint32_t n = 0;
    std::memcpy(&n, stl.data() + 80, 4);
    EXPECT_EQ(stl.size(), 84u + 50u * n);
    EXPECT_NE(r.err.find("closed"), std::string::npos) << r.err;
  }
  // Two outputs onto one file are refused before any work, nothing written.
  for (const char* args : {"render --w 0.5 --size 20x10 --out - --params-out /dev/stdout",
                           "render --w 0.5 --size 20x10 --out /dev/fd/1 --params-out -"}) {
    SCOPED_TRACE(args);
    Store(file, "");
    How how;
    how.out = file;
    const Result r = Run(args, how);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("names the same file as"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(file), "");
  }
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(HostileUse, APipeClosedEarlyIsOneLineNamingStandardOutput) {
  // More than a pipe holds from each, so the reader's going is seen.
  std::string many = "params";
  for (int i = 1; i < 2000; ++i) many += " " + std::to_string(i / 2000.0);
  for (const std::string& args : {std::string("render --w 0.5 --size 800x800 --out -"), std::string("mesh --w 0.5 --out -"),
                                  many, std::string("mesh --w 0.5 --out /dev/stdout")}) {
    SCOPED_TRACE(args.substr(0, 40));
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    fcntl(fds[1], F_SETFD, 0);  // the command's standard output
    How how;
    how.before = "exec 1>&" + std::to_string(fds[1]) + " " + std::to_string(fds[1]) + ">&-;";
    how.out = "/dev/stdout";
    Job job(Line(args, how), errFile());
    close(fds[1]);
    // Ten bytes, as `head -c 10` reads, then the reader is gone.
    char buf[10];
    std::size_t got = 0;
    while (got < sizeof buf) {
      const ssize_t n = read(fds[0], buf + got, sizeof buf - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    const Result r = job.End();
    EXPECT_EQ(got, sizeof buf);
    EXPECT_EQ(r.status, 1) << r.err;
    // The mesh's report comes first; then one line of the command's.
    const std::size_t at = r.err.find("torvisk ");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err.substr(at))) << r.err;
    EXPECT_NE(r.err.find("standard output: Broken pipe"), std::string::npos) << r.err;
  }
}

TEST_F(HostileUse, FailedWriteToStandardOutputIsReported) {
  for (const char* args : {"params 0.5", "help", "mesh --w 0.5 --grid-density 8 --out -"}) {
    How how;
    how.out = "/dev/full";
    const Result r = Run(args, how);
    EXPECT_EQ(r.status, 1) << args << ": " << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << args << ": " << r.err;
  }
}

TEST_F(HostileUse, EveryCommandSaysWhyStandardOutputCouldNotBeWritten) {
  std::string many = "params";  // more than the output's buffer holds
  for (int i = 1; i < 400; ++i) many += " " + std::to_string(i / 400.0);
  const std::string commands[] = {"params 0.5", many, "optimum --all", "optimum", "help", "--version",
                                  "render --help", "mesh --w 0.5 --grid-density 8 --out -",
                                  "render --w 0.5 --size 40x30 --out -", "page --w 0.5 --out -"};
  for (const std::string& args : commands) {
    SCOPED_TRACE(args.substr(0, 40));
    {
      How how;
      how.out = "/dev/full";
      const Result r = Run(args, how);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("standard output: No space left on device"), std::string::npos) << r.err;
    }
    // A pipe whose reader has gone before the command begins.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    fcntl(fds[1], F_SETFD, 0);
    How how;
    how.before = "exec 1>&" + std::to_string(fds[1]) + " " + std::to_string(fds[1]) + ">&-;";
    how.out = "/dev/stdout";
    Job job(Line(args, how), errFile());
    close(fds[1]);
    const Result r = job.End();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("standard output: Broken pipe"), std::string::npos) << r.err;
    const std::size_t last = r.err.rfind("torvisk ", r.err.empty() ? 0 : r.err.size() - 1);
    EXPECT_TRUE(last != std::string::npos && OneLine(r.err.substr(last))) << r.err;
  }
}

TEST_F(HostileUse, EverySignalStopsALongPictureWithNothingLeft) {
  // A picture of tens of seconds, signalled once the command is at work.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Job job(Line("render --w 0.5 --size 8192x8192 --quality --out " + Quote(out_ + "/big.png")), errFile());
    ASSERT_TRUE(job.WaitFor([&] { return Catches(job.pid()); }));
    job.Signal(sig);
    const Result r = job.End();
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    // Stopped in the picture, not when its file was being written.
    EXPECT_NE(r.err.find("not written"), std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_LT(r.sinceSignal, kHangSeconds);
    EXPECT_TRUE(FilesIn(out_).empty());
  }
}

TEST_F(HostileUse, SignalsInTheLongLoopsOfMeshesAndCharts) {
  // The tubes and rings of a mesh at density 1000, the rows of a chart of
  // 16384 by 16384 pixels, and the writing of the longest rope as OBJ.
  const struct {
    const char* what;
    std::string args;
    bool onTemporary;  // signalled once the temporary is there, not at once
  } cases[] = {
      {"mesh at density 1000", "mesh --w 0.5 --grid-density 1000 --rope-length 12.5 --out " + Quote(out_ + "/m.ply"),
       false},
      {"chart of 16384 pixels", "chart --size 16384x16384 --w 0.5 --out " + Quote(out_ + "/c.png"), false},
      {"writing a mesh", "mesh --w 0.5 --rope-length 4000 --out " + Quote(out_ + "/rope.obj"), true},
  };
  for (const auto& c : cases)
    for (const int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(c.what) + ", " + strsignal(sig));
      Job job(Line(c.args), errFile());
      ASSERT_TRUE(job.WaitFor([&] { return c.onTemporary ? HasTemporary(out_) : Catches(job.pid()); }));
      job.Signal(sig);
      const Result r = job.End();
      EXPECT_EQ(r.status, 128 + sig) << r.err;
      EXPECT_NE(r.err.find("stopped by signal " + std::to_string(sig)), std::string::npos) << r.err;
      EXPECT_LT(r.sinceSignal, kHangSeconds);
      EXPECT_TRUE(FilesIn(out_).empty());
    }
  // A second Ctrl-C ends it at once, still without the temporary.
  Job job(Line("mesh --w 0.5 --rope-length 4000 --out " + Quote(out_ + "/rope.obj")), errFile());
  ASSERT_TRUE(job.WaitFor([&] { return HasTemporary(out_); }));
  job.Signal(SIGINT);
  job.Signal(SIGINT);
  EXPECT_EQ(job.End().status, 128 + SIGINT);
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(HostileUse, SeriesStopsInThePictureInHand) {
  // One picture takes many seconds: a stop that waited for it would write it.
  const std::string args =
      "series --from 0.3 --to 0.6 --count 3 --jobs 2 --size 8192x8192 --quality --dir " + Quote(out_);
  {
    Job job(Line(args), errFile());
    ASSERT_TRUE(job.WaitFor(HasWorkers(job, 2)));
    job.Signal(SIGINT);
    const Result r = job.End();
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_NE(r.err.find("stopped by signal 2 after 0 of 4 pictures"), std::string::npos) << r.err;
    EXPECT_LT(r.sinceSignal, kHangSeconds);
    EXPECT_TRUE(FilesIn(out_).empty());
  }
  // And twice, as an impatient user does.
  Job job(Line(args), errFile());
  ASSERT_TRUE(job.WaitFor(HasWorkers(job, 2)));
  job.Signal(SIGINT);
  job.Signal(SIGINT);
  EXPECT_EQ(job.End().status, 128 + SIGINT);
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(HostileUse, TheSecondSignalEndsEvenAStoppedWorker) {
  // Under a shell that stays, as a batch script runs the command: the
  // workers' process group is then not orphaned when the command ends (the
  // kernel would wake a stopped member of an orphaned group), and no one but
  // the command can end a stopped worker.
  const std::string statusFile = root_ + "/status";
  std::string line = Line("series --from 0.3 --to 0.6 --count 3 --jobs 2 --size 8192x8192 --quality --dir " +
                          Quote(out_));
  line = line.substr(line.find(" exec ") + 6) + "; echo $? > " + Quote(statusFile) + "; exec sleep 600";
  Job job(line, errFile());
  pid_t command = -1;
  ASSERT_TRUE(job.WaitFor([&] {
    const auto kids = ChildrenOf(job.pid());
    if (kids.size() != 1 || ChildrenOf(kids[0]).size() < 2) return false;
    command = kids[0];
    for (const pid_t w : ChildrenOf(command))
      if (!Catches(w)) return false;
    return true;
  }));
  const std::vector<pid_t> workers = ChildrenOf(command);
  ASSERT_EQ(workers.size(), 2u);
  kill(workers[0], SIGSTOP);
  // As a batch scheduler signals the command alone.
  kill(command, SIGTERM);
  // The other worker stops as asked; the stopped one cannot.
  ASSERT_TRUE(job.WaitFor([&] { return ChildrenOf(command).size() == 1; }));
  kill(command, SIGTERM);
  const auto t0 = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(statusFile).size() > 1; }));
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), kHangSeconds);
  EXPECT_EQ(ReadWholeFile(statusFile), std::to_string(128 + SIGTERM) + "\n");
  // Killed with the rest of the tree, however stopped it was. (The job's
  // end kills whatever is left of its group.)
  EXPECT_TRUE(WaitUntil([&] { return Ended(workers[0]); }));
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(HostileUse, OnlyAbandonedTemporariesAreSwept) {
  // A writer killed outright once its temporary is there leaves it behind.
  Job job(Line("render --w 0.5 --size 8192x8192 --out " + Quote(out_ + "/big.png")), errFile());
  ASSERT_TRUE(job.WaitFor([&] { return HasTemporary(out_); }));
  job.Signal(SIGKILL);
  EXPECT_EQ(job.End().status, 128 + SIGKILL);
  std::set<std::string> left = FilesIn(out_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->rfind(std::string("big.png") + kTemporaryMarker, 0), 0u) << *left.begin();
  // A writer at work holds its temporary, however long it takes.
  OutputFile live;
  ASSERT_NO_THROW(live.Open(out_ + "/live.bmp"));
  ASSERT_TRUE(live.Write(std::string(2 << 20, 'x')));
  // The next command in the folder sweeps the abandoned one, at once.
  ASSERT_EQ(Run("render --w 0.5 --size 20x10 --out " + Quote(out_ + "/small.bmp")).status, 0);
  left = FilesIn(out_);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.count("small.bmp"));
  EXPECT_NO_THROW(live.Commit());
  EXPECT_EQ(FilesIn(out_), (std::set<std::string>{"small.bmp", "live.bmp"}));
}

TEST_F(HostileUse, LimitsOnFileSizeAndMemoryAreOneLine) {
  Store(out_ + "/old.bmp", "old");
  Store(out_ + "/old.mp4", "old");
  const struct {
    const char* what;
    std::string limit;
    std::string args;
    const char* says;
  } cases[] = {
      {"render, file size", "ulimit -f 100;", "render --w 0.5 --size 800x800 --out " + Quote(out_ + "/old.bmp"),
       "old.bmp\": File too large"},
      {"mesh, file size", "ulimit -f 100;", "mesh --w 0.5 --out " + Quote(out_ + "/old.bmp.stl"), "File too large"},
      {"series, file size", "ulimit -f 100;",
       "series --from 0.3 --to 0.6 --count 2 --size 800x800 --jobs 2 --dir " + Quote(out_), "File too large"},
      {"video, file size", "ulimit -f 8;",
       "series --from 0.3 --to 0.6 --count 20 --size 400x300 --video " + Quote(out_ + "/old.mp4"), "old.mp4"},
      // The longest rope's mesh holds about 370 MB. The limit is well below
      // that: how much address space the threads' malloc arenas reserve
      // besides depends on how the threads happen to run, and at a limit
      // near the need the mesh now and then fits.
      {"mesh, memory", "ulimit -v 200000;", "mesh --w 0.5 --rope-length 7850 --out " + Quote(out_ + "/m.stl"),
       "not enough memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory alone passes any such limit.
    if (c.limit.find("ulimit -v") != std::string::npos) continue;
#endif
    How how;
    how.before = c.limit;
    const Result r = Run(c.args, how);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::size_t last = r.err.rfind("torvisk", r.err.empty() ? 0 : r.err.size() - 1);
    EXPECT_TRUE(last != std::string::npos && OneLine(r.err.substr(last))) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(out_ + "/old.bmp"), "old");
    EXPECT_EQ(ReadWholeFile(out_ + "/old.mp4"), "old");
    EXPECT_FALSE(HasTemporary(out_));
  }
}

TEST_F(HostileUse, WithFewThreadsOrProcessesToBeHadThePicturesAreTheSame) {
  if (!root()) GTEST_SKIP() << "becoming another user needs root";
  // A limit on processes counts every process of the user, so the user is
  // one of this test's own, with no process of any other test (nobody may
  // have some at any time), in nobody's group.
  const std::string user = std::to_string(60000 + getpid() % 5000);
  const std::string nobody = "setpriv --reuid=" + user + " --regid=65534 --clear-groups";
  if (std::system((nobody + " test -x " + Quote(TORVISK_BIN)).c_str()) != 0)
    GTEST_SKIP() << "an unprivileged user cannot run " << TORVISK_BIN;
  // The leak checker of a sanitizer's build starts a thread at the end,
  // which such a limit does not allow; the program's own checks stay.
#if defined(__SANITIZE_ADDRESS__)
  const std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
#else
  const std::string sanitizer;
#endif
  const std::string theirs = root_ + "/theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
  const std::string picture = "render --w 0.55 --size 160x120 ", series = "series --from 0.2 --to 0.8 --count 30 --size 40x30 ";
  ASSERT_EQ(Run(picture + "--out " + Quote(out_ + "/plain.png")).status, 0);
  ASSERT_EQ(Run(picture + "--quality --out " + Quote(out_ + "/quality.png")).status, 0);
  ASSERT_EQ(mkdir((out_ + "/series").c_str(), 0755), 0);
  ASSERT_EQ(Run(series + "--dir " + Quote(out_ + "/series")).status, 0);
  const auto pictures = [](const std::string& dir) {
    std::vector<std::string> all;
    for (const std::string& name : FilesIn(dir)) all.push_back(ReadWholeFile(dir + "/" + name));
    return all;
  };
  const struct {
    const char* what;
    const char* processes;  // the most processes and threads the user may have
    std::string args;
    std::string same;  // the picture or folder of pictures it must equal
    const char* says;  // its one line, or nullptr for none
  } cases[] = {
      {"one process, no thread", "1", picture + "--out " + Quote(theirs + "/plain.png"), "plain.png",
       nullptr},
      {"eight, quality", "8", picture + "--quality --out " + Quote(theirs + "/quality.png"),
       "quality.png", nullptr},
      // More workers asked than the limit allows, whatever the machine's cores.
      {"series, eight", "8", series + "--jobs 16 --dir " + Quote(theirs + "/s8"), "series",
       "worker processes could be started"},
      {"series, one", "1", series + "--dir " + Quote(theirs + "/s1"), "series",
       "no worker process could be started"},
      // A worker that would write each picture while drawing the next,
      // here drawing and writing them in turn.
      {"series of one job, one", "1", series + "--jobs 1 --dir " + Quote(theirs + "/j1"), "series",
       "no worker process could be started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.same == "series") {
      const std::string dir = c.args.substr(c.args.rfind('\'', c.args.size() - 2) + 1);
      ASSERT_EQ(mkdir(dir.substr(0, dir.size() - 1).c_str(), 0777), 0);
      ASSERT_EQ(chmod(dir.substr(0, dir.size() - 1).c_str(), 0777), 0);
    }
    How how;
    how.as = nobody + " prlimit --nproc=" + c.processes + " --";
    how.env = sanitizer;
    const Result r = Run(c.args, how);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string lines;  // what it said beside its progress ("k/31")
    for (std::size_t at = 0, end; at < r.err.size(); at = end + 1) {
      end = r.err.find('\n', at);
      if (end == std::string::npos) end = r.err.size();
      const std::string line = r.err.substr(at, end - at);
      if (line.find_first_not_of("0123456789/") != std::string::npos) lines += line + "\n";
    }
    if (c.says) {
      EXPECT_TRUE(OneLine(lines)) << r.err;
      EXPECT_NE(lines.find(c.says), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(lines, "") << r.err;
    }
    if (c.same == "series") {
      const std::string dir = c.args.substr(c.args.rfind('\'', c.args.size() - 2) + 1);
      EXPECT_EQ(pictures(dir.substr(0, dir.size() - 1)), pictures(out_ + "/series"));
    } else {
      EXPECT_EQ(ReadWholeFile(theirs + "/" + c.same), ReadWholeFile(out_ + "/" + c.same));
    }
  }
  // A long picture under such a limit stops at a signal as any does.
  How how;
  how.as = nobody + " prlimit --nproc=1 --";
  how.env = sanitizer;
  Job job(Line("render --w 0.5 --size 8192x8192 --quality --out " + Quote(theirs + "/big.png"), how), errFile());
  ASSERT_TRUE(job.WaitFor([&] { return Catches(job.pid()); }));
  job.Signal(SIGTERM);
  const Result r = job.End();
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_LT(r.sinceSignal, kHangSeconds);
}

TEST_F(HostileUse, AnAddressSpaceTooSmallForTheDriversThreadsIsOneLineOrAPicture) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory alone passes any such limit";
#endif
  // Each driver thread takes its stack and a heap of its own: with a thread
  // for each core, 1.2 GB would not leave the driver room to draw.
  const struct {
    const char* limit;
    bool draws;
  } cases[] = {{"ulimit -v 400000;", false}, {"ulimit -v 500000;", false}, {"ulimit -v 800000;", false},
               {"ulimit -v 1200000;", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    How how;
    how.before = c.limit;
    const Result r = Run("render --w 0.5 --size 1000x1000 --quality --out " + Quote(out_ + "/q.png"), how);
    if (c.draws) {
      EXPECT_EQ(r.status, 0) << r.err;
    }
    if (r.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(type(out_ + "/q.png"), S_IFREG);
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      const std::size_t last = r.err.rfind("torvisk", r.err.empty() ? 0 : r.err.size() - 1);
      EXPECT_TRUE(last != std::string::npos && OneLine(r.err.substr(last))) << r.err;
    }
    ::unlink((out_ + "/q.png").c_str());
  }
}

TEST_F(HostileUse, AReadOnlyFileIsReplacedOnlyWithForce) {
  const std::string at = out_ + "/";
  const struct {
    const char* what;
    std::string file;  // made read-only before the command
    std::string args;
  } cases[] = {
      {"render", "p.png", "render --w 0.5 --size 40x30 --out " + Quote(at + "p.png")},
      {"render's numbers", "n.csv",
       "render --w 0.5 --size 40x30 --out " + Quote(at + "other.png") + " --params-out " + Quote(at + "n.csv")},
      {"render's view", "v.view",
       "render --w 0.5 --size 40x30 --out " + Quote(at + "other.png") + " --view-out " + Quote(at + "v.view")},
      {"series", "helixes1.bmp", "series --from 0.3 --to 0.6 --count 2 --size 40x30 --dir " + Quote(out_)},
      {"video", "v.gif", "series --from 0.3 --to 0.6 --count 2 --size 40x30 --video " + Quote(at + "v.gif")},
      {"mesh", "m.stl", "mesh --w 0.5 --grid-density 6 --out " + Quote(at + "m.stl")},
      {"glTF", "m.glb", "mesh --w 0.5 --grid-density 6 --out " + Quote(at + "m.glb")},
      {"chart", "c.svg", "chart --out " + Quote(at + "c.svg")},
      {"page", "p.html", "page --grid-density 6 --out " + Quote(at + "p.html")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = at + c.file;
    Store(file, "kept");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const Result refused = Run(c.args);
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_TRUE(OneLine(refused.err)) << refused.err;
    EXPECT_NE(refused.err.find(c.file + "\": the file is read-only (mode 0444)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadWholeFile(file), "kept");
    const Result forced = Run(c.args + " --force");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(ReadWholeFile(file), "kept");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u) << "the replaced file keeps its mode";
    EXPECT_FALSE(HasTemporary(out_));
    (void)std::system(("rm -rf " + Quote(out_) + "/*").c_str());
  }
  // A user's own read-only file, where no shell's `>` would write it.
  if (!root()) return;
  const std::string user = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  if (std::system((user + " test -x " + Quote(TORVISK_BIN)).c_str()) != 0) return;
  ASSERT_EQ(chmod(out_.c_str(), 0777), 0);
  const std::string file = at + "theirs.png";
  Store(file, "kept");
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  How how;
  how.as = user;
  const Result r = Run("render --w 0.5 --size 40x30 --out " + Quote(file), how);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(ReadWholeFile(file), "kept");
  EXPECT_EQ(Run("render --w 0.5 --size 40x30 --force --out " + Quote(file), how).status, 0);
  EXPECT_NE(ReadWholeFile(file), "kept");
}

TEST_F(HostileUse, LinksPlantedInSharedFoldersAreNotFollowed) {
  if (!root()) GTEST_SKIP() << "another user's links need root";
  // /tmp as it is: sticky, world-writable, root's; a link in it by the user
  // nobody, leading to a file of root's.
  const std::string shared = root_ + "/tmp";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = root_ + "/passwd";
  Store(victim, "precious");
  for (const char* name : {"p.bmp", "c.svg", "v.mp4", "n.csv", "m.stl"}) {
    const std::string link = shared + "/" + name;
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  }
  const std::string at = Quote(shared) + "/";
  for (const std::string& args :
       {"render --w 0.5 --size 8192x8192 --quality --out " + at + "p.bmp",
        "render --w 0.5 --size 20x10 --out " + Quote(out_ + "/p.bmp") + " --params-out " + at + "n.csv",
        "chart --out " + at + "c.svg", "mesh --w 0.5 --out " + at + "m.stl",
        "series --from 0.3 --to 0.6 --count 3 --size 2048x2048 --quality --video " + at + "v.mp4"}) {
    SCOPED_TRACE(args);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("belongs to another user, so it is not followed"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(victim), "precious");
  }
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(HostileUse, AnUnprivilegedUserIsRefusedBeforeAnyWork) {
  if (!root()) GTEST_SKIP() << "becoming another user needs root";
  const std::string shared = root_ + "/tmp";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  Store(shared + "/roots.bmp", "root's");
  ASSERT_EQ(mkdir((root_ + "/closed").c_str(), 0755), 0);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  // A build in a private folder (a home folder, a scratch copy) is out of the other user's reach.
  if (std::system((nobody + " test -x " + Quote(TORVISK_BIN)).c_str()) != 0)
    GTEST_SKIP() << "the user nobody cannot run " << TORVISK_BIN;
  const std::string big = "render --w 0.5 --size 8192x8192 --quality --out ";
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {big + Quote(shared + "/roots.bmp"), "only its owner may replace it"},
      {big + Quote(root_ + "/closed/p.bmp"), "cannot create files in"},
      {"series --from 0.3 --to 0.6 --count 3 --size 8192x8192 --quality --dir " + Quote(root_ + "/closed"),
       "cannot be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    How how;
    how.as = nobody;
    const Result r = Run(c.args, how);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadWholeFile(shared + "/roots.bmp"), "root's");
  EXPECT_EQ(FilesIn(shared), std::set<std::string>{"roots.bmp"});
}

TEST_F(HostileUse, AReplacedFileKeepsItsOwnerAndMode) {
  if (!root()) GTEST_SKIP() << "another user's file needs root";
  const std::string picture = out_ + "/theirs.bmp";
  Store(picture, "old");
  ASSERT_EQ(chown(picture.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(picture.c_str(), 0600), 0);
  ASSERT_EQ(Run("render --w 0.5 --size 20x10 --out " + Quote(picture)).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(picture.c_str(), &st), 0);
  EXPECT_EQ(ReadWholeFile(picture).substr(0, 2), "BM");
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A new file takes the mode the umask leaves of 0666, as any program's new
// file would; none is made private behind the user's back.
TEST_F(HostileUse, NewFilesTakeTheModeTheUmaskLeaves) {
  const struct {
    const char* umask;
    mode_t mode;
  } cases[] = {{"022", 0644}, {"002", 0664}, {"077", 0600}, {"000", 0666}, {"027", 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    const std::string out = out_ + "/new" + c.umask + ".svg";
    How how;
    how.before = std::string("umask ") + c.umask + ";";
    const Result r = Run("chart --out " + Quote(out), how);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, geteuid());
  }
}

// An unprivileged writer that replaces another user's file in a folder open
// to it cannot give the new file that owner: the file becomes the writer's,
// keeps the group where the writer is in it, and keeps the mode without the
// set-user and set-group bits, which were given for the other owner.
TEST_F(HostileUse, AnOwnerThatCannotBeKeptGivesWayToTheWriter) {
  if (!root()) GTEST_SKIP() << "another user's file needs root";
  const std::string open = out_ + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 ";
  if (std::system((nobody + "--clear-groups test -x " + Quote(TORVISK_BIN)).c_str()) != 0)
    GTEST_SKIP() << "the user nobody cannot run " << TORVISK_BIN;
  if (std::system((nobody + "--clear-groups test -w " + Quote(open)).c_str()) != 0)
    GTEST_SKIP() << "the user nobody cannot reach " << open;
  const struct {
    const char* name;
    gid_t gid;          // the old file's, its owner being root
    mode_t mode;        // the old file's
    const char* groups;  // the writer's own groups besides its group 65534
    gid_t wantGid;
    mode_t wantMode;
  } cases[] = {
      {"plain", 0, 0644, "--clear-groups", 65534, 0644},
      {"set-user and set-group", 0, 06755, "--clear-groups", 65534, 0755},
      {"group the writer is in", 4242, 0664, "--groups=4242", 4242, 0664},
      {"private", 0, 0600, "--clear-groups", 65534, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = open + "/" + std::string(c.name).substr(0, 5) + ".svg";
    Store(out, "old");
    ASSERT_EQ(chown(out.c_str(), 0, c.gid), 0);
    ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
    How how;
    how.as = nobody + c.groups;
    const Result r = Run("chart --out " + Quote(out), how);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_NE(ReadWholeFile(out), "old");
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, c.wantGid);
    EXPECT_EQ(st.st_mode & 07777, c.wantMode);
  }
  EXPECT_FALSE(HasTemporary(open));
}

TEST_F(HostileUse, AnOutputThatIsTheViewFileReadIsRefused) {
  const std::string view = ViewFile("v.view");
  const std::string before = ReadWholeFile(view);
  // Other names of the same file: a hard link, symbolic ones, one named as
  // a video and one as the first picture of a series.
  ASSERT_EQ(link(view.c_str(), (root_ + "/hard.view").c_str()), 0);
  ASSERT_EQ(symlink("v.view", (root_ + "/soft.view").c_str()), 0);
  ASSERT_EQ(symlink("v.view", (root_ + "/v.gif").c_str()), 0);
  ASSERT_EQ(link(view.c_str(), (root_ + "/helixes0.bmp").c_str()), 0);
  const std::string v = " --size 20x10 --view " + Quote(view);
  for (const std::string& args :
       {"render" + v + " --out " + Quote(view),
        "render" + v + " --out " + Quote(out_ + "/p.bmp") + " --params-out " + Quote(root_ + "/hard.view"),
        "render" + v + " --out " + Quote(root_ + "/soft.view"),
        "render --size 20x10 --view - --out " + Quote(root_ + "/soft.view"),
        "series --from 0.3 --to 0.6 --count 2" + v + " --video " + Quote(root_ + "/v.gif"),
        "series --from 0.3 --to 0.6 --count 2" + v + " --dir " + Quote(root_)}) {
    SCOPED_TRACE(args);
    How how;
    how.in = view;
    const Result r = Run(args, how);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("is the file read by --view"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(view), before);
  }
}

TEST_F(HostileUse, ViewFilesAreReadOnlyFromFilesOrStandardInputAndMustTurn) {
  const std::string good = ViewFile("good.view");
  const std::string png = " --size 20x10 --out " + Quote(out_ + "/p.bmp");
  How fromStdin;
  fromStdin.in = good;
  Result r = Run("render --view -" + png, fromStdin);
  EXPECT_EQ(r.status, 0) << r.err;
  // A FIFO with no writer: refused at once, not waited on.
  const std::string fifo = root_ + "/fifo.view";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Through a link, as /dev/stdin is.
  ASSERT_EQ(::symlink(fifo.c_str(), (root_ + "/stdin.view").c_str()), 0);
  // View matrices that draw nothing.
  const std::string text = ReadWholeFile(good);
  const auto matrix = [&](const std::string& name, const std::string& numbers) {
    std::string t = text;
    const std::size_t at = t.find("view_matrix =");
    t.replace(at, t.find('\n', at) - at, "view_matrix = " + numbers);
    Store(root_ + "/" + name, t);
    return root_ + "/" + name;
  };
  const struct {
    std::string path;
    const char* reason;
  } refused[] = {{fifo, "a pipe (FIFO)"},
                 {root_ + "/stdin.view", "a pipe (FIFO)"},
                 {"/dev/zero", "a character device"},
                 {root_, "a folder"},
                 {root_ + "/none.view", "No such file"},
                 {matrix("flat.view", "1 0 0 0 0 1 0 0 1 1 0 0 0 0 0 1"), "view_matrix: is not a rotation"},
                 {matrix("behind.view", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0"), "view_matrix: the last row"},
                 {matrix("away.view", "1 0 0 0 0 1 0 0 0 0 1 0 1e6 0 0 1"), "view_matrix: a view turns"},
                 {matrix("huge.view", "1e6 0 0 0 0 1e6 0 0 0 0 1e6 0 0 0 0 1"), "view_matrix: is not a rotation"}};
  for (const auto& c : refused) {
    r = Run("render --view " + Quote(c.path) + png);
    EXPECT_EQ(r.status, 2) << c.path << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
  // A byte-order mark before the first line is no fault.
  Store(root_ + "/bom.view", "\xEF\xBB\xBF" + text);
  r = Run("render --view " + Quote(root_ + "/bom.view") + png);
  EXPECT_EQ(r.status, 0) << r.err;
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
    Store(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const Result r = Run(c.args + Quote(link));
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
       {series + Quote(root_ + "/missing/v.mp4"), series + Quote(out_ + "/folder.webm"), series + Quote(fifo),
        series + "/dev/stdout", std::string("chart --out ") + Quote(root_ + "/missing/c.png"),
        std::string("chart --out ") + Quote(out_ + "/folder.svg")}) {
    SCOPED_TRACE(args);
    const std::set<std::string> before = FilesIn(out_);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_EQ(FilesIn(out_), before);
  }
  EXPECT_EQ(type(fifo), S_IFIFO);
}

TEST_F(HostileUse, ASignalInEveryPhaseOfAVideoStopsItsEncoder) {
  const std::string video = out_ + "/v.webm";
  const std::string pidFile = root_ + "/encoder.pid";
  // The encoder's standard input holds as much as a pipe takes.
  const auto inputFull = [&] {
    const std::string pid = ReadWholeFile(pidFile);
    if (pid.empty() || pid.back() != '\n') return false;
    const int fd = open(("/proc/" + pid.substr(0, pid.size() - 1) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int queued = 0;
    const bool full = ioctl(fd, FIONREAD, &queued) == 0 && queued >= fcntl(fd, F_GETPIPE_SZ);
    close(fd);
    return full;
  };
  const auto encoderThere = [&] { return ReadWholeFile(pidFile).size() > 1; };
  const struct {
    const char* phase;
    std::string encoder;  // the fake's script; empty for the real ffmpeg
    std::function<bool()> there;
    std::vector<int> signals;
  } cases[] = {
      // After the last frame the encoder takes its time (ignoring the polite
      // request; it gives up after 20 s, with no video).
      {"finishing", "trap '' TERM; cat >/dev/null; echo $$ > " + Quote(pidFile) + "; for i in $(seq 20); do sleep 1; done",
       encoderThere, {SIGTERM}},
      // The encoder stops reading: the command waits to write a frame.
      {"stopped reading", "echo $$ > " + Quote(pidFile) + "; exec sleep 600", inputFull, {SIGTERM}},
      {"stopped reading, twice", "echo $$ > " + Quote(pidFile) + "; exec sleep 600", inputFull, {SIGINT, SIGINT}},
      // The real encoder at work.
      {"encoding", "echo $$ > " + Quote(pidFile) + "; exec /usr/bin/ffmpeg \"$@\"", encoderThere, {SIGINT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    Store(video, "old");
    unlink(pidFile.c_str());
    How how;
    how.env = FakeEncoder(c.encoder);
    Job job(Line("series --from 0.3 --to 0.7 --count 40 --size 640x480 --jobs 2 --video " + Quote(video), how),
            errFile());
    ASSERT_TRUE(job.WaitFor(c.there)) << job.err();
    const pid_t encoder = std::atoi(ReadWholeFile(pidFile).c_str());
    for (const int sig : c.signals) job.Signal(sig);
    const Result r = job.End();
    EXPECT_EQ(r.status, 128 + c.signals.back()) << r.err;
    EXPECT_LT(r.sinceSignal, kHangSeconds);
    // Nothing of the tree is left running, the old video is kept.
    EXPECT_TRUE(WaitUntil([&] { return Ended(encoder); }));
    EXPECT_EQ(ReadWholeFile(video), "old");
    EXPECT_EQ(FilesIn(out_), std::set<std::string>{"v.webm"});
  }
}

TEST_F(HostileUse, AnEncoderNeverOutlivesACommandKilledOutright) {
  const std::string video = out_ + "/v.webm";
  const std::string pidFile = root_ + "/encoder.pid";
  Store(video, "old");
  How how;
  how.env = FakeEncoder("echo $$ > " + Quote(pidFile) + "; exec sleep 600");
  Job job(Line("series --from 0.3 --to 0.7 --count 40 --size 64x48 --video " + Quote(video), how), errFile());
  ASSERT_TRUE(job.WaitFor([&] { return ReadWholeFile(pidFile).size() > 1; }));
  const pid_t encoder = std::atoi(ReadWholeFile(pidFile).c_str());
  // No handler sees SIGKILL: the kernel ends the encoder with the command.
  job.Signal(SIGKILL, false);
  EXPECT_EQ(job.End().status, 128 + SIGKILL);
  EXPECT_TRUE(WaitUntil([&] { return Ended(encoder); }));
  EXPECT_EQ(ReadWholeFile(video), "old");
}

TEST_F(HostileUse, AnEncoderThatEndsWellWithoutAVideoKeepsTheOldOne) {
  const std::string video = out_ + "/v.mp4";
  for (const std::string& body : {std::string("cat >/dev/null; exit 0"),
                                  std::string("cat >/dev/null; echo garbage >&3; exit 0")}) {
    SCOPED_TRACE(body);
    Store(video, "old");
    How how;
    how.env = FakeEncoder(body);
    const Result r = Run("series --from 0.3 --to 0.7 --count 5 --size 64x48 --video " + Quote(video), how);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ffmpeg ended well but wrote"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(video), "old");
    EXPECT_EQ(FilesIn(out_), std::set<std::string>{"v.mp4"});
  }
  // With TMPDIR pointing nowhere, the real encoder's messages still have a place.
  How missingTmp;
  missingTmp.env = "TMPDIR=" + Quote(root_ + "/missing");
  const Result r = Run("series --from 0.3 --to 0.7 --count 5 --size 64x48 --video " + Quote(video), missingTmp);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadWholeFile(video), "old");
}

TEST_F(HostileUse, BadArgumentsAreFoundBeforeAnyWorkWithOneLine) {
  ::mkdir((root_ + "/folder").c_str(), 0755);
  // A folder whose path leaves no room for a temporary beside the name.
  std::string deep = root_;
  while (deep.size() < 4080) {
    deep += "/" + std::string(std::min<std::size_t>(200, 4080 - deep.size() - 1), 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  const std::string o = Quote(out_ + "/p.bmp");
  const std::string big = "render --w 0.5 --size 8192x8192 --quality --out ";
  const struct {
    std::string args;
    const char* named;
  } cases[] = {
      {big + Quote(root_ + "/folder/"), "a folder's name"},
      {big + Quote(root_ + "/folder"), "it is a folder"},
      {big + Quote(root_ + "/none/p.bmp"), "does not exist"},
      {big + Quote(deep + "/p.bmp"), "the system's limit"},
      {big + Quote(root_ + "/two\nlines/p.bmp"), "two\\nlines"},
      {big + o + " --params-out " + o, "same file"},
      {"mesh --w 0.5 --rope-length 7850 --out " + Quote(out_ + "/rope.txt"), ".stl, .obj, .ply, .glb or .gltf"},
      {"mesh --w 0.5 --rope-length 7850 --out " + Quote(root_ + "/none/rope.stl"), "does not exist"},
      {"mesh --w 0.5 --scale 1e-300 --out " + Quote(out_ + "/rope.stl"), "collapses"},
      {"chart --size 16384x16384 --out " + Quote(deep + "/c.png"), "the system's limit"},
      {"series --from 0.3 --to 0.6 --count 2 --name ../escaped --dir " + Quote(out_), "--name"},
      {"series --from 0.3 --to 0.6 --count 2 --name a/b --dir " + Quote(out_), "--name"},
      {"series --from 0.3 --to 0.6 --count 2 --name " + std::string(300, 'n') + " --dir " + Quote(out_), "too long"},
      {"series --from 0.3 --to 0.6 --count 2 --dir " + Quote(root_ + "/none"), "--dir"},
      {"series --from 0.3 --to 0.6 --count 2 --jobs 1024 --dir " + Quote(out_), "--jobs"},
      {"series --from 0.5 --to 0.5 --count 2 --dir " + Quote(out_), "same w"},
      {"series --from 2 --to 3 --count 1 --dir " + Quote(out_), "--count"},
      {"series --from 0.3 --to 0.6 --count 40 --slice 1/4 --video " + Quote(out_ + "/v.mp4"), "a video is one file"},
      {"series --from 0.3 --to 0.6 --count 40 --slice auto --video " + Quote(out_ + "/v.mp4"), "a video is one file"},
      {"series --from 0.3 --to 0.6 --count 4 --size 8192x8192 --video " + Quote(out_ + "/v.mp4"), "too large for a video"},
      {"series --from 0.3 --to 0.6 --count 4 --size 2048x2048 --quality --video " + Quote(deep + "/v.mp4"),
       "the system's limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.substr(0, 120));
    How how;
    how.env = "SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=3";
    const Result r = Run(c.args, how);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
  EXPECT_TRUE(FilesIn(out_).empty());
}

}  // namespace
