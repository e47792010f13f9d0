#pragma once
// A stop asked for by a signal. The commands' signal handlers set it; long
// work (the passes and tiles of a picture, the tubes of a mesh, the rows of a
// chart, the blocks of a file being written) looks at it and gives up with
// nothing written. Nothing else ever sets it, so in the window it stays 0.
#include <exception>

namespace torvisk {

void RequestStop(int signo);  // async-signal-safe; the first signal is kept
int StopSignal();             // 0 while no stop was requested
void ClearStopRequest();

// What long work throws when it sees a stop request.
struct StopRequested : std::exception {
  const char* what() const noexcept override { return "stopped by a signal"; }
};
inline void ThrowIfStopRequested() {
  if (StopSignal() != 0) throw StopRequested();
}

}  // namespace torvisk
