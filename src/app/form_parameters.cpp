// The Parameters page: w from the scroll bar or the w box, the strand count
// and the core, and the chain that every change of w runs.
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
  App.Core = CoreForRope();
  ComputeRopeParameters(App);
  Button1Click(Sender);
}

namespace {

// The core a box's text asks for: none for an empty box, the touching core
// for "touch", else a diameter in (0, 100]; nothing for any other text.
std::optional<RopeCore> CoreOfText(const std::string& typed) {
  const std::size_t first = typed.find_first_not_of(' '), last = typed.find_last_not_of(' ');
  const std::string text = first == std::string::npos ? std::string() : typed.substr(first, last - first + 1);
  if (text.empty()) return RopeCore{};
  if (text == "touch") return RopeCore{RopeCore::Kind::Touch, 0.0};
  const std::optional<double> d = TextToFloat(text);
  if (!d || !(*d > 0.0 && *d <= kMaxCoreDiameter)) return std::nullopt;
  return RopeCore{RopeCore::Kind::Diameter, *d};
}

}  // namespace

void TForm1::EditCoreChange(Fl_Widget* Sender) {
  ParametersPage& par = Parameters();
  const std::string text = par.EditCore->value();
  const std::optional<RopeCore> core = CoreOfText(text);
  if (!core) {
    // The core drawn stays; the box says why until it is edited.
    if (!IsRefused(par.EditCore))
      MarkRefused(par.EditCore, "\"" + text + "\" is no core: give its diameter, above 0 and up to " +
                                    FormatGeneral(kMaxCoreDiameter) + ", or touch (empty: no core)");
    return;
  }
  if (*core == par.TypedCore) return;
  par.TypedCore = *core;
  RedrawChartPicture();
  SBarWsrChange(Sender);
}

RopeCore TForm1::ChartCore() const { return App.StrandCount == 1 ? RopeCore{} : Parameters().TypedCore; }

RopeCore TForm1::CoreForRope() {
  ParametersPage& par = Parameters();
  const RopeCore typed = par.TypedCore;
  std::string why;
  if (HasCore(typed) && App.StrandCount == 1) {
    why = "One strand has no core: none is drawn";
  } else if (typed.kind == RopeCore::Kind::Touch &&
             !(2.0 * ComputeStrandParameters(App.StrandCount, App.w).R1 - 1.0 > 0.0)) {
    why = "At this w the strands meet on the axis: no core touches them, none is drawn";
  }
  // Only the box's own answer is taken back: a text still to be read keeps
  // its mark.
  if (!why.empty()) {
    MarkRefused(par.EditCore, why);
    return {};
  }
  if (IsRefused(par.EditCore) && CoreOfText(par.EditCore->value())) EditNaBialo(par.EditCore);
  return typed;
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
