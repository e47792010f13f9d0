#include "cli/cli_interrupt.h"

#include "base/signal_block.h"
#include "base/stop_request.h"
#include "io/file_output.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace torvisk {

namespace {

constexpr int kMaxWatched = 1024;
struct Watched {
  // Zero marks a free slot.
  volatile pid_t pid;
  volatile sig_atomic_t worker;
};
Watched gWatched[kMaxWatched];
volatile sig_atomic_t gSeen = 0;

void onInterrupt(int signo) {
  // The interrupted code may be about to read errno, which kill can change.
  const int saved = errno;
  if (gSeen == 0) {
    gSeen = 1;
    RequestStop(signo);
    for (const Watched& w : gWatched)
      if (w.pid > 0 && w.worker) ::kill(w.pid, signo);
    errno = saved;
    return;
  }
  // The second: the whole tree at once, still without leftovers.
  bool parent = false;
  // A worker is killed by its own pid; another child by the negative pid, which reaches its whole
  // process group.
  for (const Watched& w : gWatched)
    if (w.pid > 0) {
      ::kill(w.worker ? w.pid : -w.pid, SIGKILL);
      parent = true;
    }
  if (parent)
    RemoveAllTemporariesNow();
  else
    RemoveTemporariesNow();
  ::signal(signo, SIG_DFL);
  ::raise(signo);
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  AddInterruptSignals(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait for a pipe's reader or writer ends
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

void WatchChild(pid_t pid, bool isWorker) {
  SignalBlock block(SignalBlock::Which::Interrupts);
  for (Watched& w : gWatched)
    if (w.pid <= 0) {
      w.worker = isWorker ? 1 : 0;
      w.pid = pid;
      // A signal that came before the child was watched is passed on now.
      if (isWorker && StopSignal() != 0) ::kill(pid, StopSignal());
      return;
    }
}

void UnwatchChild(pid_t pid) {
  SignalBlock block(SignalBlock::Which::Interrupts);
  for (Watched& w : gWatched)
    if (w.pid == pid) w.pid = 0;
}

void ForgetWatchedChildren() {
  SignalBlock block(SignalBlock::Which::Interrupts);
  for (Watched& w : gWatched) w.pid = 0;
  gSeen = 0;
}

}  // namespace torvisk
