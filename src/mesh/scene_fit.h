#pragma once
// Fitting a picture to what the scene shows: the world rectangle that holds
// the tubes and the props (as mesh/scene_props.h lays them out) that the
// switches leave, centred, at one scale on both axes, filling a picture of
// any size with a small margin. Plain numbers: the commands fill a
// PictureRequest's view fields with them, the window its ViewMatrix and
// view window.
#include "model/helix_state.h"
#include "model/picture_settings.h"

namespace torvisk {

// The margin left round a fitted scene on every side, as a share of the
// picture's shorter side.
inline constexpr double kFitMargin = 0.04;
// Eye depths the projection keeps (it clips at 100 in front and behind);
// a fitted view keeps its scene within these.
inline constexpr double kFitDepth = 95.0;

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

// A picture made ready to draw, once: the rope made from its request, and
// the request as it is drawn, its view matrix whole (the turns folded in)
// and, for a fitted request (req.framing.fit), its view matrix and world
// rectangle set to FitView's for this rope. The renderer draws it as it
// stands and makes no rope of its own.
struct PictureScene {
  PictureRequest request;
  HelixState rope;
};
// Raises as MakeRope does.
PictureScene ResolvePicture(const PictureRequest& req);

}  // namespace torvisk
