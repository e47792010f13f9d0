// The Parameters page's numbers beyond the four values: the derived numbers
// of the rope shown, in a read-only box beside the values, and the "optimum"
// menu, which sets w to one of the special ropes of the strand count shown
// and runs the change-of-w chain as any new w does.
#include "app/dispatch.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "base/number_text.h"
#include "model/helix.h"
#include "model/rope_numbers.h"

#include <cstdio>
#include <string>

namespace torvisk {

namespace {

// The menu's items, in the order of kRopeQuantities, then the helices of
// one strand in the order of kSpecialHelices.
const char* const kOptimumItems[] = {"least Lav (ideal rope)", "largest curvature K", "largest torsion",
                                     "densest packing", "optimal helix (one strand)", "close-packed helix (one strand)"};
constexpr int kQuantityItems = 4;
constexpr int kItems = 6;

std::string Short(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5g", v);
  return LocalizeDecimal(buf);
}

}  // namespace

void SetupRopeNumbers(TForm1* form, ParametersPage& par, int fontSize) {
  par.EditDerived->textsize(fontSize);
  par.EditDerived->textfont(FL_HELVETICA);
  par.EditDerived->tooltip(
      "pitch: the strand's angle against the plane across the axis, asin w, in degrees\n"
      "torsion: h / (R^2 + h^2) with h = H / 2pi\n"
      "packing: the share of the enclosing cylinder (radius R + 1/2) the tubes fill, n / (4 w (R + 1/2)^2)\n"
      "diameter: of the rope, 2 R + 1\n"
      "1/H: turns of the rope per unit length of its axis\n"
      "with a core: its diameter, and the packing counts it, (n / w + d^2) / (4 (R + 1/2)^2)");
  par.ButtonOptimum->label("optimum");
  par.ButtonOptimum->textsize(fontSize);
  for (const char* item : kOptimumItems) par.ButtonOptimum->add(item);
  par.ButtonOptimum->tooltip("sets w to the special rope of this strand count and core");
  par.ButtonOptimum->callback(
      [](Fl_Widget* sender, void* f) {
        TForm1& form = *static_cast<TForm1*>(f);
        Dispatch(form, [&] { form.ButtonOptimumClick(sender); });
      },
      form);
}

void TForm1::ShowRopeNumbers() {
  ParametersPage& par = Parameters();
  const StrandParameters p{App.R1, App.H, AverageLength(App.R1, App.R2, App.H), Curvature(App.R1, App.H)};
  const DerivedQuantities d = DeriveQuantities(App.StrandCount, App.w, p, App.CoreDiameter);
  std::string text = "pitch " + Short(d.pitchAngleDeg) + "\xC2\xB0\ntorsion " + Short(d.torsion) + "\npacking " +
                     Short(d.packing) + "\ndiameter " + Short(d.ropeDiameter) + "\n1/H " + Short(d.turnsPerLength);
  if (App.CoreDiameter > 0) text += "\ncore " + Short(App.CoreDiameter);
  par.EditDerived->value(text.c_str());
  // A special rope that this strand count (and core) does not have (the
  // packing of six and more rises all the way to w = 1, one strand has none
  // of the four but its two helices) cannot be chosen.
  const RopeCore core = ChartCore();
  if (par.OptimumStrands != App.StrandCount || !(par.OptimumCore == core)) {
    par.OptimumStrands = App.StrandCount;
    par.OptimumCore = core;
    for (int i = 0; i < kItems; ++i) {
      const bool has = i < kQuantityItems ? SpecialRope(kRopeQuantities[i], App.StrandCount, core).has_value()
                                          : App.StrandCount == 1;
      par.ButtonOptimum->mode(i, has ? 0 : FL_MENU_INACTIVE);
    }
  }
}

void TForm1::ButtonOptimumClick(Fl_Widget* Sender) {
  const int item = Parameters().ButtonOptimum->value();
  if (item < 0 || item >= kItems) return;
  std::optional<RopeNumbers> rope;
  if (item < kQuantityItems)
    rope = SpecialRope(kRopeQuantities[item], App.StrandCount, ChartCore());
  else if (App.StrandCount == 1)
    rope = SingleStrandHelix(kSpecialHelices[item - kQuantityItems]);
  if (!rope) return;
  App.w = rope->w;
  // As for a w set by the program: the w box and the scroll bar follow it
  // and the chain runs with w exactly as found.
  SBarWsrChange(Sender);
}

}  // namespace torvisk
