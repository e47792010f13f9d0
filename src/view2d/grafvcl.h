#pragma once
// GRAFVCL: maps a rectangle of world coordinates onto a paint box. World y
// grows upwards, pixel y downwards. Every change of the rectangle goes
// through Scale, which refuses an empty or inverted rectangle, so
// XMin < XMax and YMin < YMax always hold.
#include <cstdint>

namespace torvisk {

// Anything with a size in pixels: the paint box the window maps onto.
class SizedBox {
 public:
  virtual int BoxWidth() const = 0;
  virtual int BoxHeight() const = 0;

 protected:
  ~SizedBox() = default;
};

// Where the pointer was pressed, moved on by each zoom or pan step: pixel
// coordinates in the paint box. The window holds the one it drags with.
struct DragAnchor {
  std::int32_t DragAnchorX = 0;
  std::int32_t DragAnchorY = 0;
};

class GRAFVCL {
 public:
  GRAFVCL();

  // Raises TextError "GRAFVCL::Scale( 4x double): Zly przedzial skalowania"
  // and changes nothing when x1 >= x2 or y1 >= y2. Lower-left corner first.
  void Scale(double x1, double y1, double x2, double y2);
  void SetPaintBox(const SizedBox* box);
  // Takes the box's size (0 counts as 1); the world rectangle stays.
  void AdjustToPaintBox();
  void UpdateFactors();
  // Percentages of the rectangle; (50, 50) is its centre.
  void SetZoomCenter(std::int32_t px, std::int32_t py);
  void ZoomBy(double fx, double fy);
  // Zoom and pan by the movement from anchor to (x, y), then move anchor there.
  void DragZoom(DragAnchor& anchor, std::int32_t x, std::int32_t y);
  void DragPan(DragAnchor& anchor, std::int32_t x, std::int32_t y);
  static void SetDragAnchor(DragAnchor& anchor, std::int32_t x, std::int32_t y);

  double XMin() const { return XMin_; }
  double XMax() const { return XMax_; }
  double YMin() const { return YMin_; }
  double YMax() const { return YMax_; }
  std::int32_t PixelWidth() const { return PixelWidth_; }
  std::int32_t PixelHeight() const { return PixelHeight_; }
  double WorldWidth() const { return XMax_ - XMin_; }
  double WorldHeight() const { return YMax_ - YMin_; }
  double ScaleX() const { return ScaleX_; }
  double ScaleY() const { return ScaleY_; }
  double ZoomCenterX() const { return ZoomCenterX_; }
  double ZoomCenterY() const { return ZoomCenterY_; }

 private:
  double ScaleX_ = 0;
  double ScaleY_ = 0;
  const SizedBox* TargetBox_ = nullptr;
  std::int32_t PixelWidth_ = 100;
  std::int32_t PixelHeight_ = 100;
  double XMin_ = 0, XMax_ = 0, YMin_ = 0, YMax_ = 0;
  double ZoomCenterX_ = 0, ZoomCenterY_ = 0;
};

}  // namespace torvisk
