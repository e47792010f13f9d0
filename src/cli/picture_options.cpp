/*
 * Turns command-line text into the settings of one PictureOptions. Each table entry pairs its help
 * text with a callback that writes the value into the struct and returns an empty string, or
 * returns the sentence that refuses it. Options defined over only the rope or the request are
 * lifted to PictureOptions by Over and a small accessor. Callbacks write as soon as they are
 * called, so the order of --look, --turn and --view decides the orientation that results.
 * Conflicts between options are left to PictureRefusal, which needs the finished struct.
 */
#include "cli/picture_options.h"

#include "base/constants.h"
#include "base/number_text.h"
#include "io/picture_resolution.h"
#include "io/view_file.h"
#include "model/strands.h"
#include "model/view_framing.h"

namespace torvisk {

// Cuts the text at its commas and looks each item up by exact name, with no trimming of blanks.
// Each part is hidden as soon as it is found, so on false the items before the unknown one are
// already set in sw, and the caller must give up that sw. For "a,b" the first pass takes "a" with
// the comma at 1, and the second starts at 2, finds no comma and ends after "b".
bool ParseHideList(const std::string& text, SceneSwitches& sw) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    // The second argument of substr is a length, hence comma - at. After a trailing comma, at
    // equals the text's size, which substr still accepts and answers with an empty item.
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

namespace {

// "DX,DY": one left-button drag in pixels.
bool parseTurn(const std::string& text, std::pair<int, int>& turn) {
  const auto d = ReadIntegerPair(text, ',');
  // The limits are tested before the casts to int below, so an out-of-range number is refused
  // instead of being narrowed. On false, turn keeps its old value.
  if (!d || d->first < -kMaxTurn || d->first > kMaxTurn || d->second < -kMaxTurn || d->second > kMaxTurn) return false;
  turn = {static_cast<int>(d->first), static_cast<int>(d->second)};
  return true;
}

// Each rope option over the request's rope, a picture's own over the request.
RopeInputs& ropeOf(PictureOptions& p) { return p.request.rope; }
PictureRequest& requestOf(PictureOptions& p) { return p.request; }


}  // namespace

std::string PictureRefusal(const PictureOptions& pic) {
  const PictureRequest& req = pic.request;
  // Tested on the finished request and not in either option's callback, since the two can come in
  // any order and quality can also come from a view file. An antialias of 1 passes beside quality.
  if (req.antialias > 1 && req.switches.quality)
    return "--antialias cannot go with --quality (or a view's quality = 1): choose one way of smoothing the edges";
  return {};
}

Option<PictureOptions> PictureShapeRatioOption() {
  // The value goes to request.rope through ropeOf, and Noting adds the mark. Without wGiven,
  // checkRender could not tell a w that was given from the one the rope starts with.
  return Noting(Over(ShapeRatioOption(), ropeOf), +[](PictureOptions& p) { p.wGiven = true; });
}

Option<PictureOptions> TurnOption() {
  return {{"--turn", "DX,DY",
           "turn the view as a drag of DX,DY pixels would (whole pixels up to " + std::to_string(kMaxTurn) +
               "; repeatable)",
           ValueKind::Other, kTurnLimit, true},
          [](PictureOptions& p, const std::string& name, const std::string& v) -> std::string {
            std::pair<int, int> turn;
            if (!parseTurn(v, turn))
              return name + " '" + v + "' is not DX,DY in whole pixels from -" + std::to_string(kMaxTurn) + " to " +
                     std::to_string(kMaxTurn);
            // Drags are kept apart and in the order given, not summed: --turn 10,0 --turn 0,5
            // leaves two entries.
            p.request.turns.push_back(turn);
            p.request.framing.look.reset();  // turned away from it
            return {};
          }};
}

const std::vector<Option<PictureOptions>>& PictureOptionGroup() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for the tables made from it.
  static const std::vector<Option<PictureOptions>> group = [] {
    std::vector<Option<PictureOptions>> o;
    // One text serves both the help and the refusal, so the two cannot disagree. The callback
    // captures it by value because it outlives this builder.
    const std::string sides = std::to_string(kMinPictureSide) + " to " + std::to_string(kMaxPictureSide);
    o.push_back({{"--size", "WxH", "picture size in pixels, sides from " + sides + " (default 249x481)",
                  ValueKind::Other, kPictureSideLimit},
                 [sides](PictureOptions& p, const std::string& name, const std::string& v) -> std::string {
                   if (ReadSize(v, kMinPictureSide, kMaxPictureSide, p.request.width, p.request.height)) return {};
                   return name + " '" + v + "' is not WIDTHxHEIGHT with sides from " + sides;
                 }});
    // The member pointer lets one callback body serve several switches. It can set its field to
    // true but not clear it.
    const auto switchOf = [](std::string name, std::string help, bool SceneSwitches::*field) {
      return Option<PictureOptions>{{std::move(name), "", std::move(help), ValueKind::Switch, std::nullopt},
                                    [field](PictureOptions& p, const std::string&, const std::string&) {
                                      p.request.switches.*field = true;
                                      return std::string();
                                    }};
    };
    o.push_back(switchOf("--quality", "anti-aliased picture (25 passes)", &SceneSwitches::quality));
    // The number lands in a field of PictureRequest, so requestOf is needed to reach it from
    // PictureOptions.
    o.push_back(Over(NumberOption<PictureRequest>("--antialias", "N",
                                                  "smooth edges: the picture drawn N times larger each way and each N "
                                                  "x N block of pixels averaged, N from " +
                                                      std::to_string(kMinAntialias) + " to " +
                                                      std::to_string(kMaxAntialias) + " (not with --quality)",
                                                  kAntialiasLimit, &PictureRequest::antialias),
                     requestOf));
    o.push_back(switchOf("--grid", "wire-frame grid", &SceneSwitches::viewGrid));
    std::string parts;
    // The names come from kHideParts, the table ParseHideList searches, so a part added there is
    // parsed, listed in the help and named in the refusal with no change here.
    for (const HidePart& h : kHideParts) parts += (parts.empty() ? "" : ", ") + std::string(h.name);
    o.push_back({{"--hide", "LIST",
                  "hide parts: a comma-separated list of " + parts +
                      " (props: the box, the handles, the cylinder and the arrow, leaving the rope alone)",
                  ValueKind::Other, std::nullopt},
                 [parts](PictureOptions& p, const std::string& name, const std::string& v) -> std::string {
                   if (ParseHideList(v, p.request.switches)) return {};
                   return name + " '" + v + "' is not a list of " + parts;
                 }});
    o.push_back(Over(StrandsOption(), ropeOf));
    o.push_back(Over(CoreOption(), ropeOf));
    o.push_back(Over(RopeLengthOption(), ropeOf));
    o.push_back(Over(GridDensityOption(), ropeOf));
    o.push_back({{"--background", "white|transparent", "transparent needs PNG (render: or PDF)", ValueKind::Word,
                  std::nullopt},
                 [](PictureOptions& p, const std::string& name, const std::string& v) -> std::string {
                   // White is stored explicitly, not merely accepted, so a later --background
                   // white undoes an earlier transparent.
                   if (v == "white")
                     p.transparent = false;
                   else if (v == "transparent")
                     p.transparent = true;
                   else
                     return name + " '" + v + "' is neither white nor transparent";
                   return {};
                 }});
    o.push_back({{"--fit", "",
                  "one scale on both axes, the whole scene centred and filling the picture with a small margin",
                  ValueKind::Switch, std::nullopt},
                 [](PictureOptions& p, const std::string&, const std::string&) {
                   p.request.framing.fit = true;
                   return std::string();
                 }});
    o.push_back({{"--look", "start|side|end|oblique",
                  "the orientation: start-up, across the axis, down the axis, or side turned 30 degrees",
                  ValueKind::Word, std::nullopt},
                 [](PictureOptions& p, const std::string& name, const std::string& v) -> std::string {
                   const std::optional<ViewLook> look = ViewLookNamed(v);
                   if (!look) return name + " '" + v + "' is none of start, side, end, oblique";
                   // Takes effect at once, unlike --fit, which only leaves a mark. A --turn after
                   // it resets framing.look again.
                   ApplyLook(p.request, *look);
                   return {};
                 }});
    // Needs no Over, as dpi lies in PictureOptions itself, outside the request.
    o.push_back(NumberOption<PictureOptions>("--dpi", "N",
                                             "resolution written into the picture file (print size = pixels / N "
                                             "inches), " +
                                                 std::to_string(kMinDpi) + " to " + std::to_string(kMaxDpi),
                                             kDpiLimit, &PictureOptions::dpi));
    o.push_back({{"--view", "FILE", "a view file (saved by the window or by render --view-out): sets everything it holds",
                  ValueKind::Text, std::nullopt},
                 [](PictureOptions& p, const std::string&, const std::string& v) -> std::string {
                   // The file is read into a local first, so a failed load returns its error with
                   // p unchanged.
                   ViewState view;
                   std::string error;
                   if (!LoadViewFile(v, &view, &error)) return error;
                   // The view sets the whole orientation: turns given before
                   // it are replaced with it, turns after it turn it further.
                   ApplyViewToRequest(view, p.request);
                   p.request.turns.clear();
                   // A view brings its own w, so --view alone satisfies the check for a missing
                   // --w.
                   p.wGiven = true;
                   // Names are appended, not replaced: with two --view options both files stay
                   // protected from being overwritten, even though the later view was applied over
                   // the earlier.
                   p.viewFiles.push_back(v);
                   return {};
                 }});
    return o;
  }();
  return group;
}

}  // namespace torvisk
