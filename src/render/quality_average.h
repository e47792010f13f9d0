#pragma once
// The "quality" average of the 25 shifted passes of a frame. Where the
// context has float framebuffers, the passes are drawn into a framebuffer of
// the target's format and added up on the GPU in a 32-bit float buffer
// (exact for 25 passes of 8-bit colour); otherwise each pass is read back
// and summed in 16 bits here. Either way the result is the rounded plain
// average, the same byte for byte.
//
// The passes can be drawn a few at a time (the window may handle events in
// between) and the running average presented at any point.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace torvisk {

enum class QualityAveraging {
  Automatic,    // the float buffer where the context allows it
  ReadBackSum,  // always the read-back sum
};
// Process-wide choice for the frames begun after the call (tests and
// benchmarks force the read-back path with it).
void SetQualityAveraging(QualityAveraging how);

class QualityAccumulator {
 public:
  static constexpr int kGrid = 5;
  static constexpr int kPasses = kGrid * kGrid;

  QualityAccumulator();
  // Frees its GL objects if the context they were made in is current; a
  // context that went away took them with it.
  ~QualityAccumulator();
  QualityAccumulator(const QualityAccumulator&) = delete;
  QualityAccumulator& operator=(const QualityAccumulator&) = delete;

  // Starts a frame for the framebuffer bound for drawing now (its lower-left
  // width x height pixels), dropping any passes of an unfinished one.
  void Begin(int width, int height);
  // Draws up to k further passes; drawPass(i, j) draws pass (i, j) of the
  // 5 x 5 grid into the framebuffer bound when it is called, clearing it
  // first. Passes run i outer, j inner. Returns the passes now done.
  int DrawPasses(int k, const std::function<void(int i, int j)>& drawPass);
  // The same one pass at a time, for a pass drawn in several pieces with
  // events handled in between: BeginPass binds the framebuffer pass (i, j)
  // goes into and gives its place in the grid; the caller clears it and
  // draws the pass into it, drawing nothing else in the context, then calls
  // EndPass, which leaves the target bound. Returns the passes now done.
  void BeginPass(int* i, int* j);
  int EndPass();
  // Gives up a pass begun and not ended (the frame it belonged to is
  // dropped): the target is bound for drawing again, so that whatever is
  // drawn next reaches it. Nothing when no pass is open.
  void AbandonPass();
  int PassesDone() const { return done_ + pending_; }
  bool Finished() const { return PassesDone() == kPasses; }
  // Writes the rounded average of the passes done so far into the target's
  // colour buffer (nothing before the first pass). When Finished(), it is
  // the exact average of the 25. Not between BeginPass and EndPass.
  void Present();
  // Whether this frame adds up on the GPU (false: the read-back sum).
  bool UsesFloatBuffer() const { return useFloat_; }

  struct Gpu;

 private:
  // Adds the passes drawn since the last sum to the float sum.
  void AddPending();

  int width_ = 0, height_ = 0, done_ = 0;
  int pending_ = 0;        // float path: passes drawn into the pass textures, not yet in the sum
  bool passOpen_ = false;  // between BeginPass and EndPass
  bool useFloat_ = false;
  int target_ = 0;  // the framebuffer drawn into when Begin was called
  std::unique_ptr<Gpu> gpu_;
  std::vector<std::uint16_t> sum_;
  std::vector<unsigned char> pixels_;
};

}  // namespace torvisk
