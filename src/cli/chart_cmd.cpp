// torvisk chart: the window's parameter chart as a publication figure, vector
// SVG or PDF (real text) or a PNG of any size, with the markers at --w.
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "cli/cli_interrupt.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/picture_options.h"
#include "figure/chart_figure.h"
#include "io/file_output.h"
#include "io/picture_resolution.h"
#include "model/helix.h"
#include "model/strands.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace torvisk {

int CmdChart(const Args& args) {
  ChartFigure figure;
  double rope = 40.0;
  int grid = 40;
  int dpi = 0;
  std::string out;
  CommandOptions command{"chart", "--out FILE.svg|.pdf|.png [options]",
                         "Draws the parameter chart as an SVG or PDF figure or a PNG picture.", {}, {}, {}, {}};
  command.options = {{"--out", "FILE", "the figure file: .svg, .pdf or .png", TextValue(out, true)}};
  AddChartOptions(command.options, figure, dpi);
  // The chart's curves depend on w and the strands alone; these two are taken, and checked,
  // so that the same options can be passed to every command.
  // They follow --strands in the help.
  const auto afterStrands = command.options.begin() + 4;
  command.options.insert(afterStrands,
                         {{"--rope-length", "L",
                           "accepted as by the other commands, from " + NumberText(kMinRopeLength) + " to " +
                               NumberText(kMaxRopeLength) + "; the chart does not depend on it",
                           NumberFrom(rope, kMinRopeLength, kMaxRopeLength)},
                          {"--grid-density", "G",
                           "accepted as by the other commands, from " + std::to_string(kMinGridDensity) + " to " +
                               std::to_string(kMaxGridDensity) + "; the chart does not depend on it",
                           WholeFrom(grid, kMinGridDensity, kMaxGridDensity)}});
  if (const int status = ParseOptions(command, args); status >= 0) return status;
  if (out.empty()) return RefuseArguments("chart", "--out is missing");
  if (!FigureFormatOf(out))
    return RefuseArguments("chart", "--out " + Quoted(out) + " must end in .svg, .pdf or .png");
  if (figure.showValues && !figure.w) return RefuseArguments("chart", "--values needs --w: the values are the markers'");
  {
    RopeInputs cored;
    cored.strandCount = figure.strandCount;
    cored.core = figure.core;
    // The curves stop where the rope can have no core; only the markers'
    // w must have one (without markers, only the strand count is asked).
    cored.w = figure.w ? *figure.w : 0.5;
    if (const std::string refusal = CoreRefusal(cored); !refusal.empty()) return RefuseArguments("chart", refusal);
  }
  if (dpi != 0 && FigureFormatOf(out) != FigureFormat::Png)
    return RefuseArguments("chart", "--dpi needs a PNG file (--out ending in .png): SVG and PDF sizes are in points");
  // Where the figure goes is known before it is drawn.
  {
    std::string error;
    if (!CheckOutputPath(out, &error)) return RefuseArguments("chart", error);
  }
  InstallInterruptHandlers();
  if (const std::string folder = OutputFolder(out); !folder.empty()) SweepStaleTemporaries(folder);
  try {
    WriteChartFile(figure, out, dpi);
  } catch (const StopRequested&) {
    return ReportStopped("chart", out);
  } catch (const std::runtime_error& e) {
    if (StopSignal() != 0) return ReportStopped("chart", out);
    return ReportFailure("chart", e.what());
  }
  return 0;
}

}  // namespace torvisk
