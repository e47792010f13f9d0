#pragma once
// Framing a picture of the rope: named orientations (looks) as view
// matrices, and the world rectangle that shows the whole scene (the tubes,
// the box, the handles, the cylinder and its arrow) centred, at one scale on
// both axes, filling a picture of any size with a small margin. Plain
// numbers: the commands fill a PictureRequest's view fields with them, the
// window its ViewMatrix and view window.
#include "model/helix_state.h"
#include "model/picture_settings.h"

#include <optional>
#include <string>

namespace torvisk {

// The looks (ViewLook) and the record of framing (ViewFraming) are in
// model/picture_settings.h.

// "start", "side", "end", "oblique"; nothing for any other text.
std::optional<ViewLook> ViewLookNamed(const std::string& name);
const char* ViewLookName(ViewLook look);

// The look's view matrix, column-major as ViewMatrix: a pure turn with the
// start-up matrix's handedness, no translation.
void LookViewMatrix(ViewLook look, double out[16]);

// The turn of the far end towards the viewer in the oblique look, degrees.
inline constexpr double kObliqueDegrees = 30.0;
// The margin left round a fitted scene on every side, as a share of the
// picture's shorter side.
inline constexpr double kFitMargin = 0.04;
// Eye depths the projection keeps (it clips at 100 in front and behind);
// a fitted view keeps its scene within these.
inline constexpr double kFitDepth = 95.0;

// The props the scene draws round the strands, in tube diameters (model
// units), as render/scene.cpp places them: a sphere with a rod at each
// strand end (the rods point away from the rope), the box under the start
// (its centre 1.5 below the strands' mean start), the cylinder above the
// strands' mean end (1 above it, 1 high) and the arrow over the cylinder,
// 1.5 above the mean end, lying across the axis along strand 0's last turn.
struct SceneProps {
  static constexpr double kHandleRadius = 0.5, kRodRadius = 0.1, kRodLength = 1.0;
  static constexpr double kBoxSide = 6.0, kBoxHeight = 1.0, kBoxCentreBelow = 1.5;
  static constexpr double kCylinderRadius = 1.2, kCylinderAbove = 1.0, kCylinderHeight = 1.0;
  static constexpr double kArrowAbove = 1.5, kShaftFrom = 1.0, kShaftTo = 3.4, kShaftRadius = 0.2;
  static constexpr double kHeadRadius = 0.4, kHeadTip = 4.4;
  static constexpr double kTubeRadius = 0.5, kLineRadius = 0.501;
};

// A view that shows everything the scene draws for s under sw.
struct FittedView {
  // The view matrix given, moved (and, for a scene deeper than the
  // projection keeps, flattened) along the line of sight only, so that its
  // depth lies within kFitDepth; its picture is unchanged by this.
  double viewMatrix[16] = {};
  // The eye-space rectangle of width / height pixels' shape, centred on the
  // scene, with kFitMargin of the shorter side free round it.
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  // The middle of the scene's extent in eye space (its width, height and
  // depth under the view matrix given) as a point of the model: the
  // rectangle is centred on its picture. The window turns and zooms about it.
  WK3D centre;
};
// s holds the sampled strands (at least one point each; otherwise TextError
// "FitView: the rope has no sampled strands to fit"). width and height at
// least 1.
FittedView FitView(const HelixState& s, const SceneSwitches& sw, const double viewMatrix[16], int width, int height);

// The eye x and y of model point p under viewMatrix: where its picture lies
// in the world rectangle.
void EyeOfPoint(const double viewMatrix[16], const WK3D& p, double* x, double* y);

// Sets req's orientation to the look (the start-up matrix for start), drops
// its turns, and records the look in req.framing.
void ApplyLook(PictureRequest& req, ViewLook look);
// Computes req's rope as the renderer does (clamping its inputs), then sets
// the view matrix (with the turns folded in) and the world rectangle to
// FitView's, and records the fit in req.framing. Raises TextError where the
// renderer would (w >= 1).
void FitRequest(PictureRequest& req);

}  // namespace torvisk
