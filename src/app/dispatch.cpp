/*
 * Keeps one process-wide reporter pointer that never becomes null, so ReportError calls it
 * unchecked; ShowBladBox goes straight to a message box, past a replaced reporter.
 */
#include "app/dispatch.h"

#include <FL/fl_ask.H>

namespace torvisk {

namespace {
void AlertReporter(const char* text) { fl_alert("%s", text); }
ErrorReporter g_reporter = AlertReporter;
}  // namespace

void ReportError(const char* text) { g_reporter(text ? text : ""); }

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
  ErrorReporter old = g_reporter;
  g_reporter = reporter ? reporter : AlertReporter;
  return old;
}

void ShowBladBox(const char* text) {
  fl_message_title("BLAD");
  fl_alert("%s", text ? text : "");
}

}  // namespace torvisk
