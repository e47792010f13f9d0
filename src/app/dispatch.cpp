/*
 * Hands error texts to the form's Dialogs.reportError and shows the BLAD box, turning null into
 * empty text.
 */
#include "app/dispatch.h"

#include "app/form.h"

#include <FL/fl_ask.H>

namespace torvisk {

void ReportError(const TForm1& form, const char* text) { form.ReportError(text); }

void TForm1::ReportError(const char* text) const { Dialogs.reportError(text ? text : ""); }

void ShowBladBox(const char* text) {
  fl_message_title("BLAD");
  fl_alert("%s", text ? text : "");
}

}  // namespace torvisk
