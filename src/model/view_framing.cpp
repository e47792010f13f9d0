#include "model/view_framing.h"

#include "base/constants.h"

#include <cmath>
#include <cstring>

namespace torvisk {

std::optional<ViewLook> ViewLookNamed(const std::string& name) {
  for (const ViewLook look : {ViewLook::Start, ViewLook::Side, ViewLook::End, ViewLook::Oblique})
    if (name == ViewLookName(look)) return look;
  return std::nullopt;
}

const char* ViewLookName(ViewLook look) {
  switch (look) {
    case ViewLook::Start: return "start";
    case ViewLook::Side: return "side";
    case ViewLook::End: return "end";
    case ViewLook::Oblique: return "oblique";
  }
  return "";
}

void LookViewMatrix(ViewLook look, double out[16]) {
  if (look == ViewLook::Start) {
    RequestViewMatrix(PictureRequest{}, out);
    return;
  }
  // The side look turned by an angle t about the picture's vertical (model
  // y): the picture's x axis is (sin t, 0, cos t) in model terms, its y axis
  // model y, the line of sight (cos t, 0, -sin t). Like the start-up matrix
  // it is a turn times a mirror, which the projection's reversed depth makes
  // a true view. Sines and cosines exact where they can be.
  double s = 0.0, c = 1.0;
  if (look == ViewLook::End) s = 1.0, c = 0.0;
  if (look == ViewLook::Oblique) s = std::sin(kObliqueDegrees * kPi / 180.0), c = std::cos(kObliqueDegrees * kPi / 180.0);
  const double m[16] = {s, 0, c, 0,  // column 0: model x
                        0, 1, 0, 0,  // column 1: model y
                        c, 0, -s, 0,  // column 2: model z
                        0, 0, 0, 1};
  std::memcpy(out, m, sizeof m);
}

void EyeOfPoint(const double m[16], const WK3D& p, double* x, double* y) {
  *x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  *y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
}

void ApplyLook(PictureRequest& req, ViewLook look) {
  req.turns.clear();
  req.hasViewMatrix = look != ViewLook::Start;
  if (req.hasViewMatrix) LookViewMatrix(look, req.viewMatrix);
  req.framing.look = look;
}

}  // namespace torvisk
