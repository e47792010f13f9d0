// torvisk render: the 3D picture of one w, rendered offscreen into a BMP,
// PNG or PDF file, with no window and no X server. Pictures larger than one
// framebuffer are drawn in tiles.
#include "base/file_name.h"
#include "base/number_text.h"
#include "base/stop_request.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_render_workers.h"
#include "cli/cli_series_run.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/picture_options.h"
#include "figure/picture_pdf.h"
#include "io/file_output.h"
#include "io/image_file.h"
#include "io/numbers_file.h"
#include "io/view_file.h"
#include "mesh/scene_fit.h"
#include "model/helix.h"
#include "render/offscreen.h"
#include "render/picture.h"
#include "render/picture_split.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace torvisk {

namespace {

// After the picture: the exit status of its write, and the numbers file.
int finishRender(bool written, std::string& error, const std::string& out, const std::string& paramsOut,
                 const std::string& viewOut, const PictureScene& scene, bool derived) {
  if (!written) {
    if (StopSignal() != 0) return ReportStopped("render", out);
    return ReportFailure("render", error);
  }
  if (!paramsOut.empty()) {
    const std::string csv = PictureParamsCsv(scene, derived);
    if (!ReplaceFileWith(paramsOut, std::vector<unsigned char>(csv.begin(), csv.end()), &error)) {
      if (StopSignal() != 0) return ReportStopped("render", paramsOut);
      return ReportFailure("render", error);
    }
  }
  if (!viewOut.empty() && !SaveViewFile(viewOut, ViewStateOf(scene.request), &error)) {
    if (StopSignal() != 0) return ReportStopped("render", viewOut);
    return ReportFailure("render", error);
  }
  return 0;
}

}  // namespace

int CmdRender(const Args& args) {
  PictureOptions pic;
  PictureRequest& req = pic.request;
  std::string out;
  std::string paramsOut;
  std::string viewOut;
  CommandOptions command{"render", "--w W --out FILE [options]",
                         "Renders the 3D picture of one w offscreen into a BMP, PNG or PDF file.", {}, {}, {}, {}};
  std::vector<Option>& o = command.options;
  const TakeValue takeW = RopeValue(req.rope, RopeField::W);
  o.push_back({"--w", "W", "the shape ratio w, between 0 and 1 (both excluded)",
               [&](const std::string& name, const std::string& v) -> std::string {
                 std::string refusal = takeW(name, v);
                 if (refusal.empty()) pic.wGiven = true;
                 return refusal;
               }});
  o.push_back({"--out", "FILE",
               "the picture file; .png gives PNG, .pdf a PDF page of the picture's print size, any other name BMP; "
               "- is standard output (BMP)",
               TextValue(out, true)});
  AddPictureOptions(o, pic);
  o.push_back(TurnOption(req));
  o.push_back({"--params-out", "FILE.csv", "also write the picture's numbers as CSV", TextValue(paramsOut, true)});
  bool derived = false;
  o.push_back({"--derived", "",
               "add to the --params-out file the columns of params --derived (pitch angle, torsion, packing, rope "
               "diameter, turns per length)",
               Switch(derived)});
  o.push_back({"--view-out", "FILE", "also write the view the picture was made with, for --view to make it again",
               TextValue(viewOut, true)});
  int askedJobs = 0;  // 0: one a core where the picture gains from it
  o.push_back({"--jobs", "J",
               "processes that draw the picture together, from 1 to 256 (default: one a core for --quality and "
               "for dense ropes, within the memory; the picture is the same)",
               WholeFrom(askedJobs, 1, 256)});
  if (const int status = ParseOptions(command, args); status >= 0) return status;

  if (!pic.wGiven) return RefuseArguments("render", "--w is missing");
  if (const std::string refusal = PictureRefusal(pic); !refusal.empty()) return RefuseArguments("render", refusal);
  if (out.empty()) return RefuseArguments("render", "--out is missing");
  if (derived && paramsOut.empty())
    return RefuseArguments("render", "--derived adds to the --params-out file, which is missing");
  const bool pdf = HasExtension(out, ".pdf");
  if (pic.transparent && !HasExtension(out, ".png") && !pdf)
    return RefuseArguments("render", "--background transparent needs a PNG or PDF file (--out ending in .png or .pdf)");
  req.rope = FitRopeToGrid("render", req.rope);

  std::string error;
  // Where the files go is known before the picture is made.
  if (!CheckOutputPath(out, &error)) return RefuseArguments("render", error);
  if (!paramsOut.empty() && !CheckOutputPath(paramsOut, &error)) return RefuseArguments("render", error);
  if (!viewOut.empty() && !CheckOutputPath(viewOut, &error)) return RefuseArguments("render", error);
  std::vector<NamedPath> outputs = {{"--out", out}};
  if (!paramsOut.empty()) outputs.push_back({"--params-out", paramsOut});
  if (!viewOut.empty()) outputs.push_back({"--view-out", viewOut});
  std::vector<NamedPath> inputs;
  for (const std::string& v : pic.viewFiles) inputs.push_back({"--view", v});
  if (!CheckOutputsApart(outputs, inputs, &error)) return RefuseArguments("render", error);
  InstallInterruptHandlers();
  for (const NamedPath& o : outputs)
    if (const std::string folder = OutputFolder(o.path); !folder.empty()) SweepStaleTemporaries(folder);
  PictureScene scene;
  bool written = false;
  try {
    scene = ResolvePicture(req);
    // Several processes with their own contexts, or this one's.
    const int workers = ChooseRenderWorkers(scene, askedJobs, UsableCores(), AvailableMemory());
    std::unique_ptr<OffscreenContext> ctx;
    if (workers <= 1) {
      const PictureRequest drawn = DrawnRequest(req);
      ctx = OffscreenContext::CreateForTiles(drawn.width, drawn.height, kDefaultTileSide, &error);
      if (!ctx) return ReportFailure("render", "no offscreen OpenGL context: " + error);
    }
    if (pic.transparent) {
      RgbaImage image = ctx ? RenderTransparentPicture(*ctx, scene) : RenderTransparentPictureSplit(scene, workers);
      ctx.reset();  // the tile's memory goes before the file's is taken
      written = pdf ? WritePicturePdf(out, std::move(image), pic.dpi, &error)
                    : WritePngRgba(out, image, &error, pic.dpi);
    } else {
      RgbImage image = ctx ? RenderPictureInTiles(*ctx, scene) : RenderPictureSplit(scene, workers);
      ctx.reset();
      written = pdf ? WritePicturePdf(out, std::move(image), pic.dpi, &error)
                    : WriteImageFile(out, image, &error, pic.dpi);
    }
  } catch (const StopRequested&) {
    return ReportStopped("render", out);
  } catch (const std::bad_alloc&) {
    return ReportFailure("render", "not enough memory to render w = " + NumberText(req.rope.w));
  } catch (const std::exception& e) {
    return ReportFailure("render", "cannot render w = " + NumberText(req.rope.w) + ": " + e.what());
  }
  return finishRender(written, error, out, paramsOut, viewOut, scene, derived);
}

}  // namespace torvisk
