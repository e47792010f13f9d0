#pragma once
// The 3D scene of the rope and the frame driver. The meshes of the tubes are
// built once per change of the points (HelixState::PointsVersion, grid
// density, radii, the strands' arrays and their number) and reused by every
// repaint and "quality" pass.
#include "model/helix_state.h"
#include "model/picture_settings.h"
#include "render/mesh_pieces.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace torvisk {

class QualityAccumulator;

class SceneMeshes {
 public:
  SceneMeshes();
  ~SceneMeshes();
  SceneMeshes(const SceneMeshes&) = delete;
  SceneMeshes& operator=(const SceneMeshes&) = delete;
  void Invalidate();
  // The "quality" average PaintBoxPaint uses, for a frame drawn in steps.
  QualityAccumulator& Quality();
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// Clears to white and draws every element under the switches: one tube, line
// and pair of handles per sampled strand, strand k in the "helix 1" colour for
// even k and "helix 2" for odd k; "helix 2" hides the strands of even k (for
// two strands the one of Helix1Points). The box and the cylinder sit on the
// middles of the strands' starts and ends, the arrow follows strand 0. Needs a
// current context with the lighting set and the model-view matrix loaded.
void ScenaOpenGL(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes);
// The same, drawing of the long strand meshes only the pieces that reach the
// visible window rectangle (everything when visible is null); the pixels in
// it come out the same.
void ScenaOpenGL(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes,
                 const WindowRect* visible);

// A plain frame (no "quality") drawn a slice of strand pieces at a time,
// so that a window can handle its events between slices: the first slice
// clears, the last draws the props; then the back buffer holds what
// PaintBoxPaint draws and can be presented. Nothing may be drawn in the
// context between slices, and the inputs must stay as they are: when any of
// them changes, start a new one.
//
// A shift (shiftX, shiftY) makes it one pass of a "quality" frame: the
// model moved along its own axes as PaintBoxPaint moves it for that pass.
class PlainFrameSlices {
 public:
  PlainFrameSlices(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes,
                   int viewportWidth, int viewportHeight);
  PlainFrameSlices(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes,
                   int viewportWidth, int viewportHeight, float shiftX, float shiftY);
  // Draws up to pieces (at least 1) further strand pieces; true once the
  // frame is complete.
  bool DrawSlice(std::int64_t pieces);
  bool Finished() const { return finished_; }

 private:
  const HelixState& s_;
  const SceneColorTable& colors_;
  const SceneSwitches sw_;
  SceneMeshes& meshes_;
  WindowRect visible_;
  std::int64_t next_ = 0;
  bool finished_ = false;
  bool shifted_ = false;
  float shiftX_ = 0, shiftY_ = 0;
};

// A frame drawn in parts by several processes, each with its own context:
// the meshes built before the processes start, so that they share them.
// Builds, without any GL, every mesh and piece list a frame of s under sw
// draws.
void BuildFrameMeshes(const HelixState& s, const SceneSwitches& sw, SceneMeshes& meshes);
// For each strand piece of the frame in drawing order, whether it reaches
// the visible rectangle under viewMatrix (and the current projection and
// viewport): the work a range of pieces costs.
std::vector<unsigned char> FramePieceVisibility(const HelixState& s, const SceneSwitches& sw, SceneMeshes& meshes,
                                                const double* viewMatrix, const WindowRect& visible);
// The strand pieces [from, to) of one frame (the props with the range that
// ends the frame) under viewMatrix, moved by the shift of a "quality" pass
// when shifted, into a framebuffer the caller has cleared. The state the
// pieces before from would leave (current normal, line width) is set first;
// with afterFrame, that of a whole frame drawn before this one as well, as
// in every "quality" pass but the first. Composited by depth, the ranges of
// a frame give the frame drawn at once; returns the frame's piece count.
std::int64_t DrawFramePieces(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw,
                             SceneMeshes& meshes, const double* viewMatrix, bool shifted, float shiftX, float shiftY,
                             const WindowRect& visible, std::int64_t from, std::int64_t to, bool afterFrame);

// The shift of pass (i, j) of a "quality" frame, for a pixel of pixelX by
// pixelY world units.
void QualityPassShift(int i, int j, double pixelX, double pixelY, float* shiftX, float* shiftY);

// One frame: polygon mode, ViewMatrix, one pass or the 25 shifted "quality"
// passes averaged exactly (not through the platform's accumulation buffer),
// then present() once. pixelX and pixelY are the world size of one pixel
// (WorldWidth / PixelWidth, WorldHeight / PixelHeight); viewportWidth and
// viewportHeight the size of the drawable in pixels.
void PaintBoxPaint(const HelixState& s, const SceneColorTable& colors, const SceneSwitches& sw, SceneMeshes& meshes,
                   double pixelX, double pixelY, int viewportWidth, int viewportHeight,
                   const std::function<void()>& present);

// Returns once everything drawn so far is done, so that the time of a slice
// of a frame is spent while it is drawn, not at the swap.
void FinishDrawing();

// Viewport and orthographic projection (near 100, far -100) for the world
// rectangle, leaving the model-view matrix selected.
void SetViewportAndProjection(int width, int height, double xmin, double xmax, double ymin, double ymax);

}  // namespace torvisk
