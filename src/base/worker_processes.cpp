/*
 * Shares out numbered jobs among forked processes and carries their results back over pipes. The
 * queue lives in a shared mapping that a fork inherits, so it has to exist before the workers that
 * use it start. Each worker holds the write end of one pipe and the parent the read end, so a
 * worker's end shows to the parent as the end of input. Messages are a fixed header and then its
 * payload, and both sides must agree on that order.
 */
#include "base/worker_processes.h"

#include "base/stop_request.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

namespace torvisk {

int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

struct SharedJobQueue::State {
  std::atomic<std::int64_t> next;
  std::int64_t last;
  std::atomic<int> stop;
};
// An atomic that fell back on a lock would use one private to each process, and the counter would
// no longer be atomic between them.
static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the queue is shared between processes");

SharedJobQueue::SharedJobQueue(std::int64_t first, std::int64_t last) {
  void* mem = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  state_ = new (mem) State{};
  state_->next.store(first);
  state_->last = last;
  state_->stop.store(0);
}

SharedJobQueue::~SharedJobQueue() {
  // This drops only the calling process's mapping; the others keep theirs until they unmap it or
  // end.
  if (state_) ::munmap(state_, sizeof(State));
}

std::optional<std::int64_t> SharedJobQueue::Take() {
  if (state_->stop.load() != 0 || StopSignal() != 0) return std::nullopt;
  // The one atomic step gives each number to one caller only. With jobs 0 to 2, four calls get 0,
  // 1, 2 and then 3, which is past last and becomes none; the counter simply keeps growing.
  const std::int64_t j = state_->next.fetch_add(1);
  if (j > state_->last) return std::nullopt;
  return j;
}

void SharedJobQueue::Stop() { state_->stop.store(1); }

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

ReadEnd ReadAll(int fd, void* data, std::size_t size, bool stopEndsWait) {
  auto* p = static_cast<unsigned char*>(data);
  bool any = false;
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0) {
      if (errno != EINTR) return ReadEnd::Broken;
      if (stopEndsWait && StopSignal() != 0) return ReadEnd::Stopped;
      continue;
    }
    // An end after 20 bytes of a 48-byte header is Broken, but one before its first byte is Ended.
    // The same holds for a payload, where Ended also means that the message was cut short.
    if (n == 0) return any ? ReadEnd::Broken : ReadEnd::Ended;
    any = true;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return ReadEnd::Whole;
}

bool SendMessage(int fd, WorkerMessage header, const std::vector<BytePiece>& pieces) {
  header.bytes = 0;
  for (const BytePiece& piece : pieces) header.bytes += piece.second;
  if (!WriteAll(fd, &header, sizeof header)) return false;
  for (const BytePiece& piece : pieces)
    if (piece.second > 0 && !WriteAll(fd, piece.first, piece.second)) return false;
  return true;
}

WorkerProcesses::~WorkerProcesses() {
  // The kill has to come before the reaping, or waitpid would wait for workers that are still
  // busy.
  CloseAll();
  SignalAll(SIGKILL);
  for (std::size_t i = 0; i < workers_.size(); ++i) Reap(i);
}

WorkerProcesses::Start WorkerProcesses::StartOne(const std::function<int(int fd)>& body,
                                                const std::vector<int>& closeInWorker) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Start::NoPipe;
  // What the parent has buffered would otherwise be written twice.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // A sibling holding an earlier worker's read end would keep that pipe open, and the worker's
    // writes would not fail once the parent had closed its own.
    for (const WorkerProcess& w : workers_)
      if (w.fd >= 0) ::close(w.fd);
    for (const int fd : closeInWorker) ::close(fd);
    ::prctl(PR_SET_PDEATHSIG, deathSignal_);
    if (::getppid() != parent) ::_exit(1);  // the parent went before the line above
    int status = 1;
    // No exception may leave the child's branch, or it would unwind into the parent's code in a
    // second process; status then stays 1.
    try {
      status = body(fds[1]);
    } catch (...) {
    }
    ::close(fds[1]);
    ::_exit(status);
  }
  // close may change errno, which the caller reads to learn why fork failed.
  const int saved = errno;
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    errno = saved;
    return Start::NoProcess;
  }
  WorkerProcess w;
  w.pid = pid;
  w.fd = fds[0];
  workers_.push_back(w);
  return Start::Started;
}

void WorkerProcesses::Close(std::size_t i) {
  WorkerProcess& w = workers_[i];
  if (w.fd >= 0) ::close(w.fd);
  w.fd = -1;
}

void WorkerProcesses::CloseAll() {
  for (std::size_t i = 0; i < workers_.size(); ++i) Close(i);
}

void WorkerProcesses::SignalAll(int signo) {
  for (const WorkerProcess& w : workers_)
    if (!w.reaped) ::kill(w.pid, signo);
}

int WorkerProcesses::Reap(std::size_t i) {
  WorkerProcess& w = workers_[i];
  // A reaped pid may be given to another process, so it is waited for once and the kept status
  // answers later calls.
  if (!w.reaped) {
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.status = status;
    w.reaped = true;
  }
  return w.status;
}

std::string WorkerEndText(int status) {
  return WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                             : "ended with status " + std::to_string(WEXITSTATUS(status));
}

bool EndedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace torvisk
