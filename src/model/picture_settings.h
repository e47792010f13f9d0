#pragma once
// The plain settings a picture is made from: the scene's colours and
// switches, a request for one picture, and the state a view file carries.
// The window, the commands and the files all use these; nothing here draws.
#include "model/rope.h"

#include <optional>
#include <utility>
#include <vector>

namespace torvisk {

// Eight RGBA slots: box, helix 1, helix 2, handles, cylinder, arrow, lines
// (black), and the core strand's.
inline constexpr int kCoreColorSlot = 7;
struct SceneColorTable {
  float slot[8][4];
  bool operator==(const SceneColorTable&) const = default;
};
// A colour channel of a slot from its byte (byte / 255), and the nearest
// byte of a channel, clamped to 0..255: how swatches and view files give
// their colours.
float ChannelFromByte(int byte);
int ByteFromChannel(float channel);
// The start-up colours of the six swatches, with the fixed black of slot 6,
// and the core's.
SceneColorTable DefaultSceneColors();

// The five check boxes of the Graphics page, the core's beside the strand
// count, and the view menu's hiding of the props (mesh/scene_props.h says
// which switch leaves which prop).
struct SceneSwitches {
  bool viewGrid = false;    // "View grid"
  bool quality = false;     // "quality"
  bool hideHelix2 = false;  // "helix 2": hides the strand of Helix1Points (for n strands, those of even k)
  bool hideTip = false;     // "tip"
  bool hideLine = false;    // "line"
  bool hideCore = false;    // "core": hides the core strand
  bool hideBox = false;      // the box under the start
  bool hideHandles = false;  // the handles at the strands' starts and ends
  bool operator==(const SceneSwitches&) const = default;
};

// The parts a picture can hide, by the names the command line's --hide and
// Python's hide take, in the order the messages list them. "props" is the
// box, the handles and the tip together: the rope alone.
struct HidePart {
  const char* name;
  bool SceneSwitches::*field;
  bool SceneSwitches::*with[2] = {nullptr, nullptr};  // what else it hides
  void HideIn(SceneSwitches& sw) const {
    sw.*field = true;
    for (bool SceneSwitches::*f : with)
      if (f) sw.*f = true;
  }
};
inline constexpr HidePart kHideParts[] = {
    {"helix2", &SceneSwitches::hideHelix2},
    {"tip", &SceneSwitches::hideTip},
    {"line", &SceneSwitches::hideLine},
    {"core", &SceneSwitches::hideCore},
    {"box", &SceneSwitches::hideBox},
    {"handles", &SceneSwitches::hideHandles},
    {"props", &SceneSwitches::hideBox, {&SceneSwitches::hideHandles, &SceneSwitches::hideTip}}};

// Named orientations of the view (model/view_framing.h). start: the
// window's start-up orientation (the rope running down the picture from its
// box). side: across the axis, the axis horizontal, the box on the left.
// end: down the axis from the rope's far end (the cylinder and arrow
// nearest). oblique: side turned 30 degrees about the picture's vertical so
// that the far end comes towards the viewer.
enum class ViewLook { Start, Side, End, Oblique };

// How a view's matrix and world rectangle were chosen, recorded beside a
// picture and in view files so that it can be made again: the look the
// matrix was set to (cleared by any turn after it), and whether the world
// rectangle was fitted to the picture (then it is fitted again at the size
// of each picture made from it).
struct ViewFraming {
  std::optional<ViewLook> look;
  bool fit = false;
  bool operator==(const ViewFraming&) const = default;
};

// The limits of a picture's own numbers: its sides in pixels, the drags of
// its turns (both ways), and the factors screen-space anti-aliasing takes
// (PictureRequest::antialias).
inline constexpr long long kMaxTurn = 1000000;
inline constexpr ValueLimit kPictureSideLimit{kMinPictureSide, kMaxPictureSide, false, false, true};
inline constexpr ValueLimit kTurnLimit{-kMaxTurn, kMaxTurn, false, false, true};
inline constexpr int kMinAntialias = 2, kMaxAntialias = 8;
inline constexpr ValueLimit kAntialiasLimit{kMinAntialias, kMaxAntialias, false, false, true};

// The picture the window shows at start-up for one rope: the start-up view
// matrix (turned by the given drags), world rectangle (-3, -24) to (3, 9),
// the given colours and switches. A new setting of pictures goes here (and,
// when a view file is to keep it, into ViewState, ApplyViewToRequest and
// ViewStateOf).
struct PictureRequest {
  RopeInputs rope;
  int width = 249;
  int height = 481;
  SceneSwitches switches;
  // Above 1: the picture is drawn antialias times larger in each direction
  // (in tiles, as a large picture is) and each antialias x antialias block
  // of its pixels averaged into one pixel; 1 for none. Not with "quality".
  int antialias = 1;
  SceneColorTable colors = DefaultSceneColors();
  std::vector<std::pair<int, int>> turns;  // drags (TurnViewMatrix) applied in order
  // When set, the whole view matrix instead of the start-up one; turns are
  // applied after it.
  bool hasViewMatrix = false;
  double viewMatrix[16] = {};
  double xmin = -3, ymin = -24, xmax = 3, ymax = 9;
  // How the fields above were chosen, for the record; the renderer reads
  // only the fields themselves.
  ViewFraming framing;
};

// The view matrix req draws with: its own or the start-up one, then its
// turns.
void RequestViewMatrix(const PictureRequest& req, double out[16]);

// What a view file holds: the rope, the view matrix, the world rectangle,
// the six colours, the five check boxes and how the view was framed.
struct ViewState {
  RopeInputs rope;
  double viewMatrix[16] = {};
  double xmin = -3, ymin = -24, xmax = 3, ymax = 9;
  SceneColorTable colors = DefaultSceneColors();
  SceneSwitches switches;
  ViewFraming framing;
  bool operator==(const ViewState&) const = default;
};

// Sets every field of the request that the view carries (the size and the
// turns stay: a caller that means the view's orientation clears them).
void ApplyViewToRequest(const ViewState& view, PictureRequest& request);
// The view a picture of req is made with, as a view file holds it: the
// request's rope, its view matrix with the turns folded in, and the rest as
// it stands.
ViewState ViewStateOf(const PictureRequest& req);

}  // namespace torvisk
