/*
 * Builds the SVG document as one string, appended block by block from the page's white ground to
 * the legend. SVG paints in document order, so the order of the blocks decides what covers what.
 * Num formats the numbers, Rect and Line return a tag still open for the caller's paint
 * attributes, and Text returns a whole element. Colours and the font shared by a block sit on its
 * group and are inherited, so a fragment moved out of its group loses them.
 */
#include "figure/chart_svg.h"

#include "base/html_text.h"
#include "base/number_text.h"

#include <cmath>
#include <cstdio>

namespace torvisk {

namespace {

// Thousandths of a unit, without trailing zeros (and never "-0").
std::string Num(double v) {
  std::string s = FormatFixed(v, 3);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -0.0004 is formatted as "-0.000", which the stripping above leaves as
  // "-0".
  if (s == "-0") s = "0";
  return s;
}

// Text for an attribute's value or an element's content.
std::string Escaped(const std::string& text) {
  // Works on a copy, replacing byte for byte. The cast to unsigned char matters: where char is
  // signed, the bytes of UTF-8 letters are negative and would count as below 0x20.
  std::string plain = text;
  // XML 1.0 has no other control characters than tab, newline and return.
  for (char& c : plain)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  return HtmlText(plain);
}

std::string Rgb(ChartRgb c) {
  return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// A family as a CSS string.
std::string CssString(const std::string& family) {
  std::string out = "'";
  for (const char c : family) {
    // A bare quote would end the CSS string early. This is the inner of two layers: ChartSvg
    // passes the result through Escaped for the XML attribute that holds it.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Dashes(const std::vector<double>& dashes) {
  // Without the attribute the stroke is solid. The leading space below lets the caller append the
  // result straight after another attribute; {4, 2.5} gives the value 4,2.5.
  if (dashes.empty()) return {};
  std::string out = " stroke-dasharray=\"";
  for (std::size_t i = 0; i < dashes.size(); ++i) out += (i ? "," : "") + Num(dashes[i]);
  return out + "\"";
}

std::string Rect(const ChartBox& b) {
  return "<rect x=\"" + Num(b.x) + "\" y=\"" + Num(b.y) + "\" width=\"" + Num(b.width) + "\" height=\"" +
         Num(b.height) + "\"";
}

std::string Line(const ChartPoint& a, const ChartPoint& b) {
  return "<line x1=\"" + Num(a.x) + "\" y1=\"" + Num(a.y) + "\" x2=\"" + Num(b.x) + "\" y2=\"" + Num(b.y) + "\"";
}

std::string Text(const ChartText& t) {
  std::string out = "<text x=\"" + Num(t.x) + "\" y=\"" + Num(t.y) + "\" font-size=\"" + Num(t.font.size) + "\"";
  if (t.font.bold) out += " font-weight=\"bold\"";
  if (t.align == ChartText::Align::Centre) out += " text-anchor=\"middle\"";
  if (t.align == ChartText::Align::Right) out += " text-anchor=\"end\"";
  // Ink is the fill of the group round every Text call, so only other colours are written.
  if (!(t.color == kChartInk)) out += " fill=\"" + Rgb(t.color) + "\"";
  // The turn is about the anchor itself, so x and y keep their meaning and the alignment then
  // works along the upright baseline. With y down, -90 is anticlockwise.
  if (t.upright) out += " transform=\"rotate(-90 " + Num(t.x) + " " + Num(t.y) + ")\"";
  return out + ">" + Escaped(t.text) + "</text>\n";
}

}  // namespace

std::string ChartSvg(const ChartGeometry& g, const std::string& fontFamily, const std::string& title) {
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Num(g.width) + "pt\" height=\"" +
       Num(g.height) + "pt\" viewBox=\"0 0 " + Num(g.width) + " " + Num(g.height) + "\">\n";
  s += "<title>" + Escaped(title) + "</title>\n";
  s += Rect({0, 0, g.width, g.height}) + " fill=\"rgb(255,255,255)\"/>\n";

  s += "<g id=\"curves\" fill=\"none\" stroke-width=\"" + Num(g.curveWidth) + "\" stroke-linejoin=\"round\">\n";
  for (const ChartCurve& c : g.curves) {
    // All runs go into one path. Each run starts with its own M, which keeps the gaps: two runs of
    // two points give M L M L, with no line from the second point to the third.
    std::string d;
    for (const auto& run : c.runs)
      for (std::size_t i = 0; i < run.size(); ++i)
        d += (d.empty() ? "" : " ") + std::string(i == 0 ? "M " : "L ") + Num(run[i].x) + " " + Num(run[i].y);
    // A curve wholly outside the chart has no points and gets no path.
    if (d.empty()) continue;
    s += "<path stroke=\"" + Rgb(c.color) + "\"" + Dashes(c.dashes) + " d=\"" + d + "\"/>\n";
  }
  s += "</g>\n";

  s += "<g id=\"axes\" fill=\"" + Rgb(kChartInk) + "\">\n";
  for (const ChartBox& b : g.bars) s += Rect(b) + "/>\n";
  s += "</g>\n";

  s += "<g font-family=\"" + Escaped(CssString(fontFamily) + ", sans-serif") + "\" fill=\"" + Rgb(kChartInk) +
       "\">\n";
  s += "<g id=\"labels\">\n";
  for (const ChartText& t : g.texts) s += Text(t);
  s += "</g>\n";

  if (!g.markers.empty()) {
    s += "<g id=\"markers\" fill=\"" + Rgb(kMarkerFill) + "\" stroke=\"" + Rgb(kChartInk) + "\" stroke-width=\"" +
         Num(g.markerLine) + "\">\n";
    for (const ChartPoint& m : g.markers)
      s += "<circle cx=\"" + Num(m.x) + "\" cy=\"" + Num(m.y) + "\" r=\"" + Num(g.markerRadius) + "\"/>\n";
    s += "</g>\n";
  }
  if (!g.values.empty()) {
    // Leaders first, then the white boxes, then the texts: each box hides the end of a leader that
    // runs under it, and no box covers a value.
    s += "<g id=\"values\">\n";
    for (const auto& [a, b] : g.leaders)
      s += Line(a, b) + " stroke=\"" + Rgb(kLegendBorder) + "\" stroke-width=\"" + Num(g.leaderWidth) + "\"/>\n";
    for (const ChartBox& b : g.valueBoxes) {
      // Moves the corner out by pad and adds it on both sides: x 10 and width 20 with pad 1 become
      // 9 and 22.
      const double pad = g.valuePad;
      s += Rect({b.x - pad, b.y - pad, b.width + 2 * pad, b.height + 2 * pad}) + " fill=\"rgb(255,255,255)\"/>\n";
    }
    for (const ChartText& t : g.values) s += Text(t);
    s += "</g>\n";
  }

  // Comes last so that the frame's white fill hides whatever was painted beneath it.
  s += "<g id=\"legend\">\n";
  if (g.legend.frame)
    s += Rect(*g.legend.frame) + " fill=\"rgb(255,255,255)\" stroke=\"" + Rgb(kLegendBorder) +
         "\" stroke-width=\"" + Num(0.5 * g.markerLine) + "\"/>\n";
  for (const ChartSwatch& sw : g.legend.swatches)
    s += Line(sw.from, sw.to) + " stroke=\"" + Rgb(sw.color) + "\" stroke-width=\"" + Num(g.curveWidth) + "\"" +
         Dashes(sw.dashes) + "/>\n";
  for (const ChartText& t : g.legend.entries) s += Text(t);
  s += "</g>\n";
  // Closes the group that carries the font family, opened before the labels.
  s += "</g>\n";
  s += "</svg>\n";
  return s;
}

}  // namespace torvisk
