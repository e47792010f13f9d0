/*
 * Draws the parameter chart from geometry computed elsewhere, in two ways. PaintChartFigure paints
 * the figure into the current drawable, shifted by (ox, oy), with dashes, markers and legend;
 * DrawChartPicture paints the fixed-size picture into an offscreen pixmap and reads it back as
 * RGB. Both lay down a white ground, then curves, then bars and texts, so later layers cover
 * earlier ones. Font, colour and line style are the toolkit's shared current state, so the helpers
 * set what they need before drawing.
 */
#include "app/chart.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace torvisk {

namespace {

void SetColor(ChartRgb c) { fl_color(fl_rgb_color(c.r, c.g, c.b)); }

// Whole pixels: the window's geometry lies on them already.
int Pixel(double v) { return static_cast<int>(v); }

// The font must be set before fl_width, which measures in the current one. A centred text 31 wide
// at x = 100 starts at 100 - 15 = 85.
void DrawText(const ChartText& t) {
  fl_font(t.font.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, Pixel(t.font.size));
  SetColor(t.color);
  int x = Pixel(t.x);
  if (t.align == ChartText::Align::Centre) x -= static_cast<int>(fl_width(t.text.c_str()) / 2);
  if (t.align == ChartText::Align::Right) x -= static_cast<int>(fl_width(t.text.c_str()));
  fl_draw(t.text.c_str(), x, Pixel(t.y));
}

// The toolkit's fonts come in whole sizes: the figure is laid out with the
// size it is drawn in.
int FontSize(const ChartFont& font) { return std::max(1, static_cast<int>(std::lround(font.size))); }

// Passed to FigureChartGeometry as its measuring function. It must pick the font just as
// DrawFigureText does, or the layout would not fit the text drawn.
ChartTextSize MeasureText(const std::string& text, const ChartFont& font) {
  fl_font(font.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, FontSize(font));
  const double descent = fl_descent();
  return {fl_width(text.c_str()), std::max(0.0, fl_height() - descent), descent};
}

void DrawFigureText(const ChartText& t, int ox, int oy) {
  fl_font(t.font.bold ? FL_HELVETICA_BOLD : FL_HELVETICA, FontSize(t.font));
  SetColor(t.color);
  const double advance = fl_width(t.text.c_str());
  const double along = t.align == ChartText::Align::Left ? 0.0 : t.align == ChartText::Align::Centre ? 0.5 : 1.0;
  // Upright text starts lower, not further left, since y grows downwards: centred on y = 200 with
  // an advance of 60, it runs from 230 up to 170.
  if (t.upright) {
    // Turned a quarter anticlockwise: the advance runs up the picture.
    fl_draw(90, t.text.c_str(), ox + Pixel(t.x), oy + Pixel(t.y + along * advance));
  } else {
    fl_draw(t.text.c_str(), ox + Pixel(t.x - along * advance), oy + Pixel(t.y));
  }
}

// Halves go away from zero: 2.5 gives 3, where Pixel cuts it to 2.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// A line of the given width and dash pattern (on and off lengths; empty:
// solid), as the toolkit draws dashes: whole pixels, 1 to 255 each.
void LineStyle(int width, const std::vector<double>& dashes) {
  if (dashes.empty()) {
    fl_line_style(FL_SOLID | FL_CAP_FLAT | FL_JOIN_ROUND, width);
    return;
  }
  static std::string pattern;
  pattern.clear();
  // The toolkit reads the lengths as bytes up to a zero, which the string supplies. A length of
  // 0.3 would round to 0 and end the pattern early, so it becomes 1.
  for (const double d : dashes) pattern += static_cast<char>(std::clamp(Round(d), 1, 255));
  fl_line_style(FL_SOLID | FL_CAP_FLAT | FL_JOIN_ROUND, width, pattern.data());
}

// Rounds the edges, not the size, and keeps at least one pixel: x = 10.1 with width 0.3 has both
// edges at 10, so the right one moves to 11.
void FillFigureBox(const ChartBox& b, int ox, int oy) {
  const int x0 = Round(b.x), y0 = Round(b.y);
  const int x1 = std::max(x0 + 1, Round(b.Right())), y1 = std::max(y0 + 1, Round(b.Bottom()));
  fl_rectf(ox + x0, oy + y0, x1 - x0, y1 - y0);
}

}  // namespace

ChartGeometry PaintChartFigure(const ChartFigure& figure, int ox, int oy) {
  // Computed before the clip is pushed, so an exception from here leaves no clip behind.
  const ChartGeometry g = FigureChartGeometry(figure, MeasureText);
  fl_push_clip(ox, oy, figure.width, figure.height);
  fl_color(FL_WHITE);
  fl_rectf(ox, oy, figure.width, figure.height);
  const int width = std::max(1, Round(g.curveWidth));
  for (const ChartCurve& c : g.curves) {
    SetColor(c.color);
    LineStyle(width, c.dashes);
    for (const auto& run : c.runs) {
      // Each run is a line of its own, so the gap between two runs stays open.
      fl_begin_line();
      for (const ChartPoint& p : run) fl_vertex(ox + p.x, oy + p.y);
      fl_end_line();
    }
  }
  // Ends the last curve's dashes and width, which would otherwise carry over into later drawing.
  fl_line_style(0);
  SetColor(kChartInk);
  for (const ChartBox& b : g.bars) FillFigureBox(b, ox, oy);
  for (const ChartText& t : g.texts) DrawFigureText(t, ox, oy);
  const int r = std::max(2, Round(g.markerRadius));
  for (const ChartPoint& m : g.markers) {
    // The corner of the circle's bounding box: a centre at 50 with r = 4 spans 46 to 54.
    const int x = ox + Round(m.x) - r, y = oy + Round(m.y) - r;
    SetColor(kMarkerFill);
    fl_pie(x, y, 2 * r, 2 * r, 0, 360);
    SetColor(kChartInk);
    fl_line_style(FL_SOLID, std::max(1, Round(g.markerLine)));
    fl_arc(x, y, 2 * r, 2 * r, 0, 360);
    fl_line_style(0);
  }
  // The frame is optional; its white fill hides the curves beneath the legend.
  if (g.legend.frame) {
    const ChartBox& b = *g.legend.frame;
    fl_color(FL_WHITE);
    FillFigureBox(b, ox, oy);
    SetColor(kLegendBorder);
    fl_rect(ox + Round(b.x), oy + Round(b.y), Round(b.width), Round(b.height));
  }
  for (const ChartSwatch& sw : g.legend.swatches) {
    SetColor(sw.color);
    LineStyle(width, sw.dashes);
    fl_line(ox + Round(sw.from.x), oy + Round(sw.from.y), ox + Round(sw.to.x), oy + Round(sw.to.y));
  }
  fl_line_style(0);
  for (const ChartText& t : g.legend.entries) DrawFigureText(t, ox, oy);
  fl_pop_clip();
  return g;
}

RgbImage DrawChartPicture(int strandCount, const RopeCore& core) {
  fl_open_display();
  // The offscreen drawing needs the toolkit's GC, which it otherwise makes
  // only when the first window is drawn.
  if (!fl_gc) fl_gc = XCreateGC(fl_display, RootWindow(fl_display, fl_screen), 0, nullptr);

  // Taken before the pixmap exists, so an exception here leaves none to free.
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

  // Must come before fl_end_offscreen, while the pixmap is still the surface being read.
  fl_read_image(image.rgb.data(), 0, 0, kChartWidth, kChartHeight);
  fl_end_offscreen();
  fl_delete_offscreen(pixmap);
  return image;
}

}  // namespace torvisk
