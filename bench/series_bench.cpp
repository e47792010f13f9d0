// Pictures per second of `torvisk series` at the window's start-up size:
// a 51-picture series with one worker process, then with one a core.
//   torvisk_series_bench [--count N] [--size WxH] [--quality] [--jobs J]
#include "base/worker_processes.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Seconds for one run of the series into a fresh folder; negative on failure.
double timeSeries(const std::string& options, int jobs) {
  // mkdtemp overwrites the X's in place, so this must be a writable array; afterwards it holds the
  // real folder name used in both commands below.
  char dir[] = "/tmp/torvisk_series_bench_XXXXXX";
  if (!mkdtemp(dir)) return -1;
  const std::string cmd = std::string(TORVISK_BIN) + " series " + options + " --jobs " + std::to_string(jobs) +
                          " --dir " + dir + " 2>/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  const int st = std::system(cmd.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  // Deleting comes after t1, so it is not timed, and before the status check, so a failed run
  // leaves no folder behind either.
  std::system((std::string("rm -rf ") + dir).c_str());
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = 50;
  std::string size = "249x481";
  bool quality = false;
  int jobs = torvisk::UsableCores();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last, without its value, fails the i + 1 test and falls through to the usage
    // message.
    if (a == "--count" && i + 1 < argc)
      count = std::atoi(argv[++i]);
    else if (a == "--size" && i + 1 < argc)
      size = argv[++i];
    else if (a == "--quality")
      quality = true;
    else if (a == "--jobs" && i + 1 < argc)
      jobs = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--count N] [--size WxH] [--quality] [--jobs J]\n", argv[0]);
      return 2;
    }
  }
  const std::string options =
      "--from 0.3 --to 1 --count " + std::to_string(count) + " --size " + size + (quality ? " --quality" : "");
  // The count is of steps and both ends are drawn: 50 steps give 51 pictures.
  const int pictures = count + 1;
  std::printf("series of %d pictures at %s%s, %d cores\n", pictures, size.c_str(), quality ? ", quality" : "",
              torvisk::UsableCores());

  const double one = timeSeries(options, 1);
  const double many = timeSeries(options, jobs);
  // A failed run returns -1 and must stop here, before the times are used as divisors.
  if (one <= 0 || many <= 0) {
    std::fprintf(stderr, "torvisk series failed\n");
    return 1;
  }
  std::printf("jobs %3d: %7.2f s  %8.2f pictures/s\n", 1, one, pictures / one);
  std::printf("jobs %3d: %7.2f s  %8.2f pictures/s\n", jobs, many, pictures / many);
  const double speedUp = one / many;
  // The target is 0.7 of a core's work per worker, levelling off at 8 workers: 4 jobs need 2.8 x,
  // 16 jobs need 5.6 x.
  const double target = 0.7 * std::min(jobs, 8);
  std::printf("speed-up %.2f x with %d workers (target %.2f x): %s\n", speedUp, jobs, target,
              speedUp >= target ? "met" : "NOT met");
  // A missed target is only printed; the status is still 0.
  return 0;
}
