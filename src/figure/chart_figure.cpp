/*
 * Draws a chart into the bytes of an SVG, PDF or PNG file and can save them under a name.
 * WriteChartFile takes the format from the name, DrawChartFigure chooses the band height, and
 * DrawChartFigureInBands checks the request, measures the texts through cairo, and draws. The
 * geometry is computed once and holds all positions, so DrawChart only replays it and can be run
 * again for each band. Text must be measured and drawn with the same font settings, which
 * FixTextRendering sets on a context before either. Long work looks for a stop between bands and
 * between pieces of output.
 */
#include "figure/chart_figure.h"

#include "figure/chart_svg.h"
#include "base/constants.h"
#include "base/failure.h"
#include "base/file_name.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "base/text_error.h"
#include "figure/picture_pdf.h"
#include "io/image_file.h"
#include "io/picture_resolution.h"
#include "model/helix.h"
#include "model/strands.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace torvisk {

namespace {

// One deleter for both cairo handles. Each call drops one reference, and a context holds its own
// on its surface, so the order of release does no harm.
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// Channels run from 0 to 255 and cairo wants 0 to 1: 51 becomes 0.2.
void SetColor(cairo_t* cr, ChartRgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Both Measure and Text come through here, which keeps drawn widths equal to measured ones.
void SetFont(cairo_t* cr, const ChartFont& font) {
  cairo_select_font_face(cr, font.family.empty() ? kDefaultChartFont : font.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font.size);
}

// Cairo's y grows downward, so y_bearing is negative for ink above the baseline. A bearing of -7
// with a height of 9 gives ascent 7 and descent 2. A dash floating above the baseline, bearing -4
// and height 1, would give descent -3 and is held at 0.
ChartTextSize Measure(cairo_t* cr, const std::string& text, const ChartFont& font) {
  SetFont(cr, font);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return {e.x_advance, std::max(-e.y_bearing, 0.0), std::max(e.height + e.y_bearing, 0.0)};
}

// Measure also leaves the font selected for cairo_show_text. The start is moved back along the
// baseline by a share of the advance: a centred text 40 wide starts at -20. Since the shift
// follows the rotation, upright texts, which read upward, align along their own direction.
void Text(cairo_t* cr, const ChartText& t) {
  const double advance = Measure(cr, t.text, t.font).advance;
  const double along = t.align == ChartText::Align::Left ? 0.0 : t.align == ChartText::Align::Centre ? 0.5 : 1.0;
  SetColor(cr, t.color);
  cairo_save(cr);
  cairo_translate(cr, t.x, t.y);
  if (t.upright) cairo_rotate(cr, -0.5 * kPi);
  cairo_move_to(cr, -along * advance, 0.0);
  cairo_show_text(cr, t.text.c_str());
  cairo_restore(cr);
}

// Fills with whatever colour the context has at the time, so callers set it first.
void FillBox(cairo_t* cr, const ChartBox& b) {
  cairo_rectangle(cr, b.x, b.y, b.width, b.height);
  cairo_fill(cr);
}

// An empty list turns dashing off. The pattern stays on the context until it is set again.
void SetDashes(cairo_t* cr, const std::vector<double>& dashes) {
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0.0);
}

// Every field of the text's rendering fixed, so that a figure depends on
// its request alone: left to their defaults, the options of the first
// surface that drew text in the process (vector or image) carry over to
// the glyphs of later PNGs.
void FixTextRendering(cairo_t* cr) {
    // cairo_set_font_options copies the options, so they may be freed on return.
    std::unique_ptr<cairo_font_options_t, void (*)(cairo_font_options_t*)> options(cairo_font_options_create(),
                                                                                  cairo_font_options_destroy);
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_subpixel_order(options.get(), CAIRO_SUBPIXEL_ORDER_RGB);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  // Hinted metrics would round advances to whole device units, and layouts would then depend on
  // the resolution.
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options.get());
}

// The options come first because the measured extents depend on them. They stay on the context,
// which the unbanded DrawChart then uses.
ChartGeometry MeasuredGeometry(cairo_t* cr, const ChartFigure& fig) {
  FixTextRendering(cr);
  return FigureChartGeometry(fig,
                             [cr](const std::string& text, const ChartFont& font) { return Measure(cr, text, font); });
}

// Later steps paint over earlier ones, so the order is part of the picture: curves, axes, markers,
// leaders, values, legend. The context must already have its text rendering fixed.
void DrawChart(cairo_t* cr, const ChartGeometry& g) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  cairo_set_line_width(cr, g.curveWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const ChartCurve& c : g.curves) {
    // Every run starts with its own move, so the gaps between runs stay open while one stroke
    // draws them all. A run must hold at least one point for run[0].
    for (const auto& run : c.runs) {
      cairo_move_to(cr, run[0].x, run[0].y);
      for (std::size_t i = 1; i < run.size(); ++i) cairo_line_to(cr, run[i].x, run[i].y);
    }
    SetColor(cr, c.color);
    SetDashes(cr, c.dashes);
    cairo_stroke(cr);
  }
  // Without this reset the marker outlines and leaders would take the last curve's dashes.
  SetDashes(cr, {});

  SetColor(cr, kChartInk);
  for (const ChartBox& b : g.bars) FillBox(cr, b);
  for (const ChartText& t : g.texts) Text(cr, t);

  cairo_set_line_width(cr, g.markerLine);
  for (const ChartPoint& m : g.markers) {
    // cairo_show_text leaves a current point, and cairo_arc would join it to the circle with a
    // line.
    cairo_new_path(cr);
    cairo_arc(cr, m.x, m.y, g.markerRadius, 0.0, 2.0 * kPi);
    SetColor(cr, kMarkerFill);
    // Preserving the path lets the stroke below outline the same circle.
    cairo_fill_preserve(cr);
    SetColor(cr, kChartInk);
    cairo_stroke(cr);
  }
  SetColor(cr, kLegendBorder);
  cairo_set_line_width(cr, g.leaderWidth);
  for (const auto& [a, b] : g.leaders) {
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
  }
  // Each value on white, so that a leader ends at its edge.
  cairo_set_source_rgb(cr, 1, 1, 1);
  // PlaceValues ended the leaders on boxes widened by this same valuePad, so the two must stay
  // equal.
  for (const ChartBox& b : g.valueBoxes) {
    const double pad = g.valuePad;
    FillBox(cr, {b.x - pad, b.y - pad, b.width + 2 * pad, b.height + 2 * pad});
  }
  for (const ChartText& t : g.values) Text(cr, t);

  // The frame is unset when the entries stand above the plot; swatches and texts are drawn either
  // way.
  if (g.legend.frame) {
    const ChartBox& b = *g.legend.frame;
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    SetColor(cr, kLegendBorder);
    cairo_set_line_width(cr, 0.5 * g.markerLine);
    cairo_stroke(cr);
  }
  cairo_set_line_width(cr, g.curveWidth);
  for (const ChartSwatch& sw : g.legend.swatches) {
    cairo_move_to(cr, sw.from.x, sw.from.y);
    cairo_line_to(cr, sw.to.x, sw.to.y);
    SetColor(cr, sw.color);
    SetDashes(cr, sw.dashes);
    cairo_stroke(cr);
  }
  SetDashes(cr, {});
  for (const ChartText& t : g.legend.entries) Text(cr, t);
}

// Rows of a picture drawn at a time: the steps of painting and filling a
// large picture take seconds, and a stop is seen between bands. Each band
// is drawn on a surface of its own, a few rows larger on either side, and
// only its own rows are kept: at a surface's edge the rasteriser samples
// the rows the edges cross differently, a few rows away it gives each row
// the pixels of the whole picture.
constexpr int kBandRows = 512;
// A full band of 512 rows is thus drawn on a surface 528 rows high.
constexpr int kBandMargin = 8;

// The chart into the image surface `into`, band by band.
void DrawChartInBands(cairo_surface_t* into, const ChartFigure& fig, const ChartGeometry& g, int bandRows) {
  const int width = fig.width;
  // Pending drawing has to reach the pixels before they are accessed directly;
  // cairo_surface_mark_dirty at the end tells cairo they changed.
  cairo_surface_flush(into);
  unsigned char* const to = cairo_image_surface_get_data(into);
  const int toStride = cairo_image_surface_get_stride(into);
  for (int top = 0; top < fig.height; top += bandRows) {
    ThrowIfStopRequested();
    // The last band may be shorter: 1200 rows split into 512, 512 and 176.
    const int rows = std::min(bandRows, fig.height - top);
    std::unique_ptr<cairo_surface_t, CairoDeleter> band(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, rows + 2 * kBandMargin));
    if (cairo_surface_status(band.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
    {
      std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(band.get()));
      FixTextRendering(cr.get());
      // Chart row `top` lands on band row kBandMargin: for top 512 the shift is -504, so row 512
      // is drawn at row 8.
      cairo_translate(cr.get(), 0, -(top - kBandMargin));
      DrawChart(cr.get(), g);
      // A cairo context keeps its first error, so one check after all the drawing is enough.
      if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw Failure(std::string("Cannot draw the chart: ") + cairo_status_to_string(cairo_status(cr.get())));
    }
    cairo_surface_flush(band.get());
    const unsigned char* from = cairo_image_surface_get_data(band.get());
    const int fromStride = cairo_image_surface_get_stride(band.get());
    // Copies only the band's own rows, skipping the margin. RGB24 takes four bytes a pixel, and
    // each surface has its own stride, so rows are addressed separately.
    for (int y = 0; y < rows; ++y)
      std::memcpy(to + static_cast<std::size_t>(top + y) * toStride,
                  from + static_cast<std::size_t>(kBandMargin + y) * fromStride, static_cast<std::size_t>(width) * 4);
  }
  cairo_surface_mark_dirty(into);
}

// Where a vector figure's bytes come out, a few kilobytes at a time: a
// signal stops a large one here.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  if (StopSignal() != 0) return CAIRO_STATUS_WRITE_ERROR;
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Takes the bytes PngResolutionInserter passes on; true tells it they were accepted.
bool AppendToVector(void* closure, const void* data, std::size_t size) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
  return true;
}

// PNG bytes go from cairo through here into the inserter, then to AppendToVector. A refusal by the
// inserter becomes a write error, which ends the encoding.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  // Encoding a large PNG takes seconds: a signal stops it between pieces.
  if (StopSignal() != 0) return CAIRO_STATUS_WRITE_ERROR;
  return static_cast<PngResolutionInserter*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                             : CAIRO_STATUS_WRITE_ERROR;
}

// Callers dereference optionals right after a failed check, which holds only because this never
// returns.
[[noreturn]] void Fail(const std::string& text) { throw Failure(text); }

}  // namespace

std::string ChartTitle(const ChartFigure& figure) {
  std::string title = "R, H, Lav and K against w, " + std::to_string(figure.strandCount) + " strands";
  if (figure.w) {
    title += ", marked at w = " + FormatDigits(*figure.w, 6);
  }
  return title;
}

// Fontconfig answers with its closest font even when the wanted one is absent, so for a named
// family the match has to be compared with the request.
std::optional<std::string> InstalledFontFamily(const std::string& family) {
  // The family as one name, not as a fontconfig pattern: "Sans:bold" is a
  // family that does not exist, never a bold sans.
  std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(FcPatternCreate(), FcPatternDestroy);
  const std::string wanted = family.empty() ? kDefaultChartFont : family;
  // A NUL would cut the name short in c_str(), and "Sans\0x" would be looked up as "Sans".
  if (!pattern || wanted.find('\0') != std::string::npos ||
      !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str())))
    return std::nullopt;
  // Both substitutions must run before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, void (*)(FcPattern*)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                        FcPatternDestroy);
  if (!match) return std::nullopt;
  FcChar8* name = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch) return std::nullopt;
  // The default is whatever stands in for it; a named family must be there itself.
  if (family.empty()) return std::string(reinterpret_cast<const char*>(name));
  // A font can carry several family names, so each is tried until the index runs out. The caller's
  // own spelling is returned. An alias that leads to a font of another name counts as not
  // installed.
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return family;
  return std::nullopt;
}

std::optional<std::string> FontFamilyFault(const std::string& family) {
  // InstalledFontFamily would accept an empty name as the default, so it has to be refused here.
  if (family.empty()) return "is empty: name an installed font family";
  if (family.size() > kMaxFontName) return "is longer than " + std::to_string(kMaxFontName) + " bytes";
  // The cast matters where char is signed: UTF-8 bytes above 0x7f would be negative and pass for
  // control characters.
  for (const char c : family)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "holds a control character";
  if (!InstalledFontFamily(family)) return "is not an installed font family (fc-list : family lists them)";
  return std::nullopt;
}

std::optional<FigureFormat> FigureFormatOf(const std::string& path) {
  if (HasExtension(path, ".svg")) return FigureFormat::Svg;
  if (HasExtension(path, ".pdf")) return FigureFormat::Pdf;
  if (HasExtension(path, ".png")) return FigureFormat::Png;
  return std::nullopt;
}

// Only the PNG branch reads the band height, so the vector formats pass 0.
std::vector<unsigned char> DrawChartFigure(const ChartFigure& figure, FigureFormat format, int dpi) {
  return DrawChartFigureInBands(figure, format, dpi, format == FigureFormat::Png ? kBandRows : 0);
}

std::vector<unsigned char> DrawChartFigureInBands(const ChartFigure& figure, FigureFormat format, int dpi,
                                                  int bandRows) {
  if (figure.width < 1 || figure.width > kMaxFigureSide || figure.height < 1 || figure.height > kMaxFigureSide)
    Fail("The chart's size " + std::to_string(figure.width) + "x" + std::to_string(figure.height) +
         " is outside 1 to " + std::to_string(kMaxFigureSide));
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (figure.w && !(*figure.w > 0.0 && *figure.w < 1.0)) Fail("The chart's w must lie between 0 and 1");
  // A side of 15000 passes the general limit of 16384 and is still refused here.
  if (format == FigureFormat::Pdf && std::max(figure.width, figure.height) > kMaxPdfPagePoints)
    Fail("The chart's PDF page of " + std::to_string(figure.width) + "x" + std::to_string(figure.height) +
         " points passes the 14400 points (200 inches) a PDF page may have");
  if (figure.strandCount < kMinStrandCount || figure.strandCount > kMaxStrandCount)
    Fail("The chart's strand count must be " + std::to_string(kMinStrandCount) + " to " +
         std::to_string(kMaxStrandCount));
  if (HasCore(figure.core)) CheckRopeCore(figure.strandCount, figure.core);

  // Zero asks for a size scaled to the figure: at 602x600 the scale is 2 and StyleFor takes 10 * 2
  // = 20.
  if (figure.fontSize != 0.0 && !kChartFontSizeLimit.Holds(figure.fontSize))
    Fail("The chart's font size must be " + FormatGeneral(kMinChartFontSize) + " to " +
         FormatGeneral(kMaxChartFontSize));
  // The resolved name goes into the SVG, so an empty request is written there as the family that
  // stands in for it. Cairo drawing selects by figure.font again.
  const std::optional<std::string> family = InstalledFontFamily(figure.font);
  if (!family) Fail("The font " + Quoted(figure.font) + " is not installed");

  // Declared before the surface so that it is destroyed after it: a PDF surface holds this
  // vector's address and may still write when released.
  std::vector<unsigned char> out;
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface;
  switch (format) {
    case FigureFormat::Svg:
      // Only to measure the texts: the SVG is written from the geometry.
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
      break;
    case FigureFormat::Pdf:
      surface.reset(cairo_pdf_surface_create_for_stream(AppendBytes, &out, figure.width, figure.height));
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, ChartTitle(figure).c_str());
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "torvisk");
      break;
    case FigureFormat::Png:
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, figure.width, figure.height));
      break;
  }
  // On failure cairo returns a surface in an error state, not null, so the status is what to test.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    Fail(std::string("Cannot draw the chart: ") + cairo_status_to_string(cairo_surface_status(surface.get())));
  {
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    try {
      if (format == FigureFormat::Svg) {
        const std::string svg = ChartSvg(MeasuredGeometry(cr.get(), figure), *family, ChartTitle(figure));
        out.assign(svg.begin(), svg.end());
      } else if (format == FigureFormat::Png && bandRows > 0) {
        // This context only measures here. Every band is drawn from the one resulting geometry,
        // which keeps the layout the same across bands.
        DrawChartInBands(surface.get(), figure, MeasuredGeometry(cr.get(), figure), bandRows);
      } else {
        DrawChart(cr.get(), MeasuredGeometry(cr.get(), figure));
      }
    } catch (const TextError& e) {
      Fail(std::string("Cannot draw the chart: ") + e.what());
    }
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      Fail(std::string("Cannot draw the chart: ") + cairo_status_to_string(cairo_status(cr.get())));
  }
  // The SVG is complete already; its 1x1 surface holds nothing to encode or finish.
  if (format == FigureFormat::Svg) {
    ThrowIfStopRequested();
    return out;
  }
  ThrowIfStopRequested();
  if (format == FigureFormat::Png) {
    PngResolutionInserter png(dpi, AppendToVector, &out);
    // A signal makes AppendPng report a write error, so a stop is looked for before the failure is
    // put down to encoding.
    if (cairo_surface_write_to_png_stream(surface.get(), AppendPng, &png) != CAIRO_STATUS_SUCCESS) {
      ThrowIfStopRequested();
      Fail("Cannot encode the chart as PNG");
    }
  }
  // Vector surfaces write their last bytes when finished.
  cairo_surface_finish(surface.get());
  // Checked again because errors from the last writes show only after finishing.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    Fail(std::string("Cannot draw the chart: ") + cairo_status_to_string(cairo_surface_status(surface.get())));
  return out;
}

// The extension is checked before any drawing, and the bytes are complete before the path is
// touched, so a failed drawing leaves an existing file as it was.
void WriteChartFile(const ChartFigure& figure, const std::string& path, int dpi) {
  const auto format = FigureFormatOf(path);
  if (!format) Fail("Cannot save " + Quoted(path) + ": the name must end in .svg, .pdf or .png");
  std::vector<unsigned char> bytes;
  try {
    bytes = DrawChartFigure(figure, *format, dpi);
  } catch (const std::runtime_error& e) {
    Fail("Cannot save " + Quoted(path) + ": " + e.what());
  }
  // Through the program's one writer: whole or not at all, never over a
  // device, FIFO or link, its temporary removed on a signal.
  ReplaceFileWith(path, bytes);
}

}  // namespace torvisk
