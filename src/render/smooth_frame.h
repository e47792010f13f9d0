#pragma once
// A frame with smooth edges for a window: the scene drawn kFactor times
// larger in each direction, tile by tile into a framebuffer of the window's
// own context, each tile read back and summed over the frame's pixels it
// reaches, and the average then drawn into the window's back buffer
// (render/screen_average.h). The tiles can be drawn in pieces, with the
// window's events handled in between, as a plain frame is.
#include "render/screen_average.h"

#include <memory>
#include <optional>
#include <vector>

namespace torvisk {

class SmoothFrame {
 public:
  // The window's factor: 4 x 4 pixels to one.
  static constexpr int kFactor = 4;

  SmoothFrame();
  // Frees its GL objects if the context they were made in is current.
  ~SmoothFrame();
  SmoothFrame(const SmoothFrame&) = delete;
  SmoothFrame& operator=(const SmoothFrame&) = delete;

  // Starts a frame of width x height pixels showing the world rectangle,
  // dropping any unfinished one. False when the context has no framebuffer
  // objects (nothing is then drawn smooth).
  bool Begin(int width, int height, double xmin, double xmax, double ymin, double ymax);
  // Binds the framebuffer of the next tile and projects it; the caller
  // draws the whole scene into it (a PlainFrameSlices of TileWidth() x
  // TileHeight(), which clears it first), drawing nothing else in the
  // context, then calls EndTile, which reads it back and gives the window
  // back its framebuffer, viewport and projection as BeginTile found them.
  void BeginTile();
  int TileWidth() const { return tile_.width; }
  int TileHeight() const { return tile_.height; }
  void EndTile();
  // Gives up a tile begun and not ended: the window's framebuffer bound, and
  // its viewport and projection as they were when the tile began; nothing
  // when none is open.
  void AbandonTile();
  bool Finished() const;
  // Draws the averaged frame into the window's back buffer.
  void Present();

  struct Gpu;

 private:
  struct Tile {
    int left = 0, top = 0, width = 0, height = 0;
  };
  void Restore();

  int width_ = 0, height_ = 0;
  double rect_[4] = {};  // xmin, xmax, ymin, ymax
  int tileSide_ = 0, across_ = 0, down_ = 0, next_ = 0;
  int savedViewport_[4] = {};
  double savedProjection_[16] = {};
  bool open_ = false;
  Tile tile_;
  std::unique_ptr<Gpu> gpu_;
  std::optional<ScreenAverage> average_;
  std::vector<unsigned char> pixels_, frame_;  // a tile read back; the frame, bottom row first
};

}  // namespace torvisk
