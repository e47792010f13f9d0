#include "cli/command_report.h"

#include "base/failure.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "cli/cli_interrupt.h"

#include <cstdio>

namespace torvisk {

int ReportFailure(const std::string& command, const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "torvisk %s: %s\n", command.c_str(), line.c_str());
  return 1;
}

int ReportStopped(const std::string& command, const std::string& out) {
  // What went into a pipe cannot be taken back; a file is not there at all.
  const std::string what = out == "-" ? "standard output left unfinished" : Quoted(out) + " not written";
  std::fprintf(stderr, "torvisk %s: stopped by signal %d; %s\n", command.c_str(), StopSignal(), what.c_str());
  return InterruptedStatus(StopSignal());
}

int WriteOutput(const std::string& command, const std::string& out, const std::function<void()>& write) {
  try {
    write();
  } catch (const StopRequested&) {
    return ReportStopped(command, out);
  } catch (const Failure& f) {
    // A write cut short by a signal fails, and the signal is the reason.
    if (StopSignal() != 0) return ReportStopped(command, out);
    return ReportFailure(command, f.what());
  }
  return 0;
}

}  // namespace torvisk
