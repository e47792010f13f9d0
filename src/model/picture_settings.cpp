#include "model/picture_settings.h"

#include "model/view_rotation.h"

#include <cstring>

namespace torvisk {

namespace {

// The swatch colours the window starts with.
constexpr unsigned char kSwatches[6][3] = {
    {222, 80, 119}, {0, 128, 0}, {249, 88, 19}, {61, 148, 173}, {255, 0, 255}, {255, 0, 0}};

}  // namespace

SceneColorTable DefaultSceneColors() {
  SceneColorTable t{};
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) t.slot[i][c] = static_cast<float>(kSwatches[i][c] / 255.0);
    t.slot[i][3] = 1.0f;
  }
  t.slot[6][0] = t.slot[6][1] = t.slot[6][2] = 0.0f;
  t.slot[6][3] = 1.0f;
  return t;
}

void RequestViewMatrix(const PictureRequest& req, double out[16]) {
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SavedViewMatrix keep;
  if (req.hasViewMatrix) {
    std::memcpy(ViewMatrix, req.viewMatrix, sizeof ViewMatrix);
  } else {
    std::memcpy(ViewMatrix, kIdentity, sizeof kIdentity);
    SetStartupViewMatrix();
  }
  for (const auto& [dx, dy] : req.turns) RotateView(dx, dy);
  std::memcpy(out, ViewMatrix, sizeof ViewMatrix);
}

}  // namespace torvisk
