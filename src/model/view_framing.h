#pragma once
// Framing a picture of the rope: named orientations (looks) as view
// matrices. Plain numbers: the commands fill a PictureRequest's view fields
// with them, the window its ViewMatrix. The world rectangle that fits what
// the scene shows is mesh/scene_fit.h's, which knows the props' layout.
#include "geometry/wk3d.h"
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

// The eye x and y of model point p under viewMatrix: where its picture lies
// in the world rectangle.
void EyeOfPoint(const double viewMatrix[16], const WK3D& p, double* x, double* y);

// Sets req's orientation to the look (the start-up matrix for start), drops
// its turns, and records the look in req.framing.
void ApplyLook(PictureRequest& req, ViewLook look);

}  // namespace torvisk
