#pragma once
// Every toolkit callback reaches its TForm1 handler through Dispatch, which
// stands in for the default report of an error that escapes an event handler:
// the error's text goes to the reporter (a message box in the program, a
// recorder in tests) and the program goes on.
#include <exception>
#include <utility>

#include "base/text_error.h"

namespace torvisk {

using ErrorReporter = void (*)(const char* text);

void ReportError(const char* text);
// Returns the previous reporter. The default shows fl_alert.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

template <class F>
void Dispatch(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const TextError& e) {
    ReportError(e.what());
  } catch (const std::exception& e) {
    ReportError(e.what());
  }
}

// The "BLAD" warning box of the OpenGL binding, as the window shows it.
void ShowBladBox(const char* text);

}  // namespace torvisk
