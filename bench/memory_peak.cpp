// Peak resident memory at the largest inputs the apply step accepts: the
// strands, their tube meshes and a normal and a "quality" frame at the
// window's start-up size, offscreen. Each case runs in a child process of
// its own, so that one case's peak does not hide the next one's.
//
//   torvisk_memory_peak            the largest grid density, the longest rope it allows
//   torvisk_memory_peak --all      also the densities where the point cap binds instead
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "model/helix.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/scene.h"

using namespace torvisk;

namespace {

constexpr long kLimitKiB = 1024L * 1024L;  // 1 GiB
// The 3D panel at the window's start-up size.
constexpr int kWidth = 249;
constexpr int kHeight = 481;

// A field of /proc/self/status in KiB, or -1.
long StatusKiB(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
      value = std::strtol(line + n + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return value;
}

long MaxRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;  // KiB on Linux
}

void Phase(const char* name, double seconds) {
  std::printf("    %-34s %7.2f s   VmHWM %8ld KiB   VmRSS %8ld KiB\n", name, seconds, StatusKiB("VmHWM"),
              StatusKiB("VmRSS"));
  std::fflush(stdout);
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One case, in the child: returns its exit status.
int RunCase(int density) {
  const double rope = ClampRopeLength(kMaxRopeLength, density);
  HelixState probe;
  probe.w = 0.707107;
  ComputeHelixParameters(probe);
  SetSamplingInputs(probe, kMaxRopeLength, density);
  SampleStrands(probe);
  std::printf("  grid density %d, rope length %.10g: %d points a strand, %lld quads a strand\n", probe.GridDensity,
              probe.RopeLength, probe.Helix1Count,
              static_cast<long long>(probe.Helix1Count) * static_cast<long long>(probe.GridDensity));
  probe = HelixState{};
  Phase("start", 0);

  std::string error;
  auto ctx = OffscreenContext::Create(kWidth, kHeight, &error);
  if (!ctx) {
    std::printf("  no offscreen context: %s\n", error.c_str());
    return 3;
  }
  Phase("offscreen context", 0);

  PictureRequest req;
  req.rope.ropeLength = rope;
  req.rope.gridDensity = density;
  req.width = kWidth;
  req.height = kHeight;

  // The picture path: strands and meshes built afresh for each frame.
  auto t0 = std::chrono::steady_clock::now();
  RgbImage normal = RenderPicture(*ctx, ResolvePicture(req));
  Phase("RenderPicture, normal", Since(t0));
  req.switches.quality = true;
  t0 = std::chrono::steady_clock::now();
  RgbImage quality = RenderPicture(*ctx, ResolvePicture(req));
  Phase("RenderPicture, \"quality\"", Since(t0));
  if (normal.width != kWidth || quality.height != kHeight) {
    std::printf("  picture of the wrong size\n");
    return 4;
  }
  // The pictures must show the rope: some pixels away from the white ground.
  std::size_t inked = 0;
  for (std::size_t i = 0; i + 2 < quality.rgb.size(); i += 3)
    inked += quality.rgb[i] + quality.rgb[i + 1] + quality.rgb[i + 2] < 600;
  std::printf("    pixels drawn in the \"quality\" picture: %zu of %d\n", inked, kWidth * kHeight);
  return inked > 0 ? 0 : 5;
}

struct Result {
  int density;
  long peakKiB;
  int status;
};

Result RunChild(int density) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return {density, -1, -1};
  }
  if (pid == 0) {
    int status = 1;
    try {
      status = RunCase(density);
    } catch (const std::exception& e) {
      std::printf("  error: %s\n", e.what());
    }
    const long hwm = StatusKiB("VmHWM");
    const long maxrss = MaxRssKiB();
    std::printf("    peak: ru_maxrss %ld KiB, VmHWM %ld KiB\n", maxrss, hwm);
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {density, u.ru_maxrss, code};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> densities = {kMaxGridDensity};
  if (argc > 1 && std::strcmp(argv[1], "--all") == 0) {
    // Below about 10 the point cap binds rather than the quad cap.
    densities = {kMaxGridDensity, 100, 10, 9, kMinGridDensity};
  }
  std::printf("peak resident memory at the largest inputs, %dx%d offscreen (limit 1 GiB = %ld KiB)\n", kWidth, kHeight,
              kLimitKiB);
  bool allUnder = true, allRan = true;
  std::vector<Result> results;
  for (int density : densities) results.push_back(RunChild(density));
  std::printf("\n%-14s %-16s %s\n", "grid density", "peak (KiB)", "under 1 GiB");
  for (const Result& r : results) {
    const bool under = r.peakKiB >= 0 && r.peakKiB < kLimitKiB;
    allUnder = allUnder && under;
    allRan = allRan && r.status == 0;
    std::printf("%-14d %-16ld %s%s\n", r.density, r.peakKiB, under ? "yes" : "NO",
                r.status == 0 ? "" : "  (the case failed)");
  }
  std::printf("%s\n", allUnder ? "peak under 1 GiB" : "peak NOT under 1 GiB");
  return allUnder && allRan ? 0 : 1;
}
