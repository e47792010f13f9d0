/*
 * Draws a frame enlarged into an offscreen square, one tile after another, and averages it down to
 * the window's size. After Begin, the caller alternates BeginTile, its own drawing and EndTile
 * until Finished, then calls Present. EndTile passes each tile's sums to average_, whose callback
 * fills frame_ row by row. open_ tells whether the window's GL state is put aside at the moment,
 * and next_ is the tile to draw, counted along the rows from the top left.
 */
#include "render/smooth_frame.h"

#include "model/picture_settings.h"
#include "render/framebuffer.h"
#include "render/gl.h"
#include "render/picture.h"

#include <algorithm>
#include <cstring>

namespace torvisk {

namespace {

// The context current now, of either window-system API. GLX is asked only
// when no EGL context is current (in a forked child the first GLX call
// resets the process's current context).
void* currentContext() {
  if (void* egl = eglGetCurrentContext()) return egl;
  return glXGetCurrentContext();
}

}  // namespace

struct SmoothFrame::Gpu {
  void* context = nullptr;  // the context it was made in
  Framebuffer frame;        // side x side, with depth and stencil

  void Free() { frame.Free(); }
  bool Make(int side) { return frame.Make(side, side, true); }
};

SmoothFrame::SmoothFrame() = default;

// GL object names belong to a context: in another one the same numbers could name other objects,
// so Free is called only in the context that made them. The body stands here because unique_ptr
// needs the complete Gpu type to destroy it.
SmoothFrame::~SmoothFrame() {
  if (gpu_ && gpu_->context && gpu_->context == currentContext()) gpu_->Free();
}

bool SmoothFrame::Begin(int width, int height, double xmin, double xmax, double ymin, double ymax) {
  AbandonTile();
  // Left empty if Begin fails below, which makes BeginTile do nothing and Finished return false.
  average_.reset();
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  rect_[0] = xmin, rect_[1] = xmax, rect_[2] = ymin, rect_[3] = ymax;
  void* context = currentContext();
  if (gpu_ && gpu_->context != context) gpu_.reset();  // made in a context that went away
  if (!gpu_) {
    gpu_ = std::make_unique<Gpu>();
    gpu_->context = context;
  }
  GLint renderbuffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  const int bigW = width_ * kFactor, bigH = height_ * kFactor;
  // One square serves for all tiles, so it must fit both GL limits. A 300 x 200 frame is 1200 x
  // 800 when enlarged; with a side of 512 that makes 3 tiles across and 2 down, the last one 176 x
  // 288.
  const int side = std::min({kDefaultTileSide, std::max(bigW, bigH), static_cast<int>(renderbuffer),
                             static_cast<int>(viewport[0]), static_cast<int>(viewport[1])});
  if (side < 1 || !gpu_->Make(side)) return false;
  tileSide_ = side;
  across_ = (bigW + side - 1) / side;
  down_ = (bigH + side - 1) / side;
  next_ = 0;
  frame_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 255);
  // Row 0 is the top one, but glDrawPixels wants the bottom row first: in a frame 3 high, row 0
  // goes to place 2. The callback keeps this, which holds since a SmoothFrame can be neither
  // copied nor moved.
  average_.emplace(width_, height_, kFactor, side, side, [this](int y, const unsigned char* rgba) {
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    std::memcpy(frame_.data() + static_cast<std::size_t>(height_ - 1 - y) * row, rgba, row);
  });
  return true;
}

void SmoothFrame::BeginTile() {
  if (open_ || !average_ || next_ >= across_ * down_) return;
  const int bigW = width_ * kFactor, bigH = height_ * kFactor;
  // With 3 tiles across, tile 4 is column 1 of tile row 1.
  tile_.left = (next_ % across_) * tileSide_;
  tile_.top = (next_ / across_) * tileSide_;
  tile_.width = std::min(tileSide_, bigW - tile_.left);
  tile_.height = std::min(tileSide_, bigH - tile_.top);
  // The window's viewport and projection, given back when the tile ends.
  glGetIntegerv(GL_VIEWPORT, savedViewport_);
  glGetDoublev(GL_PROJECTION_MATRIX, savedProjection_);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu_->frame.fbo);
  PictureRequest big;
  big.width = bigW;
  big.height = bigH;
  big.xmin = rect_[0];
  big.xmax = rect_[1];
  big.ymin = rect_[2];
  big.ymax = rect_[3];
  ProjectPictureTile(big, tile_.left, tile_.top, tile_.width, tile_.height);
  open_ = true;
}

void SmoothFrame::EndTile() {
  if (!open_) return;
  const std::size_t row = static_cast<std::size_t>(tile_.width) * 4;
  pixels_.resize(row * static_cast<std::size_t>(tile_.height));
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  // Must come before Restore, which unbinds the framebuffer that is read here. Rows are a multiple
  // of 4 bytes long, so the pack alignment of 4 adds no padding.
  glReadPixels(0, 0, tile_.width, tile_.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  glPopClientAttrib();
  Restore();
  // GL's rows run bottom up; the sums take the top row first.
  std::vector<unsigned char> swap(row);
  // Swaps rows from both ends towards the middle; with an odd height the middle row stays in
  // place.
  for (int y = 0; y < tile_.height / 2; ++y) {
    unsigned char* a = pixels_.data() + static_cast<std::size_t>(y) * row;
    unsigned char* b = pixels_.data() + static_cast<std::size_t>(tile_.height - 1 - y) * row;
    std::memcpy(swap.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, swap.data(), row);
  }
  average_->Add(SumBlocks(kFactor, tile_.left, tile_.top, tile_.width, tile_.height, pixels_.data(), row));
  ++next_;
}

// next_ does not move, so the next BeginTile takes the same tile again unless Begin starts a new
// frame.
void SmoothFrame::AbandonTile() {
  if (open_) Restore();
}

void SmoothFrame::Restore() {
  open_ = false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(savedProjection_);
  glMatrixMode(GL_MODELVIEW);
}

bool SmoothFrame::Finished() const { return average_ && !open_ && average_->Complete(); }

void SmoothFrame::Present() {
  if (!Finished()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Pixels from glDrawPixels pass through texturing, fog, blending and the fragment tests like
  // drawn geometry, so these go off to keep the averaged colours unchanged. GL_CURRENT_BIT also
  // saves the raster position set below.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
  for (GLenum cap : {GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_BLEND, GL_COLOR_LOGIC_OP,
                     GL_DITHER, GL_FOG, GL_TEXTURE_2D})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPixelZoom(1.0f, 1.0f);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Sets the raster position in window coordinates, past the matrices and clipping, so the scene's
  // projection cannot move it.
  glWindowPos2i(0, 0);
  glDrawPixels(width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, frame_.data());
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace torvisk
