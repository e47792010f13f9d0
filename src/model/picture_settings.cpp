/*
 * Turns picture requests into view states and back, and supplies the colours both start from. Both
 * directions copy field by field, so a setting missing from either one is silently lost on a round
 * trip. The matrix is the exception: a view stores it with the request's turns already folded in.
 */
#include "model/picture_settings.h"

#include "model/view_rotation.h"

#include <cmath>
#include <cstring>

namespace torvisk {

namespace {

// The swatch colours the window starts with.
constexpr unsigned char kSwatches[6][3] = {
    {222, 80, 119}, {0, 128, 0}, {249, 88, 19}, {61, 148, 173}, {255, 0, 255}, {255, 0, 0}};
// The core strand's: a steel grey, apart from every other.
constexpr unsigned char kCoreSwatch[3] = {150, 156, 168};

}  // namespace

float ChannelFromByte(int byte) { return static_cast<float>(byte / 255.0); }

// Rounds halves away from zero, so 0.5 gives 127.5 and then 128; a byte that went through
// ChannelFromByte comes back unchanged.
int ByteFromChannel(float channel) {
  const long c = std::lround(static_cast<double>(channel) * 255.0);
  return c < 0 ? 0 : (c > 255 ? 255 : static_cast<int>(c));
}

SceneColorTable DefaultSceneColors() {
  SceneColorTable t{};
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) t.slot[i][c] = ChannelFromByte(kSwatches[i][c]);
    t.slot[i][3] = 1.0f;
  }
  t.slot[6][0] = t.slot[6][1] = t.slot[6][2] = 0.0f;
  t.slot[6][3] = 1.0f;
  for (int c = 0; c < 3; ++c) t.slot[kCoreColorSlot][c] = ChannelFromByte(kCoreSwatch[c]);
  t.slot[kCoreColorSlot][3] = 1.0f;
  return t;
}

void RequestViewMatrix(const PictureRequest& req, double out[16]) {
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (req.hasViewMatrix) {
    // The size comes from the member array, because out is only a pointer here and its sizeof
    // would be a pointer's.
    std::memcpy(out, req.viewMatrix, sizeof req.viewMatrix);
  } else {
    std::memcpy(out, kIdentity, sizeof kIdentity);
    SetStartupOrientation(out);
  }
  // Order matters, since rotations about different axes do not commute.
  for (const auto& [dx, dy] : req.turns) TurnViewMatrix(out, dx, dy);
}

// Turns left in the request are applied on top of the copied matrix, so writing a request's own
// ViewStateOf back without clearing them turns it twice.
void ApplyViewToRequest(const ViewState& view, PictureRequest& request) {
  request.rope = view.rope;
  request.switches = view.switches;
  request.colors = view.colors;
  request.hasViewMatrix = true;
  std::memcpy(request.viewMatrix, view.viewMatrix, sizeof request.viewMatrix);
  request.xmin = view.xmin;
  request.ymin = view.ymin;
  request.xmax = view.xmax;
  request.ymax = view.ymax;
  request.framing = view.framing;
}

ViewState ViewStateOf(const PictureRequest& req) {
  ViewState v;
  v.rope = req.rope;
  RequestViewMatrix(req, v.viewMatrix);
  v.xmin = req.xmin;
  v.ymin = req.ymin;
  v.xmax = req.xmax;
  v.ymax = req.ymax;
  v.colors = req.colors;
  v.switches = req.switches;
  v.framing = req.framing;
  return v;
}

}  // namespace torvisk
