// Offscreen pictures in forked children: a child never touches the
// contexts it inherits, draws its own pictures right, or, where the fork
// came while a context was in use, says so at its first picture instead of
// hanging or drawing black.
#include "render/offscreen.h"
#include "render/picture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

using namespace torvisk;

namespace {

PictureRequest quality() {
  PictureRequest r;
  r.rope.w = 0.45;
  r.width = 50;
  r.height = 40;
  r.rope.gridDensity = 12;
  r.switches.quality = true;
  return r;
}

RgbImage draw(const PictureRequest& req) {
  std::string error;
  auto ctx = OffscreenContext::CreateForTiles(req.width, req.height, 4096, &error);
  if (!ctx) throw std::runtime_error(error);
  return RenderPictureInTiles(*ctx, ResolvePicture(req));
}

// What check() returned in a forked child: 0 when it held, or the child's
// own status; 100 + its signal when killed, 99 when it hung.
int inChild(const std::function<int()>& check) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);  // a child that hangs is killed, and the test fails
    int status = 98;
    try {
      status = check();
    } catch (...) {
    }
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGALRM ? 99 : 100 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

TEST(ForkedChild, DrawsTheParentsPicturesWithADisplayOfItsOwn) {
  const PictureRequest req = quality();
  RgbImage parent;
  try {
    parent = draw(req);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no offscreen OpenGL: " << e.what();
  }
  // Twice over: a second child, forked after the parent drew again.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(inChild([&] {
                const RgbImage child = draw(req);
                return child.rgb == parent.rgb && draw(req).rgb == parent.rgb ? 0 : 1;
              }),
              0)
        << "round " << round;
    EXPECT_EQ(draw(req).rgb, parent.rgb);
  }
}

TEST(ForkedChild, ForkedWhileAContextIsInUseItSaysSoAndLeavesItAlone) {
  const PictureRequest req = quality();
  std::string error;
  auto held = OffscreenContext::CreateForTiles(req.width, req.height, 4096, &error);
  if (!held) GTEST_SKIP() << "no offscreen OpenGL: " << error;
  const PictureScene scene = ResolvePicture(req);
  const RgbImage before = RenderPictureInTiles(*held, scene);
  EXPECT_EQ(inChild([&] {
              // The inherited context is the parent's: using it is refused.
              try {
                held->MakeCurrent();
                return 1;
              } catch (const std::exception& e) {
                if (!std::strstr(e.what(), "forked")) return 2;
              }
              std::string why;
              if (OffscreenContext::Create(8, 8, &why)) return 3;
              if (why.find("forked") == std::string::npos) return 4;
              held.reset();  // leaves the parent's driver alone
              return 0;
            }),
            0);
  // The parent's own context is as it was.
  EXPECT_EQ(RenderPictureInTiles(*held, scene).rgb, before.rgb);
}

}  // namespace
