#pragma once
// SIGINT, SIGTERM and SIGHUP for the commands. The first asks the work to
// stop at its next check (between the passes and tiles of a picture, between
// the pictures of a series, between the blocks of a file being written); the
// second ends the process at once. Either way the temporaries being written
// are removed, so no half file is left.
#include <sys/types.h>

namespace torvisk {

void InstallInterruptHandlers();
// The exit status after a stop by signo (128 + signo, as a shell shows it).
inline int InterruptedStatus(int signo) { return 128 + signo; }
// The parent of a series passes each signal on to its workers.
void ForwardInterruptsTo(const pid_t* pids, int count);

}  // namespace torvisk
