#pragma once
// The last line a command prints when it does not finish: a failure (exit
// status 1) or a stop by a signal (128 + the signal). One line whatever the
// text holds.
#include <functional>
#include <string>

namespace torvisk {

// "torvisk COMMAND: TEXT" on standard error; returns 1.
int ReportFailure(const std::string& command, const std::string& text);
// "torvisk COMMAND: stopped by signal N; "OUT" not written" on standard
// error; returns 128 + N.
int ReportStopped(const std::string& command, const std::string& out);
// Runs write, which writes the file out and raises Failure (or
// StopRequested) when it is not written: 0 when it is, else the command's
// last line and status, stopped when a signal came, else the failure.
// Anything else write raises goes on to the caller.
int WriteOutput(const std::string& command, const std::string& out, const std::function<void()>& write);

}  // namespace torvisk
