#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "cli/commands.h"
#include "cli/options.h"

#include <signal.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cerrno>
#include <exception>
#include <new>
#include <string>

namespace torvisk {

namespace {


// The program's usage, each command's lines made from its own table.
std::string programUsage() {
  std::string text = "usage: torvisk                 open the viewer window\n";
  for (const Command& c : kCommands) text += UsageLines(c.syntax(), 7, 110);
  text += "       torvisk COMMAND --help\n       torvisk help\n       torvisk --version\n";
  return text;
}

// Standard output as a stream that keeps the reason of its first failed
// write: the C library's own stream keeps only that a write failed, and a
// command whose output passed its buffer long ago has no reason left to
// give at its end.
int gStdoutErrno = 0;

ssize_t writeStdout(void*, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR && StopSignal() == 0) continue;
      if (gStdoutErrno == 0) gStdoutErrno = errno;
      return static_cast<ssize_t>(done);
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

void keepStdoutErrors() {
  cookie_io_functions_t io{};
  io.write = writeStdout;
  FILE* f = ::fopencookie(nullptr, "w", io);
  if (!f) return;
  std::setvbuf(f, nullptr, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  stdout = f;
}

// What went to standard output must have arrived: a full disk or a closed
// pipe is a failed write like any other.
int checkedStdout(const std::string& cmd, int status) {
  errno = 0;
  const bool failed = std::ferror(stdout) != 0;
  if (std::fflush(stdout) != 0 || failed) {
    const int err = gStdoutErrno != 0 ? gStdoutErrno : errno;
    std::fprintf(stderr, "torvisk %s: cannot write standard output: %s\n", cmd.c_str(),
                 err != 0 ? std::strerror(err) : "write error");
    return status == 0 ? 1 : status;
  }
  return status;
}

// A command builds and frees meshes of hundreds of MB: handing the heap's
// top back to the system and faulting it in again took a third of a
// density-1000 picture. A command ends soon, so it keeps what it has had
// (untouched padding costs no memory).
void keepTheHeap() {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
}

int dispatch(const std::string& cmd, const Args& rest) {
  for (const Command& c : kCommands)
    if (cmd == c.name) return c.run(rest);
  if (cmd == "--version") {
    std::printf("torvisk %s\n", TORVISK_VERSION);
    return 0;
  }
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    std::fputs(programUsage().c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "torvisk: unknown command %s (try 'torvisk help')\n", Quoted(cmd).c_str());
  return 2;
}

int run(int argc, char** argv) {
  const std::string cmd = argv[1];
  const std::string name = cmd == "--help" || cmd == "-h" ? "help" : cmd;
  // A closed pipe or a full file-size limit is a failed write like any
  // other, reported in one line, not a death by signal that leaves a
  // temporary behind. Workers inherit both, an encoder the second.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  keepTheHeap();
  keepStdoutErrors();
  try {
    return checkedStdout(name, dispatch(cmd, Args(argv + 2, argv + argc)));
  } catch (const std::bad_alloc&) {
    // What was being written has been given up on the way here.
    std::fprintf(stderr, "torvisk %s: not enough memory\n", name.c_str());
    return 1;
  } catch (const std::exception& e) {
    // Anything else a command did not foresee (no thread to be had, say):
    // one line, not an abort.
    std::string text = e.what();
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "torvisk %s: %s\n", name.c_str(), text.c_str());
    return 1;
  }
}

}  // namespace

}  // namespace torvisk

using namespace torvisk;

int main(int argc, char** argv) {
  InitDecimalSeparatorFromLocale();
  if (argc < 2) return RunWindow(argc, argv);
  return run(argc, argv);
}
