#include "render/picture.h"

#include "model/helix.h"
#include "render/gl.h"
#include "render/offscreen.h"
#include "render/view_rotation.h"
#include "view2d/grafvcl.h"

#include <cstring>

namespace {

class FixedBox : public SizedBox {
 public:
  FixedBox(int w, int h) : w_(w), h_(h) {}
  int BoxWidth() const override { return w_; }
  int BoxHeight() const override { return h_; }

 private:
  int w_, h_;
};

// The picture turns the program-wide ViewMatrix; the caller's stays as it was.
class SavedViewMatrix {
 public:
  SavedViewMatrix() { std::memcpy(saved_, ViewMatrix, sizeof saved_); }
  ~SavedViewMatrix() { std::memcpy(ViewMatrix, saved_, sizeof saved_); }
  SavedViewMatrix(const SavedViewMatrix&) = delete;
  SavedViewMatrix& operator=(const SavedViewMatrix&) = delete;

 private:
  double saved_[16];
};

}  // namespace

RgbImage RenderPicture(OffscreenContext& ctx, const PictureRequest& req, HelixState* stateOut) {
  if (req.width != ctx.Width() || req.height != ctx.Height())
    throw TextError("RenderPicture: the picture size differs from the offscreen context's");
  HelixState local;
  HelixState& s = stateOut ? *stateOut : local;
  s = HelixState{};
  s.w = req.w;
  ComputeHelixParameters(s);
  SetSamplingInputs(s, req.ropeLength, req.gridDensity);
  SampleStrands(s);

  ctx.MakeCurrent();
  if (!ctx.lightingSet) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetupLighting();
    ctx.lightingSet = true;
  }

  SavedViewMatrix keep;
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(ViewMatrix, kIdentity, sizeof kIdentity);
  SetStartupViewMatrix();
  for (const auto& [dx, dy] : req.turns) RotateView(dx, dy);

  GRAFVCL view;
  FixedBox box(req.width, req.height);
  view.Scale(req.xmin, req.ymin, req.xmax, req.ymax);
  view.SetPaintBox(&box);
  SetViewportAndProjection(req.width, req.height, view.XMin(), view.XMax(), view.YMin(), view.YMax());

  SceneMeshes meshes;
  PaintBoxPaint(s, req.colors, req.switches, meshes, view.WorldWidth() / view.PixelWidth(),
                view.WorldHeight() / view.PixelHeight(), req.width, req.height, [] {});
  return ctx.ReadPixels();
}
