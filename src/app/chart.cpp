#include "app/chart.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace torvisk {

namespace {

void SetColor(ChartRgb c) { fl_color(fl_rgb_color(c.r, c.g, c.b)); }

// Whole pixels: the window's geometry lies on them already.
int Pixel(double v) { return static_cast<int>(v); }

void DrawText(const ChartText& t) {
  fl_font(t.font.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, Pixel(t.font.size));
  SetColor(t.color);
  int x = Pixel(t.x);
  if (t.align == ChartText::Align::Centre) x -= static_cast<int>(fl_width(t.text.c_str()) / 2);
  if (t.align == ChartText::Align::Right) x -= static_cast<int>(fl_width(t.text.c_str()));
  fl_draw(t.text.c_str(), x, Pixel(t.y));
}

}  // namespace

RgbImage DrawChartPicture(int strandCount, const RopeCore& core) {
  fl_open_display();
  // The offscreen drawing needs the toolkit's GC, which it otherwise makes
  // only when the first window is drawn.
  if (!fl_gc) fl_gc = XCreateGC(fl_display, RootWindow(fl_display, fl_screen), 0, nullptr);

  const ChartGeometry g = WindowChartGeometry(strandCount, core);
  RgbImage image;
  image.width = kChartWidth;
  image.height = kChartHeight;
  image.rgb.assign(static_cast<size_t>(kChartWidth) * kChartHeight * 3, 255);

  Fl_Offscreen pixmap = fl_create_offscreen(kChartWidth, kChartHeight);
  fl_begin_offscreen(pixmap);
  fl_color(FL_WHITE);
  fl_rectf(0, 0, kChartWidth, kChartHeight);
  fl_line_style(FL_SOLID, 1);

  for (const ChartCurve& c : g.curves) {
    SetColor(c.color);
    for (const auto& run : c.runs)
      for (std::size_t i = 1; i < run.size(); ++i)
        fl_line(Pixel(run[i - 1].x), Pixel(run[i - 1].y), Pixel(run[i].x), Pixel(run[i].y));
  }
  // Axes over the curves: the curvature runs along the w axis near both ends.
  SetColor(kChartInk);
  for (const ChartBox& b : g.bars) fl_rectf(Pixel(b.x), Pixel(b.y), Pixel(b.width), Pixel(b.height));
  for (const ChartText& t : g.texts) DrawText(t);
  for (const ChartText& t : g.legend.entries) DrawText(t);

  fl_read_image(image.rgb.data(), 0, 0, kChartWidth, kChartHeight);
  fl_end_offscreen();
  fl_delete_offscreen(pixmap);
  return image;
}

}  // namespace torvisk
