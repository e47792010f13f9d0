#include "cli/cli_interrupt.h"

#include "io/file_output.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace torvisk {

namespace {

constexpr int kMaxForwarded = 1024;
pid_t gForward[kMaxForwarded];
volatile sig_atomic_t gForwardCount = 0;
volatile sig_atomic_t gSeen = 0;

void onInterrupt(int signo) {
  const int saved = errno;
  for (int i = 0; i < gForwardCount; ++i) ::kill(gForward[i], gSeen == 0 ? SIGINT : SIGTERM);
  if (gSeen == 0) {
    gSeen = 1;
    RequestStop(signo);
    errno = saved;
    return;
  }
  // The second: at once, still without leftovers.
  RemoveTemporariesNow();
  if (gForwardCount > 0) {
    // The workers end on their own signal; the parent reports when they have.
    errno = saved;
    return;
  }
  ::signal(signo, SIG_DFL);
  ::raise(signo);
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  sa.sa_flags = 0;  // no SA_RESTART: a wait for a pipe's reader or writer ends
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

void ForwardInterruptsTo(const pid_t* pids, int count) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigprocmask(SIG_BLOCK, &block, &old);
  const int n = count < kMaxForwarded ? count : kMaxForwarded;
  for (int i = 0; i < n; ++i) gForward[i] = pids[i];
  gForwardCount = n;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace torvisk
