#pragma once
// An OpenGL context with no window and no X server: EGL on Mesa's
// surfaceless platform, drawing into a framebuffer object of a fixed size.
// It runs the same scene and frame code as the window.
#include "render/image_file.h"

#include <memory>
#include <string>

class OffscreenContext {
 public:
  // Null with a reason in *error when no context can be had.
  static std::unique_ptr<OffscreenContext> Create(int width, int height, std::string* error);
  ~OffscreenContext();
  // Raises TextError when the switch is refused (for instance while a GLX
  // context is current on this thread).
  void MakeCurrent();
  int Width() const;
  int Height() const;
  // The pixels of the framebuffer as they stand, top row first; raises like
  // MakeCurrent.
  RgbImage ReadPixels() const;
  // Lighting is set once per context, under the identity model-view matrix;
  // the first picture drawn here sets it and this flag.
  bool lightingSet = false;
  struct Impl;

 private:
  explicit OffscreenContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
