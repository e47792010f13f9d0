// A picture drawn by several processes, through the command line: stopped
// by signals with nothing left behind, the same bytes as one process, and
// the count of processes chosen for the memory.
#include "cli/cli_render_workers.h"
#include "cli/cli_series_run.h"
#include "cli/commands.h"
#include "model/rope.h"
#include "model/series.h"
#include "render/picture.h"
#include "render/picture_split.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"

using namespace torvisk;

namespace {

class SplitRender : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = testing::TempDir() + "torvisk_split_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    ASSERT_EQ(::mkdir((dir_ + "/out").c_str(), 0755), 0);
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }

  struct Run {
    int status = -1;  // exit status, or 128 + signal; -1 when it had to be killed
    std::string err;
    bool groupLeft = false;  // a process of its group outlived it
  };

  // The children of pid now.
  static std::vector<pid_t> children(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> out;
    for (pid_t c; in >> c;) out.push_back(c);
    return out;
  }

  // torvisk args in a process group of its own, as a shell starts a job;
  // once it has started its workers, each signal goes to the group (as
  // Ctrl-C does), or to the command alone with toCommandOnly.
  Run run(const std::string& args, const std::vector<int>& signals, bool toCommandOnly = false,
          bool toAWorker = false) {
    const std::string errFile = dir_ + "/stderr.txt";
    const std::string command = std::string("exec ") + TORVISK_BIN + " " + args + " 2>'" + errFile + "' >/dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid, pid);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    int status = 0;
    bool signalled = signals.empty();
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      if (!signalled && !children(pid).empty()) {
        const pid_t to = toAWorker ? children(pid).front() : toCommandOnly ? pid : -pid;
        for (const int sig : signals) kill(to, sig);
        signalled = true;
      }
      if (elapsed() > 120) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.err = ReadWholeFile(errFile);
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    r.err = ReadWholeFile(errFile);
    // Workers end with their parent; give the kernel a moment to deliver that.
    while (kill(-pid, 0) == 0 && elapsed() < 130) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r.groupLeft = kill(-pid, 0) == 0 || errno != ESRCH;
    if (r.groupLeft) kill(-pid, SIGKILL);
    return r;
  }

  std::string dir_;
};

// Minutes of drawing on four processes: a stop that waited for the passes
// would not come back within the test's bound.
const char* kLongPicture = "render --w 0.5 --size 4096x4096 --quality --grid-density 600 --jobs 4";

TEST_F(SplitRender, AStopEndsTheWorkersWithNothingLeft) {
  const struct {
    std::vector<int> signals;
    bool toCommandOnly;
    int status;
  } cases[] = {
      {{SIGINT}, false, 128 + SIGINT},           // Ctrl-C: the whole group
      {{SIGTERM}, true, 128 + SIGTERM},          // the command alone: it ends its workers itself
      {{SIGINT, SIGINT}, false, 128 + SIGINT},   // twice, as an impatient user does
      {{SIGHUP, SIGHUP}, true, 128 + SIGHUP},    // twice to the command alone: the workers die with it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.signals[0]) << " x" << c.signals.size()
                                    << (c.toCommandOnly ? " to the command" : " to the group"));
    const Run r = run(std::string(kLongPicture) + " --out '" + dir_ + "/out/big.png'", c.signals, c.toCommandOnly);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(r.groupLeft) << "a worker outlived the command";
    EXPECT_TRUE(FilesIn(dir_ + "/out").empty());
  }
}

// A worker killed from outside (as the out-of-memory killer does) leaves a
// hole where its part was: the command fails, in one line, and the picture
// it would have replaced stays as it was.
TEST_F(SplitRender, AKilledWorkerFailsThePicture) {
  const char* cases[] = {
      "render --w 0.5 --size 1024x1024 --quality --grid-density 200 --jobs 4",  // passes summed by each worker
      "render --w 0.5 --size 2048x2048 --grid-density 300 --jobs 4",           // ranges composited by depth
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const std::string out = dir_ + "/out/old.png";
    std::ofstream(out) << "old";
    const Run r = run(std::string(args) + " --out '" + out + "'", {SIGKILL}, false, true);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("killed by signal 9"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(r.groupLeft) << "a worker outlived the command";
    EXPECT_EQ(ReadWholeFile(out), "old");
    EXPECT_EQ(FilesIn(dir_ + "/out"), std::set<std::string>{"old.png"});
  }
}

TEST_F(SplitRender, SeriesQualityPicturesOnSpareCoresAreTheOneProcessPictures) {
  // Three pictures on two series workers, each splitting its passes over
  // the cores left, against each picture drawn by one process.
  ASSERT_EQ(::mkdir((dir_ + "/s").c_str(), 0755), 0);
  const std::string common = " --size 160x120 --quality --grid --grid-density 120";
  const Run series = run("series --from 0.3 --to 0.5 --count 2 --jobs 2 --dir '" + dir_ + "/s'" + common, {});
  ASSERT_EQ(series.status, 0) << series.err;
  const SeriesPlan plan = MakeSeriesPlan(0.3, 0.5, 2);
  for (int j = 0; j < 3; ++j) {
    const std::string one = dir_ + "/one" + std::to_string(j) + ".bmp";
    char w[40];
    std::snprintf(w, sizeof w, "%.17g", plan.w(j));
    const Run r = run(std::string("render --w ") + w + " --jobs 1 --out '" + one + "'" + common, {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadWholeFile(dir_ + "/s/helixes" + std::to_string(j) + ".bmp"), ReadWholeFile(one)) << "picture " << j;
  }
}

// The choices, made for the picture a request resolves to.
int ChooseRenderWorkers(const PictureRequest& req, int asked, int cores, std::int64_t available) {
  return torvisk::ChooseRenderWorkers(ResolvePicture(req), asked, cores, available);
}
int SeriesSplitWorkers(const PictureRequest& req, int inParallel, int cores, std::int64_t perPicture,
                       std::int64_t available, bool jobsAsked) {
  return torvisk::SeriesSplitWorkers(ResolvePicture(req), inParallel, cores, perPicture, available, jobsAsked);
}

TEST(RenderWorkers, OneForLightPicturesOtherwiseTheCoresWithinTheMemory) {
  PictureRequest light, heavy;
  light.rope.gridDensity = 40;
  heavy.switches.quality = true;
  heavy.width = heavy.height = 1024;
  heavy.rope.gridDensity = 300;
  const std::int64_t plenty = 64LL << 30;
  EXPECT_EQ(ChooseRenderWorkers(light, 0, 15, plenty), 1);
  EXPECT_EQ(ChooseRenderWorkers(heavy, 0, 15, plenty), 15);
  EXPECT_EQ(ChooseRenderWorkers(heavy, 0, 1, plenty), 1);
  EXPECT_EQ(ChooseRenderWorkers(heavy, 1, 15, plenty), 1);
  // Asked for: that many even where it does not pay, and above the cores.
  EXPECT_EQ(ChooseRenderWorkers(light, 7, 2, plenty), 7);
  // Little memory: as many as fit beside the command itself.
  const std::int64_t per = static_cast<std::int64_t>(SplitWorkerMemoryEstimate(heavy));
  const std::int64_t parent = static_cast<std::int64_t>(PictureMemoryEstimate(heavy, true, false));
  const int few = ChooseRenderWorkers(heavy, 0, 15, (parent + 3 * per) * 5 / 4);
  EXPECT_GE(few, 2);
  EXPECT_LE(few, 3);
  EXPECT_EQ(ChooseRenderWorkers(heavy, 15, 15, (parent + 3 * per) * 10 / 9 + 1000), 3);
  EXPECT_EQ(ChooseRenderWorkers(heavy, 0, 15, 0), 1);
  // A plain picture of a dense rope has less work to share: fewer processes
  // than cores, each with a tenth of a second of it or more.
  PictureRequest plain;
  plain.width = 1600;
  plain.height = 1000;
  plain.rope.gridDensity = 1000;
  plain.rope.ropeLength = 12.5;
  const int share = ChooseRenderWorkers(plain, 0, 15, plenty);
  EXPECT_GE(share, 2);
  EXPECT_LT(share, 15);
  EXPECT_GE(FrontEndSeconds(ResolvePicture(plain)) / share, 0.09);
}

TEST(RenderWorkers, SeriesPicturesSplitOnlyIntoTheCoresAndMemoryLeft) {
  PictureRequest q;
  q.switches.quality = true;
  q.width = q.height = 1024;
  q.rope.gridDensity = 300;
  const std::int64_t plenty = 64LL << 30;
  const std::int64_t per = static_cast<std::int64_t>(SplitWorkerMemoryEstimate(q));
  EXPECT_EQ(SeriesSplitWorkers(q, 3, 15, 100 << 20, plenty, true), 5);     // the cores left, shared out
  EXPECT_EQ(SeriesSplitWorkers(q, 15, 15, 100 << 20, plenty, true), 1);    // none left
  PictureRequest light;
  EXPECT_EQ(SeriesSplitWorkers(light, 2, 15, 100 << 20, plenty, true), 1);  // it would not gain
  // Within the series' budget beside its pictures: two pictures of 700 MB
  // leave room for one process each, so none is split.
  EXPECT_EQ(SeriesSplitWorkers(q, 2, 15, 700LL << 20, plenty, false), 1);
  const std::int64_t picture = 100 << 20;
  const int some = SeriesSplitWorkers(q, 2, 15, picture, plenty, false);
  EXPECT_LE(2 * picture + 2 * some * per, kSeriesMemoryBudget);
  EXPECT_GT(some, 1);
}

}  // namespace

namespace {

// render run in this process: the ropes it makes, for a fitted picture
// with its numbers and view beside it, drawn here or by worker processes.
TEST(RopeMadeOnce, AFittedPictureMakesItsRopeOnce) {
  std::string dir = testing::TempDir() + "torvisk_once_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  struct Case {
    const char* name;
    std::vector<std::string> extra;
  };
  for (const Case& c : {Case{"plain", {}}, Case{"split", {"--quality", "--grid-density", "300", "--jobs", "3"}}}) {
    SCOPED_TRACE(c.name);
    Args args = {"--w", "0.4", "--fit", "--look", "oblique", "--size", "120x90", "--out", dir + "/p.png",
                 "--params-out", dir + "/p.csv", "--view-out", dir + "/p.view"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const std::uint64_t before = RopesMade();
    ASSERT_EQ(CmdRender(args), 0);
    EXPECT_EQ(RopesMade() - before, 1u);
  }
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
