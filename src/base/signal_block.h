#pragma once
// Holds signals off in the calling thread for the life of the value, so that
// a handler never sees a table half written (the temporaries' slots, the
// watched children); the mask is put back as it was when it goes.
#include <signal.h>

namespace torvisk {

class SignalBlock {
 public:
  enum class Which { All, Interrupts };  // Interrupts: SIGINT, SIGTERM and SIGHUP
  explicit SignalBlock(Which which = Which::All);
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

// SIGINT, SIGTERM and SIGHUP: the signals that ask a command to stop.
void AddInterruptSignals(sigset_t* set);

}  // namespace torvisk
