// Peak memory of the whole process tree of a command: the program and every
// worker it starts. A peak of each process alone, or the sum of the
// children's peaks, says nothing about workers that run at the same time, so
// the tree is sampled: every 10 ms the resident sizes (VmRSS) of the command
// and all its descendants are summed, and the largest sum is the peak. Pages
// the workers share (the libraries) are counted once per process, so the
// figure is on the safe side.
//
//   torvisk_tree_memory           series, videos, mesh and render at their largest inputs
//   torvisk_tree_memory --quick   smaller cases, for a check that it runs
//   torvisk_tree_memory WORD      only the cases whose name holds WORD ("video": the videos)
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// parent pid -> children, for every process now.
std::multimap<int, int> ProcessTree() {
  std::multimap<int, int> children;
  DIR* d = opendir("/proc");
  if (!d) return children;
  while (dirent* e = readdir(d)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) continue;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The name in parentheses may hold spaces: the fields follow the last ')'.
    const char* close = std::strrchr(buf, ')');
    if (!close) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(close + 1, " %c %d", &state, &ppid) == 2) children.emplace(ppid, pid);
  }
  closedir(d);
  return children;
}

long RssKiB(int pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

long TreeRssKiB(int root, int* processes) {
  const auto tree = ProcessTree();
  std::vector<int> todo{root};
  long sum = 0;
  *processes = 0;
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    sum += RssKiB(pid);
    ++*processes;
    const auto range = tree.equal_range(pid);
    for (auto it = range.first; it != range.second; ++it) todo.push_back(it->second);
  }
  return sum;
}

struct Case {
  std::string name;
  std::string args;  // after the program, through the shell
  double limitGiB;
};

void Run(const Case& c, const std::string& dir) {
  (void)std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  const std::string command =
      std::string("exec ") + TORVISK_BIN + " " + c.args + " >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  long peak = 0;
  int most = 0;
  int status = 0;
  for (;;) {
    int procs = 0;
    const long now = TreeRssKiB(pid, &procs);
    if (now > peak) peak = now;
    if (procs > most) most = procs;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double gib = peak / (1024.0 * 1024.0);
  std::printf("  %-46s %8.0f MiB  %3d processes  %6.1f s  exit %d  peak/limit %.2f of %.0f GiB\n", c.name.c_str(),
              peak / 1024.0, most, seconds, WIFEXITED(status) ? WEXITSTATUS(status) : -1, gib / c.limitGiB,
              c.limitGiB);
  FILE* err = std::fopen((dir + "/err.txt").c_str(), "r");
  if (err) {
    char line[512];
    while (std::fgets(line, sizeof line, err))
      if (std::strncmp(line, "torvisk", 7) == 0) std::printf("      %s", line);  // not the "k/n" lines
    std::fclose(err);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const std::string dir = "/tmp/torvisk_tree_memory_" + std::to_string(getpid());
  std::vector<Case> cases;
  if (quick) {
    cases = {{"series 512x512, default jobs", "series --from 0.3 --to 0.6 --count 8 --size 512x512 --dir .", 2},
             {"mesh STL, default rope", "mesh --w 0.5 --out rope.stl", 1}};
  } else {
    const std::string series = "series --from 0.3 --to 0.6 --dir . ";
    cases = {
        {"series 8192x8192 BMP, default jobs", series + "--count 11 --size 8192x8192", 2},
        {"series 8192x8192 PNG quality, default jobs", series + "--count 5 --size 8192x8192 --quality --format png", 2},
        {"series 2048x2048 quality longest rope, default", series + "--count 11 --size 2048x2048 --quality --rope-length 7850", 2},
        {"series default size quality, --jobs 100", series + "--count 200 --quality --jobs 100", 2},
        {"series default size, default jobs", series + "--count 200", 2},
        {"mesh STL, longest rope", "mesh --w 0.5 --rope-length 7850 --out rope.stl", 1},
        {"mesh OBJ, longest rope", "mesh --w 0.5 --rope-length 7850 --out rope.obj", 1},
        {"mesh PLY, longest rope", "mesh --w 0.5 --rope-length 7850 --out rope.ply", 1},
        {"mesh PLY, grid density 1000, longest rope", "mesh --w 0.5 --grid-density 1000 --rope-length 12.5 --out rope.ply", 1},
        {"mesh GLB --scene, grid density 1000, longest rope",
         "mesh --w 0.5 --grid-density 1000 --rope-length 12.5 --scene --out rope.glb", 1},
        {"page, grid density 1000, longest rope", "page --grid-density 1000 --rope-length 12.5 --out rope.html", 1},
        {"page, series of 21 ropes", "page --from 0.05 --to 0.95 --count 20 --out series.html", 1},
        {"render 8192x8192 PNG", "render --w 0.5 --size 8192x8192 --fit --look side --out rope.png", 1},
        {"render 8192x8192 PDF", "render --w 0.5 --size 8192x8192 --fit --look side --out rope.pdf", 1},
    };
    // Videos: the encoder's memory must not grow with the count of frames,
    // so each format is measured at two counts.
    for (const char* format : {"mp4", "webm", "gif"})
      for (const char* size : {"800x600", "1920x1080"})
        for (const char* count : {"50", "150"})
          cases.push_back({std::string("series --video ") + format + " " + size + ", " + count + " steps",
                           std::string("series --from 0.05 --to 0.95 --count ") + count + " --size " + size +
                               " --video v." + format,
                           2});
    // The largest frame a video takes.
    for (const char* format : {"mp4", "webm", "gif"})
      for (const char* count : {"20", "60"})
        cases.push_back({std::string("series --video ") + format + " 4096x2304, " + count + " steps",
                         std::string("series --from 0.05 --to 0.95 --count ") + count +
                             " --size 4096x2304 --video v." + format,
                         2});
    if (argc > 1) {
      std::vector<Case> picked;
      for (const Case& c : cases)
        if (c.name.find(argv[1]) != std::string::npos) picked.push_back(c);
      cases = picked;
    }
  }
  std::printf("peak resident memory of the whole process tree (sum of VmRSS, sampled every 10 ms)\n");
  for (const Case& c : cases) Run(c, dir);
  (void)std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
