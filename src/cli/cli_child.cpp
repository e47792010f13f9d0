#include "cli/cli_child.h"

#include "base/stop_request.h"
#include "cli/cli_interrupt.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace torvisk {

namespace {

constexpr int kHighDescriptor = 100;

void pause10ms() {
  const timespec t{0, 10 * 1000 * 1000};
  ::nanosleep(&t, nullptr);
}

bool executableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void execChild(const char* path, char* const* argv, const std::vector<std::pair<int, int>>& fds,
                            int nullFd, int reportFd, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the parent ended before the request was made
  // A group of its own: stopped with whatever it starts, and out of reach of
  // the terminal's signals, which are this process's to handle.
  ::setpgid(0, 0);
  // Out of the way first, so that no target number hides a source; the
  // copies close at exec.
  constexpr std::size_t kMost = 16;
  int moved[kMost];
  const std::size_t count = fds.size() < kMost ? fds.size() : kMost;
  int highest = STDERR_FILENO;
  for (std::size_t i = 0; i < count; ++i) {
    moved[i] = ::fcntl(fds[i].second, F_DUPFD_CLOEXEC, kHighDescriptor);
    if (fds[i].first > highest) highest = fds[i].first;
  }
  ::dup2(nullFd, STDIN_FILENO);
  ::dup2(nullFd, STDOUT_FILENO);
  for (std::size_t i = 0; i < count; ++i) ::dup2(moved[i], fds[i].first);
  // Nothing else of this process reaches the program.
  for (int fd = STDERR_FILENO + 1; fd <= highest; ++fd) {
    bool keep = false;
    for (std::size_t i = 0; i < count; ++i) keep = keep || fd == fds[i].first;
    if (!keep) ::close(fd);
  }
  if (::close_range(static_cast<unsigned>(highest) + 1, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = highest + 1; fd < 4096; ++fd)
      if (fd != reportFd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    sa.sa_handler = sig == SIGXFSZ ? SIG_IGN : SIG_DFL;
    ::sigaction(sig, &sa, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(path, argv, environ);
  const int err = errno;
  (void)!::write(reportFd, &err, sizeof err);
  ::_exit(127);
}

}  // namespace

std::string FindProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  for (;;) {
    const std::size_t colon = dirs.find(':', at);
    const std::size_t length = colon == std::string::npos ? dirs.size() - at : colon - at;
    // An empty entry is the current folder.
    const std::string candidate = (length == 0 ? std::string(".") : dirs.substr(at, length)) + "/" + program;
    if (executableFile(candidate)) return candidate;
    if (colon == std::string::npos) return {};
    at = colon + 1;
  }
}

pid_t StartChild(const ChildProgram& child, int* err) {
  const std::string path = FindProgram(child.program);
  if (path.empty()) {
    *err = ENOENT;
    return -1;
  }
  std::vector<std::string> args = {child.program};
  args.insert(args.end(), child.args.begin(), child.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *err = errno;
    return -1;
  }
  const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) execChild(path.c_str(), argv.data(), child.descriptors, nullFd, report[1], parent);
  const int forkErr = errno;
  if (pid > 0) ::setpgid(pid, pid);  // as the child does, whichever comes first
  ::close(report[1]);
  if (nullFd >= 0) ::close(nullFd);
  if (pid < 0) {
    ::close(report[0]);
    *err = forkErr;
    return -1;
  }
  WatchChild(pid, false);
  // The report pipe closes at exec; an errno on it means exec failed.
  int execErr = 0;
  ssize_t n;
  while ((n = ::read(report[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof execErr)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    UnwatchChild(pid);
    *err = execErr;
    return -1;
  }
  return pid;
}

bool WaitChild(pid_t pid, int* status) {
  for (;;) {
    const pid_t done = ::waitpid(pid, status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      UnwatchChild(pid);
      return true;
    }
    if (StopSignal() != 0) {
      StopChild(pid);
      return false;
    }
    pause10ms();
  }
}

void StopChild(pid_t pid) {
  ::kill(-pid, SIGTERM);
  int status = 0;
  for (int waited = 0; waited * 0.01 < kChildGraceSeconds; ++waited) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      UnwatchChild(pid);
      return;
    }
    pause10ms();
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  UnwatchChild(pid);
}

}  // namespace torvisk
