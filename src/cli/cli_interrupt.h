#pragma once
// SIGINT, SIGTERM and SIGHUP for the commands. The first asks the work to
// stop at its next check (between the passes and tiles of a picture, the
// tubes of a mesh, the rows of a chart, the blocks of a file being written)
// and is passed on to the workers; the second ends the whole process tree at
// once: every child (worker or encoder) is killed outright, which works on a
// stopped one too, the temporaries of all of them are removed, and the
// process ends with the signal. Either way no half file is left.
#include <sys/types.h>

namespace torvisk {

void InstallInterruptHandlers();
// The exit status after a stop by signo (128 + signo, as a shell shows it).
inline int InterruptedStatus(int signo) { return 128 + signo; }

// The children the handlers look after until they are reaped. A worker gets
// the first signal passed on (it stops by itself); a child that is not a
// worker (an encoder, in a process group of its own with whatever it starts)
// is stopped by the code that started it. The second signal kills both
// kinds, the second by its whole group.
void WatchChild(pid_t pid, bool isWorker);
void UnwatchChild(pid_t pid);
// In a freshly forked worker: the parent's children are not its own.
void ForgetWatchedChildren();

}  // namespace torvisk
