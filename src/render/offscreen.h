#pragma once
// An OpenGL context with no window and no X server: EGL on Mesa's
// surfaceless platform, drawing into a framebuffer object of a fixed size.
// It runs the same scene and frame code as the window.
#include "base/image.h"

#include <cstddef>
#include <memory>
#include <string>

namespace torvisk {

class OffscreenContext {
 public:
  // Null with a reason in *error when no context can be had.
  static std::unique_ptr<OffscreenContext> Create(int width, int height, std::string* error);
  // A context for drawing a picture of the given size in tiles: its
  // framebuffer is the picture's size, capped at maxTile a side and at the
  // largest framebuffer and viewport the driver takes.
  static std::unique_ptr<OffscreenContext> CreateForTiles(int pictureWidth, int pictureHeight, int maxTile,
                                                          std::string* error);
  // A context whose pixels have the window's format (8 bits of red, green
  // and blue and none of alpha, a 24-bit depth and 8-bit stencil buffer): a
  // frame drawn here has the bytes the 3D view's own frame has, which a
  // framebuffer object's RGBA does not always give (the rasteriser rounds a
  // shade here and there differently for the two formats). Null with a
  // reason when the platform has no such surface.
  static std::unique_ptr<OffscreenContext> CreateLikeWindow(int width, int height, std::string* error);
  ~OffscreenContext();
  // Raises TextError when the switch is refused (for instance while a GLX
  // context is current on this thread).
  void MakeCurrent();
  int Width() const;
  int Height() const;
  // The pixels of the framebuffer as they stand, top row first; raises like
  // MakeCurrent.
  RgbImage ReadPixels() const;
  // The lower-left width x height pixels as RGBA (from row bottom up, rows
  // counted from the bottom), top row first, into dst with rowBytes bytes
  // from one row to the next; raises like MakeCurrent.
  void ReadRgba(int width, int height, unsigned char* dst, std::size_t rowBytes, int bottom = 0) const;
  // Lighting is set once per context, under the identity model-view matrix;
  // the first picture drawn here sets it and this flag.
  bool lightingSet = false;
  struct Impl;

 private:
  explicit OffscreenContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Under a limit on the address space (ulimit -v): std::bad_alloc when too
// little of it is left for the driver to draw with. Called before each
// tile, pass or share of a picture; it costs nothing without a limit.
void ThrowIfNoRoomToDraw();

}  // namespace torvisk
