// What every control says about itself, and boxes that answer: a value that
// cannot be used turns its box red, and the box's tooltip says why and what
// was used instead, until the box is edited.
#include "app/form.h"
#include "app/form_pages.h"
#include "base/constants.h"
#include "base/number_text.h"
#include "model/helix.h"
#include "model/rope.h"
#include "model/series.h"

#include <string>

namespace torvisk {

namespace {

// Checks what is typed in the boxes and words the answers shown in their tooltips. SetupTooltips
// shows each widget's standing text and records it in tooltips_, so it has to run before the
// methods that build on DefaultTooltip. EditBoxLeave judges a box when it is left, and
// AnswerTypedW answers for the w box; both hand a refusal to MarkRefused. The red background is
// itself the record of a refusal: IsRefused reads it back, and no separate flag is kept.
const Fl_Color kRed = ToFlColor(clRed);

// The view's help, also on the Graphics page's two gesture labels.
constexpr const char* kViewTip =
    "The rope in 3D. Drag: turn; Ctrl+drag: stretch the axes; right drag: pan; wheel: zoom.\n"
    "Right click: the view's menu. Click the view, then: arrows turn, Shift+arrows pan,\n"
    "+ and - zoom, Home resets, F fits, P keeps proportions, 1 to 4 the looks.";

// Null text gives a pair of empty quotes, so messages can be built without a check.
std::string Quoted(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

// A text's number between lo and hi (both included), or nothing.
std::optional<double> NumberIn(const char* text, double lo, double hi) {
  const auto v = TextToFloat(text ? text : "");
  // Written as a negated "inside" test so that NaN is turned away too: each comparison with NaN is
  // false, and "v < lo || v > hi" would let it through.
  if (!v || !(*v >= lo && *v <= hi)) return std::nullopt;
  return v;
}
std::optional<std::int32_t> WholeIn(const char* text, std::int32_t lo, std::int32_t hi) {
  const auto v = TextToInt(text ? text : "");
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}
// Whether a box's text is a value the rope's own check takes for the field.
bool RopeTakes(RopeField field, const char* text) {
  // A whole-number field is parsed as an integer and only then widened to double, which holds a
  // 32-bit integer exactly. Text that does not parse leaves v empty, and the return stops there
  // before v is read. CheckRopeField gives back something only when it objects.
  const std::string typed = text ? text : "";
  std::optional<double> v;
  if (!RopeLimit(field).whole)
    v = TextToFloat(typed);
  else if (const auto n = TextToInt(typed))
    v = *n;
  return v && !CheckRopeField(field, *v);
}
// "3 to 1000": a limit's ends as the window's boxes write them.
std::string Ends(const ValueLimit& l) { return FormatGeneral(l.lo) + " to " + FormatGeneral(l.hi); }

}  // namespace

void TForm1::SetupTooltips() {
  ParametersPage& par = Parameters();
  GraphicsPage& gr = Graphics();
  PicturesPage& pic = Pictures();
  const std::pair<Fl_Widget*, const char*> tips[] = {
      {SBarWsr, "w = H/Lav in steps of 0.001: arrows and PageUp/PageDown step it, Home and End go to the ends"},
      {PaintBoxWyk, "R, H, Lav and K over w, the rope shown marked.\nClick or drag: set w; right click: save the chart"},
      {Panel, kViewTip},
      {par.EditWsr, "Entering data - Enter"},
      {par.EditRz, "external radius vector"},
      {par.EditH, "pitch"},
      {par.EditLsr, "average lenght"},
      {par.EditKz, "external curvature"},
      {gr.EditLRazem, "The length of rope drawn, along its axis, from 0.01 to 100000.\nEnter or a double click applies"},
      {gr.EditNaObw, "Sides of each tube's grid, a whole number from 3 to 1000. Enter applies"},
      {gr.Button1, "Draws the rope again with the length and density typed"},
      {gr.Button5, "Saves the picture the 3D view shows, as BMP (or PNG by the name's ending)"},
      {gr.ChBoxGrid, "Draws the tubes as a wire grid"},
      {gr.ChBoxAkum, "Smooths the edges: the average of 25 slightly shifted pictures"},
      {gr.ChBoxH2, "Hides the strand the \"helix 1\" colour paints"},
      {gr.ChBoxKoncowke, "Hides the handles at the far ends, the cylinder and the arrow"},
      {gr.ChBoxLine, "Hides the lines along the strands"},
      {par.EditCore, "A straight core strand on the axis: its diameter (above 0, up to 100), or touch for the one "
                     "that just touches the strands at each w; empty for none. Enter applies"},
      {par.ShapeCore, "The colour of the core: a click or Space opens the colour chooser"},
      {par.ChBoxCore, "Hides the core strand"},
      {gr.Label15, kViewTip},
      {gr.Label12, kViewTip},
      {pic.EditWpocz, "The first w of the series, from 0 to 1"},
      {pic.EditWkonc, "The last w of the series, from 0 to 1"},
      {pic.EditWN, "Steps of the series, a whole number from 2 to 9000: N + 1 pictures are written, numbered 0 to N"},
      {pic.Label22, "N steps: N + 1 pictures are written, numbered 0 to N"},
      {pic.EditNameFiles, "The start of each picture's name; the number and .bmp follow"},
      {pic.DriveComboBox1, "The place the folder list starts from"},
      {pic.DirectoryListBox1, "The folder the series writes into: a double click or Enter enters a folder, \"..\" goes up"},
      {pic.SButtonSave, "Writes the series of pictures into the folder shown; while it runs, a click or Escape stops it"},
  };
  for (const auto& [widget, tip] : tips) {
    // FLTK's tooltip() keeps the pointer and copies nothing. The array is local, but the texts are
    // literals and outlive it, in the widget and in the map alike.
    widget->tooltip(tip);
    tooltips_[widget] = tip;
  }
  const char* const parts[] = {"box", "helix 1", "helix 2", "handle", "cylinder", "arrow"};
  // The order of parts must match the numbering of Swatch(): i = 1 gives "The colour of the helix
  // 1: ...".
  for (int i = 0; i < 6; ++i) {
    // This text is put together at run time, so a member has to own it. Changing the string later
    // could leave the widget and the map with a dangling pointer.
    swatchTips_[i] = std::string("The colour of the ") + parts[i] + ": a click or Space opens the colour chooser";
    Swatch(i)->tooltip(swatchTips_[i].c_str());
    tooltips_[Swatch(i)] = swatchTips_[i].c_str();
  }
}

// Gives null for a widget that was never recorded; callers must allow for that.
const char* TForm1::DefaultTooltip(const Fl_Widget* w) const {
  const auto it = tooltips_.find(w);
  return it == tooltips_.end() ? nullptr : it->second;
}

Fl_Color TForm1::NormalBoxColor(const Fl_Widget* box) const {
  return ToFlColor(box == Parameters().EditWsr ? clInfoBk : clWindow);
}

void TForm1::MarkRefused(Fl_Widget* box, const std::string& why) {
  box->color(kRed);
  const char* tip = DefaultTooltip(box);
  // Starts from the recorded text, not from the tooltip now showing, so a second refusal replaces
  // the first reason instead of piling up on it. The joined string is a temporary, hence
  // copy_tooltip.
  box->copy_tooltip((why + (tip ? std::string("\n\n") + tip : std::string())).c_str());
  box->redraw();
}

// Giving the box any other colour ends the refusal, so red must not be used on a box for anything
// else.
bool TForm1::IsRefused(const Fl_Widget* box) const { return box->color() == kRed; }

void TForm1::ShowValueTooltips() {
  ParametersPage& par = Parameters();
  // A long number shows whole in the tooltip of its narrow box.
  for (Fl_Input* box : {par.EditRz, par.EditH, par.EditLsr, par.EditKz}) {
    const char* tip = DefaultTooltip(box);
    // Rebuilt from the recorded text each time, so old values do not add up: a pitch of 12.5 shows
    // as "pitch: 12.5".
    box->copy_tooltip((std::string(tip ? tip : "") + ": " + box->value()).c_str());
  }
}

void TForm1::EditBoxLeave(Fl_Widget* Sender) {
  GraphicsPage& gr = Graphics();
  PicturesPage& pic = Pictures();
  auto* box = dynamic_cast<Fl_Input*>(Sender);
  // A box already red keeps its first reason. A sender that is not an input box, or is null, fails
  // the cast and is ignored.
  if (!box || IsRefused(box)) return;
  const char* text = box->value();
  if (box == gr.EditNaObw) {
    if (!RopeTakes(RopeField::GridDensity, text)) {
      const auto typed = TextToInt(text);
      // Text that is no whole number counts as 10; a number out of range goes through the clamp as
      // typed.
      const std::int32_t used = ClampGridDensity(typed ? *typed : 10);
      MarkRefused(box, Quoted(text) + " is not a whole number from " + Ends(RopeLimit(RopeField::GridDensity)) +
                           ": Apply uses " + std::to_string(used));
    }
  } else if (box == gr.EditLRazem) {
    if (!RopeTakes(RopeField::RopeLength, text)) {
      const ValueLimit& limit = RopeLimit(RopeField::RopeLength);
      const auto typed = TextToFloat(text);
      // Without a number the present length stays. Otherwise the nearer end is taken: with ends
      // 0.01 and 100000, typing 0 gives 0.01 and 200000 gives 100000. The negated test sends NaN
      // to the lower end.
      const double used = !typed ? App.RopeLength : (!(*typed >= limit.lo) ? limit.lo : limit.hi);
      MarkRefused(box, Quoted(text) + " is not a length from " + Ends(limit) + ": Apply uses " + FormatGeneral(used));
    }
  } else if (box == pic.EditWN) {
    // The message spells out the ends, so it has to change together with the two constants.
    if (!WholeIn(text, kMinSeriesCount, kMaxSeriesCount))
      MarkRefused(box, Quoted(text) + " is not a whole number from 2 to 9000: no series starts until it is edited");
  } else if (box == pic.EditWpocz || box == pic.EditWkonc) {
    // Each end of the series is judged alone, 0 and 1 included; their order is not compared here.
    if (!NumberIn(text, 0.0, 1.0))
      MarkRefused(box, Quoted(text) + " is not a number from 0 to " + FormatGeneral(1.0) +
                           ": no series starts until it is edited");
  }
}

// Call this once App.w holds its final value, because the message quotes it as the one in use.
void TForm1::AnswerTypedW(const char* typed, bool isNumber) {
  TEditWsr* box = Parameters().EditWsr;
  const std::string used = FormatNumber(App.w);
  if (!isNumber)
    MarkRefused(box, Quoted(typed) + " is not a number: w stays " + used);
  else if (TextToFloat(typed) != App.w)
    MarkRefused(box, Quoted(typed) + " is outside 0 < w < 1: w = " + used + " is used");
}

}  // namespace torvisk
