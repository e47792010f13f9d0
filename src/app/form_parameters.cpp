// The Parameters page: w from the scroll bar or the w box, and the chain
// that every change of w runs.
#include "app/form.h"
#include "app/form_pages.h"
#include "model/helix.h"
#include "base/number_text.h"
#include "model/strands.h"

#include <cmath>
#include <string>

namespace torvisk {

int TForm1::SBarWsrPosition() const { return static_cast<int>(SBarWsr->value()); }

void TForm1::SetSBarWsrPosition(double position) {
  if (!(position >= 1.0)) position = 1.0;  // also NaN
  if (position > 999.0) position = 999.0;
  const int p = static_cast<int>(position);
  if (p == SBarWsrPosition()) return;
  SBarWsr->value(p);
  SBarWsrChange(SBarWsr);
}

void TForm1::SBarWsrChange(Fl_Widget* Sender) {
  ParametersPage& par = Parameters();
  if (App.WChangeBusy == 1) return;
  {
    App.WChangeBusy = 1;
    // The guard must not stay set if anything below throws.
    struct Release {
      ~Release() { App.WChangeBusy = 0; }
    } release;
    if (Sender == SBarWsr) {
      App.w = SBarWsrPosition() * 0.001;
      par.EditWsr->value(FormatNumber(App.w).c_str());
    } else if (Sender == par.EditWsr) {
      const std::string typedText = par.EditWsr->value();
      const auto typed = TextToFloat(typedText);
      if (typed)
        App.w = *typed;
      else
        par.EditWsr->value(FormatNumber(App.w).c_str());
      App.w = ClampShapeRatio(App.w);
      // A refused or clamped w is told in the box, not passed over.
      EditNaBialo(par.EditWsr);
      AnswerTypedW(typedText.c_str(), typed.has_value());
      SetSBarWsrPosition(std::trunc(1000 * App.w));
    } else {
      par.EditWsr->value(FormatNumber(App.w).c_str());
      SetSBarWsrPosition(std::trunc(1000 * App.w));
    }
  }
  wBoxText_ = par.EditWsr->value();
  ChartMarkers.clear();
  PaintBoxWyk->redraw();
  WyznaczTypSkretkiNaDiagramie(Sender);
}

void TForm1::WyznaczTypSkretkiNaDiagramie(Fl_Widget* Sender) {
  ComputeRopeParameters(App);
  Button1Click(Sender);
}

void TForm1::ComboBoxStrandsChange(Fl_Widget* Sender) {
  const int item = Parameters().ComboBoxStrands->value();
  if (item < 0) return;
  const int n = kMinStrandCount + item;
  if (n == App.StrandCount) return;
  App.StrandCount = n;
  RedrawChartPicture();
  // The whole chain, as for a new w: values, markers, strands and the frame.
  SBarWsrChange(Sender);
}

void TForm1::EditWsrKeyDown(Fl_Widget*, std::uint16_t& Key, int) {
  if (Key == 13) SBarWsrChange(Parameters().EditWsr);
}

bool TForm1::WBoxEdited() const { return Parameters().EditWsr->value() != wBoxText_; }

void TForm1::EditWsrLeave(Fl_Widget*) {
  if (!created_ || destroyed_) return;
  TEditWsr* box = Parameters().EditWsr;
  if (box->value() != wBoxText_) SBarWsrChange(box);
}

}  // namespace torvisk
