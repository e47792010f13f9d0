#pragma once
// The last line a command prints when it does not finish: a failure (exit
// status 1) or a stop by a signal (128 + the signal). One line whatever the
// text holds.
#include <string>

namespace torvisk {

// "torvisk COMMAND: TEXT" on standard error; returns 1.
int ReportFailure(const std::string& command, const std::string& text);
// "torvisk COMMAND: stopped by signal N; "OUT" not written" on standard
// error; returns 128 + N.
int ReportStopped(const std::string& command, const std::string& out);

}  // namespace torvisk
