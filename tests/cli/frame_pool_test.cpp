/*
 * Runs RunFramePool with real worker processes and checks what reaches the caller. Each test fills
 * in a FramePool: an inclusive frame range, a number of jobs, startWorker to supply the function
 * that makes a frame, and take to receive the results. Deliberately slow frames upset the
 * finishing order, yet take must still see frames in sequence. The tests cover plain delivery,
 * delivery into a video encoder, and failures at different stages, after which no child process
 * may remain.
 */
#include "cli/cli_frame_pool.h"
#include "cli/cli_video_sink.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

constexpr int kW = 32, kH = 24;

std::vector<unsigned char> Frame(std::int64_t j) {
  // One flat value per frame makes a swapped frame visible: frame 4 is all 40, frame 15 all 150.
  return std::vector<unsigned char>(kW * kH * 3, static_cast<unsigned char>(10 * j));
}

// The slow worker is the one holding the next frame, so the others finish
// out of order.
FrameMaker SlowFirstWorker() {
  return [](std::int64_t j) {
    if (j % 3 == 0) usleep(20000);
    return Frame(j);
  };
}

void ExpectNoChildrenLeft() {
  // Cleared first so that a stale ECHILD cannot pass the check. A running child would make waitpid
  // return 0, an unreaped one its pid.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(FramePool, FramesReachTheTakerInOrder) {
  // The range holds 12 frames, so 20 jobs also covers more workers than frames.
  for (const int jobs : {1, 3, 20}) {
    SCOPED_TRACE(jobs);
    std::vector<std::int64_t> taken, progress;
    FramePool pool;
    pool.first = 4;
    pool.last = 15;
    pool.jobs = jobs;
    pool.startWorker = SlowFirstWorker;
    pool.take = [&](std::int64_t j, std::vector<unsigned char>&& rgb) {
      EXPECT_EQ(rgb, Frame(j));
      taken.push_back(j);
    };
    pool.progress = [&](std::int64_t done) { progress.push_back(done); };
    std::string error;
    ASSERT_TRUE(RunFramePool(pool, &error)) << error;
    std::vector<std::int64_t> want, counts;
    for (std::int64_t j = 4; j <= 15; ++j) want.push_back(j), counts.push_back(j - 3);
    EXPECT_EQ(taken, want);
    EXPECT_EQ(progress, counts);
    ExpectNoChildrenLeft();
  }
}

TEST(FramePool, IntoOneVideo) {
  std::string dir = "/tmp/figures-pool-XXXXXX";
  // mkdtemp replaces the X's inside dir itself, so paths may be built from it only afterwards.
  ASSERT_TRUE(mkdtemp(dir.data()));
  VideoSettings s;
  s.path = dir + "/pool.mp4";
  s.width = kW;
  s.height = kH;
  s.fps = 5;
  s.frames = 9;
  VideoSink sink(s);
  FramePool pool;
  pool.first = 0;
  pool.last = 8;
  pool.jobs = 3;
  pool.startWorker = SlowFirstWorker;
  pool.take = [&](std::int64_t j, std::vector<unsigned char>&& rgb) { sink.AddFrame(j, std::move(rgb)); };
  // The workers have no business with the encoder's input.
  pool.closeInWorkers = {sink.inputFd()};
  std::string error;
  ASSERT_TRUE(RunFramePool(pool, &error)) << error;
  sink.Finish();
  // With -count_frames ffprobe decodes the stream and counts, instead of relying on the
  // container's header.
  FILE* p = popen(("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + s.path).c_str(),
                  "r");
  char buf[64] = {};
  ASSERT_TRUE(p);
  ASSERT_TRUE(fgets(buf, sizeof buf, p));
  pclose(p);
  EXPECT_STREQ(buf, "9\n");
  std::system(("rm -rf " + dir).c_str());
}

TEST(FramePool, TheFirstFailureStopsEverything) {
  struct Case {
    const char* name;
    std::function<FrameMaker()> start;
    // Frames start at 0, so -1 means take never throws.
    int throwInTakeAt;
    const char* says;
    // Delivery is in order, so a failure at frame 5 leaves exactly frames 0 to 4 taken, whatever
    // later frames are ready.
    std::int64_t takenBefore;
  };
  const Case cases[] = {
      {"maker throws",
       [] {
         return [](std::int64_t j) {
           if (j == 5) throw std::runtime_error("no offscreen context");
           return Frame(j);
         };
       },
       -1, "frame 5: no offscreen context", 5},
      {"worker dies",
       [] {
         return [](std::int64_t j) {
           if (j == 2) _exit(3);
           return Frame(j);
         };
       },
       -1, "frame 2: the worker ended before sending it", 2},
      {"start fails", []() -> FrameMaker { throw std::runtime_error("cannot start"); }, -1, "cannot start", 0},
      {"taker throws", SlowFirstWorker, 6, "the encoder failed", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t taken = 0;
    FramePool pool;
    pool.first = 0;
    pool.last = 40;
    pool.jobs = 3;
    pool.startWorker = c.start;
    pool.take = [&](std::int64_t j, std::vector<unsigned char>&&) {
      // Thrown before the count goes up, so failing at 6 leaves 6 taken.
      if (j == c.throwInTakeAt) throw VideoError("the encoder failed");
      ++taken;
    };
    std::string error;
    EXPECT_FALSE(RunFramePool(pool, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(taken, c.takenBefore);
    ExpectNoChildrenLeft();
  }
}

}  // namespace
