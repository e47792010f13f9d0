// torvisk render: the 3D picture of one w, rendered offscreen into a BMP,
// PNG or PDF file, with no window and no X server. Pictures larger than one
// framebuffer are drawn in tiles.
#include "base/file_name.h"
#include "base/failure.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_render_workers.h"
#include "cli/cli_series_run.h"
#include "cli/command_outputs.h"
#include "cli/command_report.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output_options.h"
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

// The defaults double as "not given": an empty path means that no such file was asked for, and
// checkRender and writeBeside test for just that.
struct RenderArgs {
  PictureOptions pic;
  std::string out, paramsOut, viewOut;
  bool derived = false;
  int jobs = 0;  // 0: one a core where the picture gains from it
};

// Lets the options written over PictureOptions work on a RenderArgs; renderTable passes it with
// each of them.
PictureOptions& pictureOf(RenderArgs& a) { return a.pic; }

// Made once, on first use, and shared by the parser and by RenderSyntax. The shared group has
// neither --w nor --turn, so both are added here separately.
const CommandTable<RenderArgs>& renderTable() {
  static const CommandTable<RenderArgs> table = [] {
    CommandTable<RenderArgs> t;
    t.syntax = {"render", "--w W --out FILE [options]",
              "Renders the 3D picture of one w offscreen into a BMP, PNG or PDF file.", {}, {}, {}};
    t.Add(PictureShapeRatioOption(), pictureOf);
    t.Add(TextOption<RenderArgs>("--out", "FILE",
                                 "the picture file; .png gives PNG, .pdf a PDF page of the picture's print size, any "
                                 "other name BMP; - is standard output (BMP)",
                                 &RenderArgs::out, true));
    t.Add(PictureOptionGroup(), pictureOf);
    t.Add(TurnOption(), pictureOf);
    t.Add(TextOption<RenderArgs>("--params-out", "FILE.csv", "also write the picture's numbers as CSV",
                                 &RenderArgs::paramsOut, true));
    t.Add(SwitchOption<RenderArgs>("--derived",
                                   "add to the --params-out file the columns of params --derived (pitch angle, "
                                   "torsion, packing, rope diameter, turns per length)",
                                   &RenderArgs::derived));
    t.Add(TextOption<RenderArgs>("--view-out", "FILE",
                                 "also write the view the picture was made with, for --view to make it again",
                                 &RenderArgs::viewOut, true));
    // The range starts at 1, so a 0 in jobs can only mean that the option was absent and the
    // choice is left to ChooseRenderWorkers.
    t.Add(NumberOption<RenderArgs>("--jobs", "J",
                                   "processes that draw the picture together, from 1 to 256 (default: one a core for "
                                   "--quality and for dense ropes, within the memory; the picture is the same)",
                                   {1, 256, false, false, true}, &RenderArgs::jobs));
    t.Add(ForceOption<RenderArgs>());
    return t;
  }();
  return table;
}

// The files the picture goes into, by their options.
std::vector<NamedPath> outputsOf(const RenderArgs& a) {
  // --out is listed even when empty; checkRender has refused an empty one before it calls this.
  // The same list feeds the output checks and the sweep of the folders, so a new output file has
  // to be added here to get both.
  std::vector<NamedPath> outputs = {{"--out", a.out}};
  if (!a.paramsOut.empty()) outputs.push_back({"--params-out", a.paramsOut});
  if (!a.viewOut.empty()) outputs.push_back({"--view-out", a.viewOut});
  return outputs;
}

// What the options say must go together, and where the files go, before
// the picture is made: -1 when they pass, else the exit status.
int checkRender(RenderArgs& a) {
  // The first failing check decides the message and ends the command. A view file also sets
  // wGiven, so this refuses only when neither --w nor --view came.
  if (!a.pic.wGiven) return RefuseArguments("render", "--w is missing");
  if (const std::string refusal = PictureRefusal(a.pic); !refusal.empty()) return RefuseArguments("render", refusal);
  if (a.out.empty()) return RefuseArguments("render", "--out is missing");
  if (a.derived && a.paramsOut.empty())
    return RefuseArguments("render", "--derived adds to the --params-out file, which is missing");
  // Standard output is refused here too, since the name "-" has neither ending and is written as
  // BMP.
  if (a.pic.transparent && !HasExtension(a.out, ".png") && !HasExtension(a.out, ".pdf"))
    return RefuseArguments("render", "--background transparent needs a PNG or PDF file (--out ending in .png or .pdf)");
  if (const std::string refusal = CoreRefusal(a.pic.request.rope); !refusal.empty())
    return RefuseArguments("render", refusal);
  // Only a PDF has a page, and its size depends on the pixels and the dpi together, so this has to
  // wait until all options are read.
  if (HasExtension(a.out, ".pdf"))
    if (const std::string refusal = PdfPageRefusal(a.pic.request.width, a.pic.request.height, a.pic.dpi);
        !refusal.empty())
      return RefuseArguments("render", "--out " + Quoted(a.out) + ": " + refusal);
  // This changes the arguments, which is why they are not taken as const. It must come before
  // CmdRender resolves the picture, so that the scene is built from the fitted rope.
  a.pic.request.rope = FitRopeToGrid("render", a.pic.request.rope);
  std::vector<NamedPath> inputs;
  for (const std::string& v : a.pic.viewFiles) inputs.push_back({"--view", v});
  // The view files go in as inputs, so that --view-out, for one, cannot name a file that --view
  // has read.
  return RefuseBadOutputs("render", outputsOf(a), inputs);
}

// The picture, drawn by ctx or, without one, by that many worker processes,
// and written: the exit status of its write (WriteOutput). The renderer's
// exceptions go on to the caller.
int drawPicture(const RenderArgs& a, const PictureScene& scene, std::unique_ptr<OffscreenContext> ctx, int workers) {
  const bool pdf = HasExtension(a.out, ".pdf");
  if (a.pic.transparent) {
    // A null ctx is the signal to split the drawing among workers; the worker count is not used
    // otherwise.
    RgbaImage image = ctx ? RenderTransparentPicture(*ctx, scene) : RenderTransparentPictureSplit(scene, workers);
    ctx.reset();  // the tile's memory goes before the file's is taken
    // The PDF branch moves the image out, so this callback may run only once.
    return WriteOutput("render", a.out, [&] {
      if (pdf)
        WritePicturePdf(a.out, std::move(image), a.pic.dpi);
      else
        WritePngRgba(a.out, image, a.pic.dpi);
    });
  }
  RgbImage image = ctx ? RenderPictureInTiles(*ctx, scene) : RenderPictureSplit(scene, workers);
  // Released before the write for the same reason as in the transparent branch.
  ctx.reset();
  return WriteOutput("render", a.out, [&] {
    if (pdf)
      WritePicturePdf(a.out, std::move(image), a.pic.dpi);
    else
      WriteImageFile(a.out, image, a.pic.dpi);
  });
}

// After the picture: the files beside it, and the exit status.
int writeBeside(const RenderArgs& a, const PictureScene& scene) {
  // Runs only after the picture was written with status 0, so a failed picture leaves no new
  // numbers or view file beside it. A failed CSV write ends the command before the view is saved.
  if (!a.paramsOut.empty()) {
    const std::string csv = PictureParamsCsv(scene, a.derived);
    const auto write = [&] { ReplaceFileWith(a.paramsOut, std::vector<unsigned char>(csv.begin(), csv.end())); };
    if (const int status = WriteOutput("render", a.paramsOut, write); status != 0) return status;
  }
  if (a.viewOut.empty()) return 0;
  // The view is taken from the resolved scene's request, not from the arguments, so the file
  // describes the picture that was drawn.
  return WriteOutput("render", a.viewOut, [&] { SaveViewFile(a.viewOut, ViewStateOf(scene.request)); });
}

}  // namespace

const CommandSyntax& RenderSyntax() { return renderTable().syntax; }

// Two status conventions meet here. The steps before drawing return -1 to go on, so any status
// from 0 up ends the command; drawPicture and writeBeside return a plain exit status, where 0 is
// success.
int CmdRender(const Args& args) {
  RenderArgs a;
  if (const int status = ParseCommand(renderTable(), args, a); status >= 0) return status;
  if (const int status = checkRender(a); status >= 0) return status;
  // Installed once the arguments have passed and before the long work starts; a stop during the
  // drawing then arrives below as StopRequested.
  InstallInterruptHandlers();
  SweepOutputFolders(outputsOf(a));
  // Read outside the try block so that the handlers can name w. The scene is declared outside as
  // well, because writeBeside needs it afterwards.
  const double w = a.pic.request.rope.w;
  PictureScene scene;
  try {
    scene = ResolvePicture(a.pic.request);
    // Several processes with their own contexts, or this one's.
    const int workers = ChooseRenderWorkers(scene, a.jobs, UsableCores(), AvailableMemory());
    // Stays null when several workers draw, which is how drawPicture learns of it.
    std::unique_ptr<OffscreenContext> ctx;
    if (workers <= 1) {
      std::string error;
      // The context is sized by what DrawnRequest returns, not by the size asked for.
      const PictureRequest drawn = DrawnRequest(scene.request);
      ctx = OffscreenContext::CreateForTiles(drawn.width, drawn.height, kDefaultTileSide, &error);
      if (!ctx) return ReportFailure("render", "no offscreen OpenGL context: " + error);
    }
    // Ownership of the context passes to drawPicture, which frees it between drawing and writing.
    // ctx is null from here on.
    if (const int status = drawPicture(a, scene, std::move(ctx), workers); status != 0) return status;
  } catch (const StopRequested&) {
    return ReportStopped("render", a.out);
  } catch (const std::bad_alloc&) {
    return ReportFailure("render", "not enough memory to render w = " + NumberText(w));
  } catch (const std::exception& e) {
    return ReportFailure("render", "cannot render w = " + NumberText(w) + ": " + e.what());
  }
  return writeBeside(a, scene);
}

}  // namespace torvisk
