#pragma once
// The plain settings a picture is made from: the scene's colours and
// switches, a request for one picture, and the state a view file carries.
// The window, the commands and the files all use these; nothing here draws.
#include <optional>
#include <utility>
#include <vector>

namespace torvisk {

// Seven RGBA slots: box, helix 1, helix 2, handles, cylinder, arrow, lines (black).
struct SceneColorTable {
  float slot[7][4];
  bool operator==(const SceneColorTable&) const = default;
};
// A colour channel of a slot from its byte (byte / 255), and the nearest
// byte of a channel, clamped to 0..255: how swatches and view files give
// their colours.
float ChannelFromByte(int byte);
int ByteFromChannel(float channel);
// The start-up colours of the six swatches, with the fixed black of slot 6.
SceneColorTable DefaultSceneColors();

// The five check boxes of the Graphics page, and the view menu's hiding of
// the props (mesh/scene_props.h says which switch leaves which prop).
struct SceneSwitches {
  bool viewGrid = false;    // "View grid"
  bool quality = false;     // "quality"
  bool hideHelix2 = false;  // "helix 2": hides the strand of Helix1Points (for n strands, those of even k)
  bool hideTip = false;     // "tip"
  bool hideLine = false;    // "line"
  bool hideBox = false;      // the box under the start
  bool hideHandles = false;  // the handles at the strands' starts and ends
  bool operator==(const SceneSwitches&) const = default;
};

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

// The factors screen-space anti-aliasing takes (PictureRequest::antialias).
inline constexpr int kMinAntialias = 2, kMaxAntialias = 8;

// The picture the window shows at start-up for one w: the start-up view
// matrix (turned by the given drags), world rectangle (-3, -24) to (3, 9),
// the given colours and switches.
struct PictureRequest {
  double w = 0.707107;
  int strandCount = 2;  // strands of the rope, 2..8
  double ropeLength = 40.0;
  int gridDensity = 40;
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

// What a view file holds: w, the strand count, rope length, grid density,
// the view matrix, the world rectangle, the six colours, the five check
// boxes and how the view was framed.
struct ViewState {
  double w = 0.707107;
  int strandCount = 2;
  double ropeLength = 40.0;
  int gridDensity = 40;
  double viewMatrix[16] = {};
  double xmin = -3, ymin = -24, xmax = 3, ymax = 9;
  SceneColorTable colors = DefaultSceneColors();
  SceneSwitches switches;
  ViewFraming framing;
  bool operator==(const ViewState&) const = default;
};

}  // namespace torvisk
