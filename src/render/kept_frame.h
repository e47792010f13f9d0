#pragma once
// A copy of the last finished frame of a window, kept on the GPU, so that a
// window uncovered or exposed again shows it without drawing it anew.
#include <memory>

namespace torvisk {

class KeptFrame {
 public:
  KeptFrame();
  // Frees its GL objects if the context they were made in is current.
  ~KeptFrame();
  KeptFrame(const KeptFrame&) = delete;
  KeptFrame& operator=(const KeptFrame&) = delete;

  // Copies the lower-left width x height pixels of the window's back buffer
  // (framebuffer 0). False when the context cannot keep one.
  bool Keep(int width, int height);
  // Copies the kept frame into the window's back buffer; false (and nothing
  // drawn) when none of this size is kept.
  bool Show(int width, int height);

  struct Gpu;

 private:
  std::unique_ptr<Gpu> gpu_;
  bool kept_ = false;
  int width_ = 0, height_ = 0;
};

}  // namespace torvisk
