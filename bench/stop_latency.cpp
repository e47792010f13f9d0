// How long each command takes to end after the first SIGTERM, in each phase
// of its work: the command runs in a process group of its own, the signal is
// sent when the command has reached the phase (its handlers are in place,
// its workers or encoder are there, its temporary exists, the encoder has
// stopped reading), and the time to its end is measured. Each case also says
// whether the command ended with 128 + 15 and left its folder empty. A
// phase is long, and its slowest stretch may come late, so the signal goes
// at several times after the phase is reached (0, 0.3, 1 and 2.5 s, while
// the command still runs) and the worst is shown.
//
//   torvisk_stop_latency [ROUNDS]   (each offset this often, 1 by default)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The whole file, or "" when it cannot be read (a file of /proc whose
// process ends under the read, which a stream would throw for).
std::string Read(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return n < 0 ? std::string() : text;
}

bool Catches(pid_t pid) {
  const std::string status = Read("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  const unsigned long long caught = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return (caught & (1ULL << (SIGTERM - 1))) != 0;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> kids;
  DIR* d = opendir("/proc");
  if (!d) return kids;
  while (dirent* e = readdir(d)) {
    const int p = std::atoi(e->d_name);
    if (p <= 0) continue;
    const std::string stat = Read("/proc/" + std::to_string(p) + "/stat");
    const std::size_t close = stat.rfind(')');
    int ppid = 0;
    char state = 0;
    if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == pid && state != 'Z')
      kids.push_back(p);
  }
  closedir(d);
  return kids;
}

bool FolderHolds(const std::string& dir, const char* part) {
  bool found = false;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) found = found || std::strstr(e->d_name, part) != nullptr;
    closedir(d);
  }
  return found;
}

bool FolderEmpty(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
  }
  return n == 0;
}

bool InputFull(const std::string& pidFile) {
  const std::string pid = Read(pidFile);
  if (pid.empty() || pid.back() != '\n') return false;
  const int fd = open(("/proc/" + pid.substr(0, pid.size() - 1) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int queued = 0;
  const bool full = ioctl(fd, FIONREAD, &queued) == 0 && queued >= fcntl(fd, F_GETPIPE_SZ);
  close(fd);
  return full;
}

struct Case {
  std::string name;
  std::string args;     // after the program
  std::string encoder;  // a fake encoder's script; empty: none
  // The phase the signal is meant for, given the command's pid and folder.
  std::function<bool(pid_t, const std::string&)> reached;
};

// Seconds from the signal to the end, or a negative number when the phase
// was never reached; *clean when the status was 143 and nothing was left.
double Once(const Case& c, const std::string& root, double offset, bool* clean) {
  const std::string out = root + "/out", bin = root + "/bin", pidFile = root + "/encoder.pid";
  (void)std::system(("rm -rf '" + root + "' && mkdir -p '" + out + "' '" + bin + "'").c_str());
  std::string env = "env -u DISPLAY EGL_PLATFORM=surfaceless";
  if (!c.encoder.empty()) {
    std::ofstream(bin + "/ffmpeg") << "#!/bin/bash\n" << c.encoder << "\n";
    chmod((bin + "/ffmpeg").c_str(), 0755);
    env += " PATH='" + bin + "':\"$PATH\"";
  }
  const std::string line = "cd '" + out + "' && exec " + env + " " + TORVISK_BIN + " " + c.args + " >/dev/null 2>&1";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  int status = 0;
  const auto give = Clock::now() + std::chrono::seconds(120);
  while (!c.reached(pid, out)) {
    if (waitpid(pid, &status, WNOHANG) == pid || Clock::now() > give) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto at = Clock::now() + std::chrono::duration<double>(offset);
  while (Clock::now() < at)
    if (waitpid(pid, &status, WNOHANG) == pid) return -2;  // ended before the offset
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(pid, SIGTERM);
  const auto t0 = Clock::now();
  while (waitpid(pid, &status, WNOHANG) != pid) std::this_thread::sleep_for(std::chrono::microseconds(500));
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  kill(-pid, SIGKILL);
  *clean = WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM && FolderEmpty(out);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const std::string root = "/tmp/torvisk_stop_latency_" + std::to_string(getpid());
  const std::string pidFile = root + "/encoder.pid";
  const auto atWork = [](pid_t pid, const std::string&) { return Catches(pid); };
  const auto withWorkers = [](std::size_t n) {
    return [n](pid_t pid, const std::string&) {
      const auto kids = ChildrenOf(pid);
      return kids.size() >= n && std::all_of(kids.begin(), kids.end(), Catches);
    };
  };
  const auto writing = [](pid_t, const std::string& out) { return FolderHolds(out, ".torvisk-tmp-"); };
  const auto encoderThere = [pidFile](pid_t, const std::string&) { return Read(pidFile).size() > 1; };
  const auto inputFull = [pidFile](pid_t, const std::string&) { return InputFull(pidFile); };
  const std::vector<Case> cases = {
      {"render 8192x8192 --quality, drawing", "render --w 0.5 --size 8192x8192 --quality --out p.png", "", atWork},
      {"chart 16384x16384 PNG, drawing", "chart --size 16384x16384 --w 0.5 --out c.png", "", atWork},
      {"mesh density 1000, building", "mesh --w 0.5 --grid-density 1000 --rope-length 12.5 --out m.ply", "", atWork},
      {"mesh longest rope OBJ, writing", "mesh --w 0.5 --rope-length 7850 --out m.obj", "", writing},
      {"series 8192x8192 --quality, 2 workers", "series --from 0.3 --to 0.6 --count 3 --jobs 2 --size 8192x8192 "
                                                "--quality --dir .", "", withWorkers(2)},
      {"video 1920x1080 MP4, encoding", "series --from 0.05 --to 0.95 --count 300 --size 1920x1080 --video v.mp4",
       "echo $$ > '" + pidFile + "'; exec /usr/bin/ffmpeg \"$@\"", encoderThere},
      {"video, encoder finishing (ignores TERM)", "series --from 0.3 --to 0.6 --count 10 --size 320x240 --video v.mp4",
       "trap '' TERM; cat >/dev/null; echo $$ > '" + pidFile + "'; while :; do sleep 1; done", encoderThere},
      {"video, encoder stopped reading", "series --from 0.3 --to 0.6 --count 40 --size 640x480 --video v.mp4",
       "echo $$ > '" + pidFile + "'; exec sleep 600", inputFull},
  };
  std::printf("seconds from the first SIGTERM to the command's end (worst of the offsets, %d round(s) each)\n",
              rounds);
  for (const Case& c : cases) {
    double worst = 0;
    bool allClean = true, reached = true;
    for (const double offset : {0.0, 0.3, 1.0, 2.5})
      for (int r = 0; r < rounds; ++r) {
        bool clean = false;
        const double s = Once(c, root, offset, &clean);
        if (s == -2) continue;  // done before the signal: nothing to measure
        if (s < 0) reached = false;
        worst = std::max(worst, s);
        allClean = allClean && clean;
      }
    if (!reached)
      std::printf("  %-44s phase not reached\n", c.name.c_str());
    else
      std::printf("  %-44s %6.3f s   %s\n", c.name.c_str(), worst,
                  allClean ? "status 143, nothing left" : "NOT CLEAN: other status or files left");
    std::fflush(stdout);
  }
  (void)std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
