#pragma once
// Every toolkit callback reaches its TForm1 handler through Dispatch, which
// stands in for the default report of an error that escapes an event handler:
// the error's text goes to the form's reporter (a message box in the program,
// a recorder in tests) and the program goes on.
#include <exception>
#include <utility>

#include "base/text_error.h"

namespace torvisk {

class TForm1;

// The form's own report (TForm1::ReportError).
void ReportError(const TForm1& form, const char* text);

template <class F>
void Dispatch(const TForm1& form, F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const TextError& e) {
    ReportError(form, e.what());
  } catch (const std::exception& e) {
    ReportError(form, e.what());
  }
}

// The "BLAD" warning box of the OpenGL binding, as the window shows it.
void ShowBladBox(const char* text);

}  // namespace torvisk
