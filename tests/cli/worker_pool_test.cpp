// The one worker pool: jobs handed out, results handed on in job order
// however the workers finish, the first failure or a stop ends every worker.
#include "cli/cli_worker_pool.h"

#include "base/stop_request.h"
#include "cli/cli_video_sink.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

constexpr int kW = 32, kH = 24;

std::vector<unsigned char> Frame(std::int64_t j) {
  return std::vector<unsigned char>(kW * kH * 3, static_cast<unsigned char>(10 * j));
}

// Jobs in `slow` take a while, so the jobs after them finish first and the
// results come back with gaps.
std::function<JobMaker()> SlowAt(std::set<std::int64_t> slow, bool withBytes = true) {
  return [slow, withBytes] {
    return JobMaker([slow, withBytes](std::int64_t j) {
      if (slow.count(j)) usleep(60000);
      return withBytes ? Frame(j) : std::vector<unsigned char>();
    });
  };
}

void ExpectNoChildrenLeft() {
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(WorkerPool, ResultsReachTheTakerInJobOrderWhateverOrderTheyAreMadeIn) {
  const struct {
    int jobs;
    std::set<std::int64_t> slow;
    bool withBytes;
  } cases[] = {
      {1, {}, true},
      {3, {4, 9}, true},        // the jobs after 4 and 9 come back first
      {3, {4, 5, 6}, false},    // results without bytes, as pictures give
      {20, {15}, true},         // more workers than jobs, the last one slow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobs) + " workers");
    std::vector<std::int64_t> taken;
    WorkerPool pool;
    pool.first = 4;
    pool.last = 15;
    pool.jobs = c.jobs;
    pool.startWorker = SlowAt(c.slow, c.withBytes);
    pool.take = [&](std::int64_t j, std::vector<unsigned char>&& bytes) {
      EXPECT_EQ(bytes, c.withBytes ? Frame(j) : std::vector<unsigned char>());
      taken.push_back(j);
    };
    const PoolOutcome outcome = RunWorkerPool(pool);
    EXPECT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(outcome.taken, 12);
    EXPECT_EQ(taken, (std::vector<std::int64_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    ExpectNoChildrenLeft();
  }
}

// Each job is made exactly once, by whichever worker: every worker notes
// the jobs it makes in one shared log (appends of one record are whole), and
// the log must hold every job once. Tens of thousands of short jobs on
// several workers, so that two workers reaching for the next job at the same
// moment happens often, as it would not with a few jobs of milliseconds.
TEST(WorkerPool, EveryJobIsMadeOnceAmongManyShortJobs) {
  char templ[] = "/tmp/torvisk_pool_log_XXXXXX";
  const int made0 = mkstemp(templ);
  ASSERT_GE(made0, 0);
  const int log = ::open(templ, O_RDWR | O_APPEND);
  ::close(made0);
  ::unlink(templ);
  ASSERT_GE(log, 0);
  constexpr std::int64_t kFirst = 3, kLast = 50002;
  for (const bool withBytes : {false, true}) {
    SCOPED_TRACE(withBytes ? "results with bytes" : "results without bytes");
    ASSERT_EQ(ftruncate(log, 0), 0);
    ASSERT_EQ(lseek(log, 0, SEEK_SET), 0);
    std::vector<std::int64_t> taken;
    WorkerPool pool;
    pool.first = kFirst;
    pool.last = kLast;
    pool.jobs = 8;
    pool.startWorker = [&] {
      return JobMaker([&](std::int64_t j) {
        const std::int64_t record = j;
        if (::write(log, &record, sizeof record) != sizeof record) throw std::runtime_error("log");
        return withBytes ? std::vector<unsigned char>(8, static_cast<unsigned char>(j)) : std::vector<unsigned char>();
      });
    };
    pool.take = [&](std::int64_t j, std::vector<unsigned char>&& bytes) {
      if (withBytes) {
        EXPECT_EQ(bytes, std::vector<unsigned char>(8, static_cast<unsigned char>(j)));
      }
      taken.push_back(j);
    };
    const PoolOutcome outcome = RunWorkerPool(pool);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(outcome.taken, kLast - kFirst + 1);
    std::vector<std::int64_t> made(static_cast<std::size_t>(kLast - kFirst + 1) + 16);
    ASSERT_EQ(lseek(log, 0, SEEK_SET), 0);
    const ssize_t got = ::read(log, made.data(), made.size() * sizeof made[0]);
    made.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)) / sizeof made[0]);
    std::sort(made.begin(), made.end());
    std::vector<std::int64_t> twice;
    for (std::size_t k = 1; k < made.size(); ++k)
      if (made[k] == made[k - 1]) twice.push_back(made[k]);
    EXPECT_TRUE(twice.empty()) << twice.size() << " jobs made twice, the first " << twice.front();
    EXPECT_EQ(made.size(), static_cast<std::size_t>(kLast - kFirst + 1));
    std::vector<std::int64_t> all;
    for (std::int64_t j = kFirst; j <= kLast; ++j) all.push_back(j);
    EXPECT_EQ(taken, all);
    ExpectNoChildrenLeft();
  }
  ::close(log);
}

TEST(WorkerPool, IntoOneVideo) {
  std::string dir = "/tmp/figures-pool-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir.data()));
  VideoSettings s;
  s.path = dir + "/pool.mp4";
  s.width = kW;
  s.height = kH;
  s.fps = 5;
  s.frames = 9;
  VideoSink sink(s);
  WorkerPool pool;
  pool.first = 0;
  pool.last = 8;
  pool.jobs = 3;
  pool.startWorker = SlowAt({0, 3});
  pool.take = [&](std::int64_t j, std::vector<unsigned char>&& rgb) {
    sink.AddFrame(j, std::move(rgb));
    // In order: nothing waits in the sink.
    EXPECT_EQ(sink.heldFrames(), 0u);
  };
  // The workers have no business with the encoder's input.
  pool.closeInWorkers = sink.descriptors();
  const PoolOutcome outcome = RunWorkerPool(pool);
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  sink.Finish();
  FILE* p = popen(("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + s.path).c_str(),
                  "r");
  char buf[64] = {};
  ASSERT_TRUE(p);
  ASSERT_TRUE(fgets(buf, sizeof buf, p));
  pclose(p);
  EXPECT_STREQ(buf, "9\n");
  std::system(("rm -rf " + dir).c_str());
}

TEST(WorkerPool, TheFirstFailureStopsEverythingAndReachesTheUserWhole) {
  // Longer than a pipe's atomic write and than any cut a line protocol made.
  const std::string longReason = "Cannot write \"" + std::string(5000, 'd') + "/p.bmp\": File too large";
  struct Case {
    const char* name;
    std::function<JobMaker()> start;
    int throwInTakeAt;
    std::string says;
    std::int64_t takenBefore;
  };
  const Case cases[] = {
      {"maker throws",
       [&] {
         return JobMaker([&](std::int64_t j) {
           if (j == 5) throw std::runtime_error(longReason);
           return Frame(j);
         });
       },
       -1, longReason, 5},
      {"worker ends",
       [] {
         return JobMaker([](std::int64_t j) {
           if (j == 2) _exit(3);
           return Frame(j);
         });
       },
       -1, "a worker ended while making frame 2", 2},
      {"worker killed",
       [] {
         return JobMaker([](std::int64_t j) {
           if (j == 7) raise(SIGKILL);
           return Frame(j);
         });
       },
       -1, "a worker was killed by signal 9 while making frame 7", 7},
      {"start fails", []() -> JobMaker { throw std::runtime_error("no offscreen context"); }, -1,
       "no offscreen context", 0},
      {"taker throws", SlowAt({}), 6, "the encoder failed", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t taken = 0;
    WorkerPool pool;
    pool.first = 0;
    pool.last = 40;
    pool.jobs = 3;
    pool.startWorker = c.start;
    pool.describe = [](std::int64_t j) { return "frame " + std::to_string(j); };
    pool.take = [&](std::int64_t j, std::vector<unsigned char>&&) {
      if (j == c.throwInTakeAt) throw VideoError("the encoder failed");
      ++taken;
    };
    const PoolOutcome outcome = RunWorkerPool(pool);
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.error, c.says);
    // Nothing from the failed job on; what came before may still have been
    // on its way when the failure was read.
    EXPECT_LE(taken, c.takenBefore);
    ExpectNoChildrenLeft();
  }
}

// A staged job's second part runs while the worker makes the first part of
// its next job: here each second part waits for the next first part to have
// begun (a file it makes), which only an overlap lets happen. The results
// still come in job order; a failure of either part ends the run with its
// text, after what came before it.
// Waits for path to appear in dir (made by this process or another),
// woken by each file made there; false after 10 s. A stop request ends
// the wait as it ends a writer's.
bool awaitFile(const std::string& dir, const std::string& path) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0 || inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("inotify on " + dir);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool there = false;
  while (!(there = access(path.c_str(), F_OK) == 0) && std::chrono::steady_clock::now() < until) {
    try {
      ThrowIfStopRequested();
    } catch (...) {
      close(fd);
      throw;
    }
    // A signal that asks the stop interrupts the poll; the short bound
    // only covers a stop asked without one.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char events[4096];
      while (read(fd, events, sizeof events) > 0) {
      }
    }
  }
  close(fd);
  return there;
}

TEST(WorkerPool, StagedJobsOverlapTheirPartsAndKeepTheirOrder) {
  char dirTemplate[] = "/tmp/torvisk_staged_XXXXXX";
  ASSERT_TRUE(mkdtemp(dirTemplate));
  const std::string dir = dirTemplate;
  const auto marker = [dir](std::int64_t j) { return dir + "/first" + std::to_string(j); };
  constexpr std::int64_t kLast = 9;
  const auto overlapping = [&](std::int64_t failFirst, std::int64_t failSecond) {
    return [=]() {
      return StagedJobMaker([=](std::int64_t j) -> JobFinish {
        if (j == failFirst) throw std::runtime_error("drawing " + std::to_string(j) + " failed");
        if (FILE* f = std::fopen(marker(j).c_str(), "w")) std::fclose(f);
        return [=] {
          if (j == failSecond) throw std::runtime_error("writing " + std::to_string(j) + " failed");
          // The next first part begins meanwhile (none after the last, or
          // after one that fails before its marker).
          if (j < kLast && j + 1 != failFirst && !awaitFile(dir, marker(j + 1)))
            throw std::runtime_error("no overlap after " + std::to_string(j));
          return Frame(j);
        };
      });
    };
  };
  struct Case {
    const char* name;
    int jobs;
    std::int64_t failFirst, failSecond;
    std::string says;
    std::int64_t taken;  // -1: any number up to the failed job
  };
  for (const Case& c : {Case{"one worker", 1, -1, -1, "", kLast + 1}, Case{"two workers", 2, -1, -1, "", kLast + 1},
                        Case{"the first part fails", 1, 5, -1, "drawing 5 failed", 5},
                        Case{"the second part fails", 1, -1, 6, "writing 6 failed", 6},
                        Case{"a part fails among two workers", 2, -1, 4, "writing 4 failed", -1}}) {
    SCOPED_TRACE(c.name);
    std::system(("rm -f " + dir + "/first*").c_str());
    std::vector<std::int64_t> taken;
    WorkerPool pool;
    pool.first = 0;
    pool.last = kLast;
    pool.jobs = c.jobs;
    pool.startStagedWorker = overlapping(c.failFirst, c.failSecond);
    pool.take = [&](std::int64_t j, std::vector<unsigned char>&& bytes) {
      EXPECT_EQ(bytes, Frame(j));
      taken.push_back(j);
    };
    const PoolOutcome outcome = RunWorkerPool(pool);
    EXPECT_EQ(outcome.error, c.says);
    EXPECT_FALSE(outcome.stopped);
    if (c.taken >= 0) {
      EXPECT_EQ(static_cast<std::int64_t>(taken.size()), c.taken);
    }
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], static_cast<std::int64_t>(i));
    ExpectNoChildrenLeft();
  }
  std::system(("rm -rf " + dir).c_str());
}

TEST(WorkerPool, AStopRequestEndsEveryWorkerAndTakesNothingMore) {
  std::vector<std::int64_t> taken;
  WorkerPool pool;
  pool.first = 0;
  pool.last = 1000;
  pool.jobs = 4;
  pool.startWorker = SlowAt({});
  pool.take = [&](std::int64_t j, std::vector<unsigned char>&&) {
    taken.push_back(j);
    if (j == 3) RequestStop(SIGTERM);  // as the first signal's handler does
  };
  const PoolOutcome outcome = RunWorkerPool(pool);
  ClearStopRequest();
  EXPECT_TRUE(outcome.stopped);
  EXPECT_TRUE(outcome.error.empty()) << outcome.error;
  EXPECT_EQ(taken, (std::vector<std::int64_t>{0, 1, 2, 3}));
  ExpectNoChildrenLeft();
}

}  // namespace
