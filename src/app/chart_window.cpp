#include "app/chart_window.h"

#include "app/chart.h"
#include "app/dispatch.h"
#include "app/form.h"
#include "base/number_text.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <optional>

namespace torvisk {

namespace {

constexpr int kBar = 26;  // the strip under the figure: the values and the button

// A value as the readout shows it: four significant digits, the user's
// decimal separator; "-" where the quantity has none.
std::string Shown(std::optional<double> v) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", *v);
  return LocalizeDecimal(buf);
}

}  // namespace

void TChartFigureBox::draw() {
  ChartFigure figure;
  figure.width = w();
  figure.height = h();
  figure.strandCount = ropeStrands;
  figure.core = ropeCore;
  if (ropeW > 0.0 && ropeW < 1.0) figure.w = ropeW;
  Dispatch(*form_, [&] {
    const ChartGeometry g = PaintChartFigure(figure, x(), y());
    plot_ = g.plot;
  });
}

double TChartFigureBox::WAtColumn(int column) const {
  if (plot_.width <= 0.0) return -1.0;
  const double v = (column + 0.5 - plot_.x) / plot_.width;
  return v >= 0.0 && v <= 1.0 ? v : -1.0;
}

int TChartFigureBox::handle(int event) {
  auto* win = static_cast<TChartWindow*>(window());
  switch (event) {
    case FL_ENTER:
    case FL_MOVE:
    case FL_DRAG:
      win->ShowValuesAt(Fl::event_x() - x());
      return 1;
    case FL_LEAVE:
      win->ShowValuesAt(-1);
      return 1;
    case FL_PUSH:
      if (Fl::event_button() == FL_RIGHT_MOUSE) {
        static const char* const items[] = {kSaveChartItem};
        Dispatch(*form_, [&] {
          const char* picked = form_->Dialogs.popUpMenu(items, 1);
          if (picked && std::string(picked) == kSaveChartItem) form_->SaveChartClick(this);
        });
      }
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

TChartWindow::TChartWindow(TForm1* form) : Fl_Double_Window(640, 480 + kBar, "Chart"), form_(form) {
  Figure = new TChartFigureBox(form, 0, 0, 640, 480);
  // The strip keeps its height; in it the values take the width, the
  // button keeps its size at the right.
  Fl_Group* strip = new Fl_Group(0, 480, 640, kBar);
  strip->box(FL_FLAT_BOX);
  strip->color(FL_BACKGROUND_COLOR);
  readout_ = new Fl_Box(6, 480 + 3, 640 - 6 - 100, kBar - 6);
  readout_->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
  readout_->labelsize(11);
  SaveButton = new Fl_Button(640 - 96, 480 + 3, 90, kBar - 6, "Save chart...");
  SaveButton->labelsize(11);
  SaveButton->callback(
      [](Fl_Widget* b, void* f) {
        TForm1& owner = *static_cast<TForm1*>(f);
        Dispatch(owner, [&] { owner.SaveChartClick(b); });
      },
      form);
  strip->end();
  strip->resizable(readout_);
  SaveButton->tooltip("Saves the chart as SVG, PDF or PNG by the name's ending, the markers at the rope's w");
  Figure->tooltip("The pointer's w and the four values there show below");
  end();
  // The figure takes every change of size; the strip keeps its height.
  resizable(Figure);
  size_range(320, 240 + kBar);
  color(FL_WHITE);
}

void TChartWindow::Follow(double w, int strandCount, const RopeCore& core) {
  if (Figure->ropeW == w && Figure->ropeStrands == strandCount && Figure->ropeCore == core) return;
  Figure->ropeW = w;
  Figure->ropeStrands = strandCount;
  Figure->ropeCore = core;
  Figure->redraw();
}

void TChartWindow::ShowValuesAt(int column) {
  const double w = Figure->WAtColumn(column);
  std::string text;
  if (w >= 0.0) {
    const int n = Figure->ropeStrands;
    const RopeCore& c = Figure->ropeCore;
    // A value the model refuses there (a touching core that would not be
    // above 0) shows as "-", like one that has none.
    const auto at = [&](ChartQuantity q) -> std::optional<double> {
      try {
        return ChartValueAt(q, n, w, c);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    };
    text = "w = " + Shown(w) + "    R = " + Shown(at(ChartQuantity::Radius)) +
           "    H = " + Shown(at(ChartQuantity::Pitch)) +
           "    Lav = " + Shown(at(ChartQuantity::AverageLength)) +
           "    K = " + Shown(at(ChartQuantity::Curvature));
  }
  if (text == readoutText_) return;
  readoutText_ = text;
  readout_->copy_label(text.c_str());
  redraw();
}

}  // namespace torvisk
