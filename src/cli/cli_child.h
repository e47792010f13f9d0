#pragma once
// Programs a command starts (the video encoder and its probe): started
// directly, with no shell, given exactly the descriptors they need, with the
// default handling of signals (file-size limits stay ignored, so a full
// limit is a write error the program reports), and with the kernel asked to
// kill them when this process ends, so they never outlive the command. Each
// runs in a process group of its own, stopped whole with what it starts; the
// second signal kills it with the rest of the process tree.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace torvisk {

struct ChildProgram {
  std::string program;            // looked up in PATH unless it holds a '/'
  std::vector<std::string> args;  // after the program's own name
  // {descriptor in the child, descriptor of this process}; every other
  // descriptor is closed in the child, standard input and output are
  // /dev/null unless given here.
  std::vector<std::pair<int, int>> descriptors;
};

// The file exec would run for program: itself when it holds a '/', else the
// first executable file of that name in PATH. Empty when there is none.
std::string FindProgram(const std::string& program);

// Starts the program. Returns its pid, or -1 with *err set (ENOENT when the
// program is not there).
pid_t StartChild(const ChildProgram& child, int* err);

// Waits until the child ends and sets *status as waitpid does. A stop
// request (a signal) stops the child instead (StopChild) and returns false.
bool WaitChild(pid_t pid, int* status);

// Asks the child's group to end (SIGTERM), kills it when the child has not
// ended after a short grace (SIGKILL), and reaps the child.
void StopChild(pid_t pid);

// Seconds a child is given to end after SIGTERM.
inline constexpr double kChildGraceSeconds = 0.3;

}  // namespace torvisk
