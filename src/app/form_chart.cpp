// The chart on the control column: its paint, picking w on it, and its
// right-click menu that saves it as a figure.
#include "app/chart.h"
#include "app/chart_window.h"
#include "app/dispatch.h"
#include "app/export.h"
#include "app/form.h"
#include "figure/chart_figure.h"
#include "model/helix.h"

#include <FL/fl_draw.H>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace torvisk {

void TForm1::RedrawChartPicture() {
  RgbImage picture = DrawChartPicture(App.StrandCount, ChartCore());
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
  return ClampShapeRatio(column / 300.0);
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

void TForm1::PaintBoxWykContextMenu(Fl_Widget* Sender) {
  static const char* const items[] = {kSaveChartItem};
  const char* picked = Dialogs.popUpMenu(items, 1);
  if (picked && std::string(picked) == kSaveChartItem) SaveChartClick(Sender);
}

void TForm1::ChartWindowClick(Fl_Widget*) {
  if (!chartWindow_) chartWindow_ = std::make_unique<TChartWindow>(this);
  chartWindow_->Follow(App.w, App.StrandCount, ChartCore());
  chartWindow_->show();
}

void TForm1::SaveChartClick(Fl_Widget*) {
  // Taken before the dialog opens; the state does not change meanwhile.
  ChartFigure figure;
  figure.w = App.w;
  figure.strandCount = App.StrandCount;
  static constexpr const char* kFilter = "SVG\t*.svg\nPDF\t*.pdf\nPNG\t*.png";
  figure.core = ChartCore();
  const std::optional<std::string> name = AskSaveName(Dialogs.savePicture, "Save chart", kFilter);
  if (!name) return;
  try {
    WriteChartFile(figure, *name);
  } catch (const std::runtime_error& e) {
    ReportError(e.what());
  }
}

}  // namespace torvisk
