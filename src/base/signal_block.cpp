/*
 * Blocks the chosen signals in the calling thread's mask and restores the saved mask at the end,
 * so nested blocks must end in reverse order.
 */
#include "base/signal_block.h"

#include <pthread.h>

namespace torvisk {

void AddInterruptSignals(sigset_t* set) {
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
  sigaddset(set, SIGHUP);
}

SignalBlock::SignalBlock(Which which) {
  sigset_t set;
  if (which == Which::All) {
    sigfillset(&set);
  } else {
    sigemptyset(&set);
    AddInterruptSignals(&set);
  }
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalBlock::~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace torvisk
