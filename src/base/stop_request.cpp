/*
 * Keeps one process-wide signal number, set from a handler and polled by ordinary code.
 */
#include "base/stop_request.h"

#include <csignal>

namespace torvisk {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
}  // namespace

void RequestStop(int signo) {
  if (gStopSignal == 0) gStopSignal = signo;
}
int StopSignal() { return gStopSignal; }
void ClearStopRequest() { gStopSignal = 0; }

}  // namespace torvisk
