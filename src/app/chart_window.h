#pragma once
// The chart in a window of its own: the figure of `torvisk chart` (both
// value axes, titles, legend) at the window's size, for the window's rope
// (its strand count, the markers at its w) as it changes, with the values
// of the four quantities at the w under the pointer, and Save chart. The
// 301 by 300 chart on the control column stays as it is.
#include "figure/chart_geometry.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>

#include <string>

namespace torvisk {

class TForm1;

// The figure, filling its box.
class TChartFigureBox : public Fl_Widget {
 public:
  TChartFigureBox(TForm1* form, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), form_(form) {}
  void draw() override;
  int handle(int event) override;
  // What it shows.
  double ropeW = 0.707107;
  int ropeStrands = 2;
  RopeCore ropeCore;
  // The plot as last painted, in the box's own pixels (for the pointer).
  ChartBox Plot() const { return plot_; }
  // The w of a column of the box, or a negative number outside the plot.
  double WAtColumn(int column) const;

 private:
  TForm1* form_;
  ChartBox plot_;
};

class TChartWindow : public Fl_Double_Window {
 public:
  explicit TChartWindow(TForm1* form);
  // Shows the rope of strandCount strands at w.
  void Follow(double w, int strandCount, const RopeCore& core);
  // The values at the w under the pointer (empty while it is off the plot).
  void ShowValuesAt(int column);
  const char* Readout() const { return readout_->label() ? readout_->label() : ""; }

  TChartFigureBox* Figure;
  Fl_Button* SaveButton;

 private:
  TForm1* form_;
  Fl_Box* readout_;
  std::string readoutText_;
};

}  // namespace torvisk
