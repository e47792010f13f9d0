#include "cli/picture_options.h"

#include "base/constants.h"
#include "base/number_text.h"
#include "figure/chart_figure.h"
#include "io/mesh_file.h"
#include "io/picture_resolution.h"
#include "io/view_file.h"
#include "model/strands.h"
#include "model/view_framing.h"

namespace torvisk {

bool ParseHideList(const std::string& text, SceneSwitches& sw) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const HidePart* part = nullptr;
    for (const HidePart& p : kHideParts)
      if (item == p.name) part = &p;
    if (!part) return false;
    part->HideIn(sw);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

std::string PictureRefusal(const PictureOptions& pic) {
  const PictureRequest& req = pic.request;
  if (req.antialias > 1 && req.switches.quality)
    return "--antialias cannot go with --quality (or a view's quality = 1): choose one way of smoothing the edges";
  return {};
}

namespace {

// "DX,DY": one left-button drag in pixels.
bool parseTurn(const std::string& text, std::pair<int, int>& turn) {
  const auto d = ReadIntegerPair(text, ',');
  if (!d || d->first < -kMaxTurn || d->first > kMaxTurn || d->second < -kMaxTurn || d->second > kMaxTurn) return false;
  turn = {static_cast<int>(d->first), static_cast<int>(d->second)};
  return true;
}

}  // namespace

void AddChartOptions(std::vector<Option>& o, ChartFigure& figure, int& dpi) {
  const std::string side = std::to_string(kMaxFigureSide);
  o.push_back({"--w", "W", "the markers' w, between 0 and 1 (both excluded); none without it",
               [&figure, rope = RopeInputs{}](const std::string& name, const std::string& v) mutable {
                 std::string refusal = RopeValue(rope, RopeField::W)(name, v);
                 if (refusal.empty()) figure.w = rope.w;
                 return refusal;
               }});
  o.push_back({"--size", "WxH", "points for SVG and PDF, pixels for PNG, sides from 1 to " + side + " (default 301x300)",
               [&figure, side](const std::string& name, const std::string& v) -> std::string {
                 if (ReadSize(v, 1, kMaxFigureSide, figure.width, figure.height)) return {};
                 return name + " '" + v + "' is not WIDTHxHEIGHT with sides from 1 to " + side;
               }});
  o.push_back({"--strands", "N",
               "strands of the rope, " + std::to_string(kMinStrandCount) + " to " + std::to_string(kMaxStrandCount) +
                   " (default 2)",
               WholeIn(figure.strandCount, RopeLimit(RopeField::Strands))});
  o.push_back({"--values", "", "print each marker's value beside it (needs --w)", Switch(figure.showValues)});
  o.push_back({"--dpi", "N",
               "resolution written into a PNG, " + std::to_string(kMinDpi) + " to " + std::to_string(kMaxDpi) +
                   " dots per inch (SVG and PDF sizes are in points already)",
               WholeFrom(dpi, kMinDpi, kMaxDpi)});
}

Option MeshScaleOption(double& scale) {
  return {"--scale", "MM",
          "the tube diameter in file units (metres in glTF), above 0 up to " + NumberText(kMaxMeshScale) +
              " (default 1)",
          [&scale](const std::string& name, const std::string& v) -> std::string {
            return NumberIn(scale, kMeshScaleLimit)(name, v);
          }};
}

Option TurnOption(PictureRequest& req) {
  return {"--turn", "DX,DY",
          "turn the view as a drag of DX,DY pixels would (whole pixels up to " + std::to_string(kMaxTurn) +
              "; repeatable)",
          [&req](const std::string& name, const std::string& v) -> std::string {
            std::pair<int, int> turn;
            if (!parseTurn(v, turn))
              return name + " '" + v + "' is not DX,DY in whole pixels from -" + std::to_string(kMaxTurn) + " to " +
                     std::to_string(kMaxTurn);
            req.turns.push_back(turn);
            req.framing.look.reset();  // turned away from it
            return {};
          },
          true};
}

void AddPictureOptions(std::vector<Option>& options, PictureOptions& pic) {
  PictureRequest& req = pic.request;
  const std::string sides = std::to_string(kMinPictureSide) + " to " + std::to_string(kMaxPictureSide);
  options.push_back({"--size", "WxH", "picture size in pixels, sides from " + sides + " (default 249x481)",
                     [&req, sides](const std::string& name, const std::string& v) -> std::string {
                       if (ReadSize(v, kMinPictureSide, kMaxPictureSide, req.width, req.height)) return {};
                       return name + " '" + v + "' is not WIDTHxHEIGHT with sides from " + sides;
                     }});
  options.push_back({"--quality", "", "anti-aliased picture (25 passes)", Switch(req.switches.quality)});
  options.push_back({"--antialias", "N",
                     "smooth edges: the picture drawn N times larger each way and each N x N block of pixels "
                     "averaged, N from " +
                         std::to_string(kMinAntialias) + " to " + std::to_string(kMaxAntialias) + " (not with --quality)",
                     WholeFrom(req.antialias, kMinAntialias, kMaxAntialias)});
  options.push_back({"--grid", "", "wire-frame grid", Switch(req.switches.viewGrid)});
  options.push_back({"--hide", "LIST",
                     "hide parts: a comma-separated list of helix2, tip, line, box, handles, props (props: the box, "
                     "the handles, the cylinder and the arrow, leaving the rope alone)",
                     [&req](const std::string& name, const std::string& v) -> std::string {
                       if (ParseHideList(v, req.switches)) return {};
                       return name + " '" + v + "' is not a list of helix2, tip, line, box, handles, props";
                     }});
  options.push_back(StrandsOption(req.rope));
  options.push_back(RopeLengthOption(req.rope));
  options.push_back(GridDensityOption(req.rope));
  options.push_back({"--background", "white|transparent", "transparent needs PNG (render: or PDF)",
                     [&pic](const std::string& name, const std::string& v) -> std::string {
                       if (v == "white")
                         pic.transparent = false;
                       else if (v == "transparent")
                         pic.transparent = true;
                       else
                         return name + " '" + v + "' is neither white nor transparent";
                       return {};
                     }});
  options.push_back({"--fit", "",
                     "one scale on both axes, the whole scene centred and filling the picture with a small margin",
                     Switch(req.framing.fit)});
  options.push_back({"--look", "start|side|end|oblique",
                     "the orientation: start-up, across the axis, down the axis, or side turned 30 degrees",
                     [&req](const std::string& name, const std::string& v) -> std::string {
                       const std::optional<ViewLook> look = ViewLookNamed(v);
                       if (!look) return name + " '" + v + "' is none of start, side, end, oblique";
                       ApplyLook(req, *look);
                       return {};
                     }});
  options.push_back({"--dpi", "N",
                     "resolution written into the picture file (print size = pixels / N inches), " +
                         std::to_string(kMinDpi) + " to " + std::to_string(kMaxDpi),
                     WholeFrom(pic.dpi, kMinDpi, kMaxDpi)});
  options.push_back({"--view", "FILE", "a view file (saved by the window or by render --view-out): sets everything it holds",
                     [&pic](const std::string&, const std::string& v) -> std::string {
                       ViewState view;
                       std::string error;
                       if (!LoadViewFile(v, &view, &error)) return error;
                       // The view sets the whole orientation: turns given before
                       // it are replaced with it, turns after it turn it further.
                       ApplyViewToRequest(view, pic.request);
                       pic.request.turns.clear();
                       pic.wGiven = true;
                       pic.viewFiles.push_back(v);
                       return {};
                     }});
}

}  // namespace torvisk
