// The Graphics page: the apply step, the colour swatches, the switches and
// saving one picture.
#include "app/chart.h"
#include "app/chart_window.h"
#include "app/dispatch.h"
#include "app/export.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "model/helix.h"
#include "base/number_text.h"
#include "io/image_file.h"
#include "model/rope.h"
#include "model/strands.h"

#include <FL/filename.H>

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace torvisk {

namespace {
// v to n significant digits, with the user's decimal separator.
std::string SignificantDigits(double v, int n) {
  char buf[64];
  // The precision n counts significant digits, not decimals, and %g drops trailing zeros: with n =
  // 6, 123.456789 gives "123.457" and 12.5 stays "12.5".
  std::snprintf(buf, sizeof buf, "%.*g", n, v);
  return LocalizeDecimal(buf);
}

}  // namespace

// The index here is the index into App.SceneColors.slot, so the order of the array matters. The
// core's swatch is not among the six, and an index outside 0 to 5 gives nullptr.
TShape* TForm1::Swatch(int slot) const {
  const GraphicsPage& gr = Graphics();
  TShape* const shapes[] = {gr.Shape0, gr.Shape1, gr.Shape2, gr.Shape3, gr.Shape4, gr.Shape5};
  return slot >= 0 && slot < 6 ? shapes[slot] : nullptr;
}

// Collects the state from three places: the check boxes of the Graphics page, the core's box on
// the Parameters page, and two members of the form that have no check box here.
SceneSwitches TForm1::Switches() const {
  const GraphicsPage& gr = Graphics();
  SceneSwitches sw;
  sw.viewGrid = gr.ChBoxGrid->value() != 0;
  sw.quality = gr.ChBoxAkum->value() != 0;
  sw.hideHelix2 = gr.ChBoxH2->value() != 0;
  sw.hideTip = gr.ChBoxKoncowke->value() != 0;
  sw.hideLine = gr.ChBoxLine->value() != 0;
  sw.hideCore = Parameters().ChBoxCore->value() != 0;
  sw.hideBox = hideBox_;
  sw.hideHandles = hideHandles_;
  return sw;
}

// Shows the values of the current rope first, then reads the two sampling boxes, brings them
// within limits, reports what was changed, and at the end samples and paints.
void TForm1::Button1Click(Fl_Widget* Sender) {
  ParametersPage& par = Parameters();
  GraphicsPage& gr = Graphics();
  const double K = Curvature(App.R1, App.H);
  const double Lav = AverageLength(App.R1, App.R2, App.H);
  par.EditRz->value(FormatNumber(App.R1).c_str());
  par.EditH->value(FormatNumber(App.H).c_str());
  par.EditLsr->value(FormatNumber(Lav).c_str());
  par.EditKz->value(FormatNumber(K).c_str());
  ShowRopeNumbers();
  ShowValueTooltips();

  // The markers are rebuilt from nothing on each run, all at the current w. R2 goes in negated, so
  // its marker is placed for -R2.
  ChartMarkers.clear();
  for (double v : {App.R1, -App.R2, App.H, K, Lav})
    ChartMarkers.push_back(WindowChartMarker(App.w, v, App.StrandCount, ChartCore()));
  PaintBoxWyk->redraw();
  // The separate chart window is made on its first opening, so there may be none to update.
  if (ChartWindow()) ChartWindow()->Follow(App.w, App.StrandCount, ChartCore());

  // Starts from the length in use, which therefore stays when the text is not a number.
  double rope = App.RopeLength;
  const std::string ropeText = gr.EditLRazem->value();
  const auto typedRope = TextToFloat(ropeText);
  if (typedRope)
    rope = *typedRope;
  else
    gr.EditLRazem->value(FormatGeneral(App.RopeLength).c_str());
  // Unlike the length, an unreadable density falls back to 10, not to the density in use.
  std::int32_t density = 10;
  const std::string densityText = gr.EditNaObw->value();
  const auto typedDensity = TextToInt(densityText);
  if (typedDensity) density = *typedDensity;
  // App.RopeLength may come back shorter than asked for, and App.GridDensity may differ from the
  // typed number. The messages below quote the texts copied before the boxes are rewritten.
  const ClampReport clamped = SetSamplingInputs(App, rope, density);
  if (clamped.gridDensityChanged) gr.EditNaObw->value(std::to_string(App.GridDensity).c_str());
  // A density that could not be used is told in its box.
  gr.EditNaObw->color(NormalBoxColor(gr.EditNaObw));
  // Colour and tooltip go back to normal first, so that an earlier refusal does not outlive a good
  // value.
  gr.EditNaObw->tooltip(DefaultTooltip(gr.EditNaObw));
  if (!typedDensity)
    MarkRefused(gr.EditNaObw, "\"" + densityText + "\" is not a whole number: the density 10 is used");
  else if (clamped.gridDensityChanged)
    MarkRefused(gr.EditNaObw, "\"" + densityText + "\" is outside " +
                                  FormatGeneral(RopeLimit(RopeField::GridDensity).lo) + " to " +
                                  FormatGeneral(RopeLimit(RopeField::GridDensity).hi) + ": the density " +
                                  std::to_string(App.GridDensity) + " is used");
  // The box keeps the length as typed, so that it still holds when the
  // density that forced a shorter rope is undone; only a length beyond the
  // limits of any rope is replaced by the limit. The length used, when it is
  // not the box's, is told in the box's tooltip.
  const double limited = !(rope >= kMinRopeLength) ? kMinRopeLength : (rope > kMaxRopeLength ? kMaxRopeLength : rope);
  // A NaN fails the >= test above, so it becomes the minimum and counts as changed here too.
  if (limited != rope) gr.EditLRazem->value(FormatGeneral(limited).c_str());
  std::string why;
  if (!typedRope)
    why = "\"" + ropeText + "\" is not a number: the length stays " + FormatGeneral(rope);
  else if (limited != rope)
    why = "\"" + ropeText + "\" is outside " + FormatGeneral(kMinRopeLength) + " to " + FormatGeneral(kMaxRopeLength) +
          ": " + FormatGeneral(limited) + " is used";
  // Compared with the limited length, not the typed one, so this tells only of a shortening beyond
  // the fixed limits.
  const std::string shortened =
      App.RopeLength != limited ? "Length used: " + SignificantDigits(App.RopeLength, 6) : std::string();
  gr.EditLRazem->color(NormalBoxColor(gr.EditLRazem));
  gr.EditLRazem->tooltip(DefaultTooltip(gr.EditLRazem));
  // A refusal and a shortening can occur together; the tooltip then carries both, the length used
  // first. A shortening alone leaves the box unmarked and only extends its usual tooltip.
  if (!why.empty())
    MarkRefused(gr.EditLRazem, shortened.empty() ? why : shortened + "\n" + why);
  else if (!shortened.empty())
    gr.EditLRazem->copy_tooltip((shortened + "\n\n" + DefaultTooltip(gr.EditLRazem)).c_str());
  // Setting a widget's colour does not repaint it in FLTK.
  gr.EditLRazem->redraw();
  gr.EditNaObw->redraw();
  // An empty text clears the message of an earlier run once the full length is used.
  StatusBar1->SetMessage(TStatusBar::kRope, shortened.empty() ? std::string()
                                                                : shortened + " of " + FormatGeneral(limited) +
                                                                      " at density " + std::to_string(App.GridDensity));
  // Must follow SetSamplingInputs, whose length and density it samples with, and precede the
  // paint.
  SampleRope(App);
  PaintBoxPaint(Sender);
}

// With a null Sender no dialog opens and nothing is painted: the call only copies the swatches'
// colours into App.SceneColors.
void TForm1::ShapeMouseDown(Fl_Widget* Sender, int, int, int, int) {
  TShape* pressed = dynamic_cast<TShape*>(Sender);
  if (pressed) {
    // Red sits in the lowest byte: 0x1358F9 splits into r = 249, g = 88, b = 19.
    const TColor c = pressed->Brush();
    unsigned char r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
    // The dialog's title names the part the swatch colours.
    static const char* const titles[] = {"Color: box",    "Color: helix 1", "Color: helix 2",
                                         "Color: handle", "Color: cylinder", "Color: arrow"};
    const char* title = pressed == Parameters().ShapeCore ? "Color: core" : "Color";
    for (int i = 0; i < 6; ++i)
      if (Swatch(i) == pressed) title = titles[i];
    // r, g and b take the old colour in and bring the chosen one back; a cancelled dialog leaves
    // the swatch as it was.
    if (Dialogs.chooseColor(title, r, g, b)) pressed->SetBrush(RgbColor(r, g, b));
  }
  // All six are copied, not just the pressed one, which is what lets a call without a swatch bring
  // the scene up to date.
  for (int i = 0; i < 6; ++i) {
    SetSlotColor(App.SceneColors.slot[i], Swatch(i)->Brush());
  }
  SetSlotColor(App.SceneColors.slot[kCoreColorSlot], Parameters().ShapeCore->Brush());
  if (Sender) PaintBoxPaint(Sender);
}

}  // namespace torvisk
