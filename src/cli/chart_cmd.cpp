// torvisk chart: the window's parameter chart as a publication figure, vector
// SVG or PDF (real text) or a PNG of any size, with the markers at --w.
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "cli/cli_interrupt.h"
#include "cli/command_outputs.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output_options.h"
#include "cli/picture_options.h"
#include "figure/chart_figure.h"
#include "figure/picture_pdf.h"
#include "io/file_output.h"
#include "io/picture_resolution.h"
#include "model/helix.h"
#include "model/strands.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace torvisk {

namespace {

// The one value the option handlers fill in; checkChart and the drawing then read it. The figure
// holds what is drawn, the rope what the shared rope options parse into.
struct ChartArgs {
  ChartFigure figure;
  // The rope's options: its w and strands are the figure's; its length and
  // density are taken, and checked, so that the same options can be passed
  // to every command, and the chart does not depend on them.
  RopeInputs rope;
  // 0 means that --dpi was not given, which checkChart relies on to accept SVG and PDF files.
  int dpi = 0;
  std::string out;
};

// Passed along with the shared rope options, so that they reach the RopeInputs inside ChartArgs.
RopeInputs& ropeOf(ChartArgs& a) { return a.rope; }

// Built on the first call and kept for the whole run, so ChartSyntax can hand out a reference into
// it, and the syntax shown and the options parsed come from the same table.
const CommandTable<ChartArgs>& chartTable() {
  static const CommandTable<ChartArgs> table = [] {
    CommandTable<ChartArgs> t;
    t.syntax = {"chart", "--out FILE.svg|.pdf|.png [options]",
              "Draws the parameter chart as an SVG or PDF figure or a PNG picture.", {}, {}, {}};
    t.Add(TextOption<ChartArgs>("--out", "FILE", "the figure file: .svg, .pdf or .png", &ChartArgs::out, true));
    // The value is parsed into the rope and then copied to the figure. Without --w the figure's w
    // stays unset, which is how checkChart knows that there are no markers.
    t.Add(Noting(Over(ShapeRatioOption("the markers' w, between 0 and 1 (both excluded); none without it"), ropeOf),
                 +[](ChartArgs& a) { a.figure.w = a.rope.w; }));
    // The handler below captures this text by value, because it runs long after this local is
    // gone.
    const std::string side = std::to_string(kMaxFigureSide);
    t.Add({{"--size", "WxH", "points for SVG and PDF, pixels for PNG, sides from 1 to " + side + " (default 301x300)",
            ValueKind::Other, kFigureSideLimit},
           [side](ChartArgs& a, const std::string& name, const std::string& v) -> std::string {
             // As in the other handlers here, an empty string means the value was accepted and any
             // other text is the complaint to show.
             if (ReadSize(v, 1, kMaxFigureSide, a.figure.width, a.figure.height)) return {};
             return name + " '" + v + "' is not WIDTHxHEIGHT with sides from 1 to " + side;
           }});
    // The count is needed twice: the figure draws with it, and checkChart tests the rope's copy
    // when it asks whether a core is possible. The core option below is copied for the same
    // reason.
    t.Add(Noting(Over(StrandsOption(), ropeOf), +[](ChartArgs& a) { a.figure.strandCount = a.rope.strandCount; }));
    t.Add(Noting(Over(CoreOption(), ropeOf), +[](ChartArgs& a) { a.figure.core = a.rope.core; }));
    t.Add(RopeOption(RopeField::RopeLength, "L",
                     "accepted as by the other commands, from " + RopeEnds(RopeField::RopeLength) +
                         "; the chart does not depend on it"),
          ropeOf);
    t.Add(RopeOption(RopeField::GridDensity, "G",
                     "accepted as by the other commands, from " + RopeEnds(RopeField::GridDensity) +
                         "; the chart does not depend on it"),
          ropeOf);
    // The handler only records the switch. Whether --w is there too is asked after all options are
    // read, so the two may come in either order.
    t.Add({{"--values", "", "print each marker's value where it hides no curve (needs --w)", ValueKind::Switch,
            std::nullopt},
           [](ChartArgs& a, const std::string&, const std::string&) {
             a.figure.showValues = true;
             return std::string();
           }});
    t.Add(NumberOption<ChartArgs>("--dpi", "N",
                                  "resolution written into a PNG, " + std::to_string(kMinDpi) + " to " +
                                      std::to_string(kMaxDpi) +
                                      " dots per inch (SVG and PDF sizes are in points already)",
                                  kDpiLimit, &ChartArgs::dpi));
    t.Add({{"--palette", "window|print",
            "the curves' colours: the window's (default), or print's, told apart by colour-blind readers and in "
            "greyscale",
            ValueKind::Word, std::nullopt},
           [](ChartArgs& a, const std::string& name, const std::string& v) -> std::string {
             // The match is exact, so "Print" is refused, and a refused word leaves the palette as
             // it was.
             if (v == "window")
               a.figure.palette = ChartPalette::Window;
             else if (v == "print")
               a.figure.palette = ChartPalette::Print;
             else
               return name + " " + Quoted(v) + " is neither window nor print";
             return {};
           }});
    t.Add({{"--font", "FAMILY", "the font family of every text, one that is installed (default sans-serif)",
            ValueKind::Text, std::nullopt},
           [](ChartArgs& a, const std::string& name, const std::string& v) -> std::string {
             // The fault is the tail of a sentence that starts with the option's name and the
             // quoted value; the font is stored only when there is no fault.
             if (const auto fault = FontFamilyFault(v)) return name + " " + Quoted(v) + " " + *fault;
             a.figure.font = v;
             return {};
           }});
    t.Add({{"--font-size", "PT",
            "the tick labels' and titles' size, " + NumberText(kMinChartFontSize) + " to " +
                NumberText(kMaxChartFontSize) +
                " points (pixels for PNG); the legend's is 0.95 and the values' 0.9 of it (default 10 at 301x300, "
                "growing with --size)",
            ValueKind::Number, kChartFontSizeLimit},
           [](ChartArgs& a, const std::string& name, const std::string& v) -> std::string {
             // The limit that decides here is the one listed with the option above, so a changed
             // range has to be changed in that constant, not in the handler.
             const auto d = NumberUnder(v, kChartFontSizeLimit);
             if (!d) return OutsideLimit(name, v, kChartFontSizeLimit);
             a.figure.fontSize = *d;
             return {};
           }});
    t.Add(ForceOption<ChartArgs>());
    return t;
  }();
  return table;
}

// What the options say must go together, and where the figure goes, before
// it is drawn: -1 when they pass, else the exit status.
int checkChart(const ChartArgs& a) {
  // The missing name is asked about first, so that it gets its own message rather than the one
  // about endings. Once both tests have passed, the format comparisons below have a real format to
  // look at.
  if (a.out.empty()) return RefuseArguments("chart", "--out is missing");
  if (!FigureFormatOf(a.out))
    return RefuseArguments("chart", "--out " + Quoted(a.out) + " must end in .svg, .pdf or .png");
  if (a.figure.showValues && !a.figure.w)
    return RefuseArguments("chart", "--values needs --w: the values are the markers'");
  // Any value but the initial 0 counts as given, so the option is refused for SVG and PDF rather
  // than silently ignored.
  if (a.dpi != 0 && FigureFormatOf(a.out) != FigureFormat::Png)
    return RefuseArguments("chart", "--dpi needs a PNG file (--out ending in .png): SVG and PDF sizes are in points");
  // Only the longer side has to be tested. At 72 points an inch, 200 inches are 14400 points; the
  // same numbers for an SVG or PNG do not meet this limit.
  if (FigureFormatOf(a.out) == FigureFormat::Pdf && std::max(a.figure.width, a.figure.height) > kMaxPdfPagePoints)
    return RefuseArguments("chart", "--size " + std::to_string(a.figure.width) + "x" + std::to_string(a.figure.height) +
                                        " is a PDF page of that many points, more than the " +
                                        NumberText(kMaxPdfPagePoints) + " (200 inches) a PDF page may have");
  {
    // The curves stop where the rope can have no core; only the markers'
    // w must have one (without markers, only the strand count is asked).
    RopeInputs cored = a.rope;
    // The check works on a copy, so the 0.5 used when no --w was given never reaches the caller's
    // options or the figure.
    cored.w = a.figure.w ? *a.figure.w : 0.5;
    if (const std::string refusal = CoreRefusal(cored); !refusal.empty()) return RefuseArguments("chart", refusal);
  }
  // Its result is passed on unchanged, so a -1 from here is what lets CmdChart go on.
  return RefuseBadOutputs("chart", {{"--out", a.out}});
}

}  // namespace

const CommandSyntax& ChartSyntax() { return chartTable().syntax; }

// Parsing and checking each end the command with their status when it is 0 or more; a negative one
// means carry on. Nothing is swept or written until both have passed.
int CmdChart(const Args& args) {
  ChartArgs a;
  if (const int status = ParseCommand(chartTable(), args, a); status >= 0) return status;
  if (const int status = checkChart(a); status >= 0) return status;
  // From here a first interrupt signal is recorded as a stop request instead of ending the process
  // at once, so this has to come before the sweep and the writing.
  InstallInterruptHandlers();
  SweepOutputFolders({{"--out", a.out}});
  // The drawing runs inside WriteOutput, whose result becomes the command's exit status.
  return WriteOutput("chart", a.out, [&] { WriteChartFile(a.figure, a.out, a.dpi); });
}

}  // namespace torvisk
