/*
 * Turns pointer drags and box sizes into a world rectangle and pixels-per-unit factors. Zooming
 * and panning compute new edges and hand them to Scale, which stores them only if they pass its
 * checks and then refreshes the factors. A resize leaves the edges alone and refreshes only the
 * factors.
 */
#include "view2d/grafvcl.h"

#include "base/text_error.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace torvisk {

namespace {
constexpr double kEdgeLimit = 1e300;
constexpr double kMinSize = 1e-300;
const char* const kScaleError = "GRAFVCL::Scale( 4x double): Zly przedzial skalowania";
}  // namespace

GRAFVCL::GRAFVCL() { Scale(-1, -1, 1, 1); }

void GRAFVCL::Scale(double x1, double y1, double x2, double y2) {
  // Written so that NaN edges are refused too. Edges beyond kEdgeLimit and
  // sizes below kMinSize are refused as well, so that neither the size nor
  // the scale factors can overflow.
  if (!(x1 < x2) || !(y1 < y2) || !(std::abs(x1) <= kEdgeLimit) || !(std::abs(x2) <= kEdgeLimit) ||
      !(std::abs(y1) <= kEdgeLimit) || !(std::abs(y2) <= kEdgeLimit) || !(x2 - x1 >= kMinSize) ||
      !(y2 - y1 >= kMinSize))
    throw TextError(kScaleError);
  XMin_ = x1;
  YMin_ = y1;
  XMax_ = x2;
  YMax_ = y2;
  UpdateFactors();
}

// The box is not owned: its pointer is kept and read again at each adjustment. Null keeps the last
// pixel size.
void GRAFVCL::SetPaintBox(const SizedBox* box) {
  TargetBox_ = box;
  AdjustToPaintBox();
}

void GRAFVCL::AdjustToPaintBox() {
  if (TargetBox_) {
    const int w = TargetBox_->BoxWidth();
    const int h = TargetBox_->BoxHeight();
    // At least one pixel, so the factors stay above zero: DragPan divides by them, DragZoom by the
    // size.
    PixelWidth_ = w <= 0 ? 1 : w;
    PixelHeight_ = h <= 0 ? 1 : h;
  }
  UpdateFactors();
}

void GRAFVCL::UpdateFactors() {
  ScaleX_ = PixelWidth_ / (XMax_ - XMin_);
  ScaleY_ = PixelHeight_ / (YMax_ - YMin_);
}

void GRAFVCL::SetZoomCenter(std::int32_t px, std::int32_t py) {
  // Stored in world units, so later Scale calls do not move it.
  ZoomCenterX_ = XMin_ + px * 0.01 * (XMax_ - XMin_);
  ZoomCenterY_ = YMin_ + py * 0.01 * (YMax_ - YMin_);
}

void GRAFVCL::ZoomBy(double fx, double fy) {
  const double cx = ZoomCenterX_, cy = ZoomCenterY_;
  // A product beyond the edge limit would be refused by Scale anyway; refuse
  // it before it can overflow.
  const double reach = std::max(std::max(std::abs(XMin_ - cx), std::abs(XMax_ - cx)),
                                std::max(std::abs(YMin_ - cy), std::abs(YMax_ - cy)));
  if (reach > 0 && std::max(fx, fy) > kEdgeLimit / reach) throw TextError(kScaleError);
  // Each edge's distance from the centre is multiplied, so factors above 1 show more of the world.
  // Zero or negative factors give a rectangle Scale refuses.
  Scale(cx + fx * (XMin_ - cx), cy + fy * (YMin_ - cy), cx + fx * (XMax_ - cx), cy + fy * (YMax_ - cy));
}

void GRAFVCL::DragZoom(DragAnchor& anchor, std::int32_t x, std::int32_t y) {
  const std::int32_t dx = x - anchor.DragAnchorX;
  // Moved before the zoom, so a refused step is not added to the next one.
  anchor.DragAnchorX = x;
  const std::int32_t dy = y - anchor.DragAnchorY;
  anchor.DragAnchorY = y;
  const double bx = 1.0 + 5.0 * std::abs(dx) / PixelWidth_;
  const double by = 1.0 + 5.0 * std::abs(dy) / PixelHeight_;
  // In a box 100 wide, 20 pixels right gives 2 and 20 left gives 1/2.
  const double fx = dx >= 0 ? bx : 1.0 / bx;
  const double fy = dy >= 0 ? by : 1.0 / by;
  ZoomBy(fx, fy);
}

void GRAFVCL::DragPan(DragAnchor& anchor, std::int32_t x, std::int32_t y) {
  const std::int32_t dx = x - anchor.DragAnchorX;
  anchor.DragAnchorX = x;
  const std::int32_t dy = y - anchor.DragAnchorY;
  anchor.DragAnchorY = y;
  const double ux = dx / ScaleX_;
  // Negated because pixel y grows downwards; the world then follows the pointer.
  const double uy = -dy / ScaleY_;
  Scale(XMin_ - ux, YMin_ - uy, XMax_ - ux, YMax_ - uy);
  SetZoomCenter(50, 50);
}

void GRAFVCL::SetDragAnchor(DragAnchor& anchor, std::int32_t x, std::int32_t y) {
  anchor.DragAnchorX = x;
  anchor.DragAnchorY = y;
}

}  // namespace torvisk
