// The chart on the control column: its paint, and picking w on it.
#include "app/chart.h"
#include "app/form.h"

#include <FL/fl_draw.H>

#include <memory>
#include <utility>

void TForm1::RedrawChartPicture() {
  RgbImage picture = DrawChartPicture(App.StrandCount);
  // The image shows the picture's pixels without a copy: the buffer moves
  // into ChartPicture with them.
  auto image = std::make_unique<Fl_RGB_Image>(picture.rgb.data(), picture.width, picture.height, 3);
  Image2->image(image.get());
  chartImage_ = std::move(image);
  ChartPicture = std::move(picture);
  PaintBoxWyk->redraw();
}

void TForm1::PaintBoxWykPaint(Fl_Widget* Sender) {
  Fl_Widget* box = Sender ? Sender : PaintBoxWyk;
  fl_push_clip(box->x(), box->y(), box->w(), box->h());
  fl_color(box->color());
  fl_rectf(box->x(), box->y(), box->w(), box->h());
  if (chartImage_) chartImage_->draw(box->x(), box->y());
  for (const auto& [mx, my] : ChartMarkers) {
    // Markers far outside the box are skipped before their coordinates
    // could overflow the window system's 16 bits.
    if (mx < -10 || mx > box->w() + 10 || my < -10 || my > box->h() + 10) continue;
    const int x = box->x() + mx - 3, y = box->y() + my - 3;
    fl_color(box->color());
    fl_pie(x, y, 6, 6, 0, 360);
    fl_color(FL_BLACK);
    fl_arc(x, y, 6, 6, 0, 360);
  }
  fl_pop_clip();
}

namespace {
// The chart's column under the pointer as w, kept inside (0, 1) as a typed
// value is.
double ChartColumnToW(int column) {
  double w = column / 300.0;
  if (!(w > 0)) w = 0.000001;
  if (w >= 1) w = 0.999999;
  return w;
}
}  // namespace

void TForm1::PaintBoxWykMouseDown(Fl_Widget* Sender, int Button, int, int X, int) {
  if (Button != FL_LEFT_MOUSE) return;
  App.w = ChartColumnToW(X);
  SBarWsrChange(Sender);
}

void TForm1::PaintBoxWykMouseMove(Fl_Widget* Sender, int Shift, int X, int) {
  if (!(Shift & FL_BUTTON1)) return;
  const double w = ChartColumnToW(X);
  // Moves within one column change nothing.
  if (w == App.w) return;
  App.w = w;
  SBarWsrChange(Sender);
}
