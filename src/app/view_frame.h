#pragma once
// The 3D view's frame in hand: drawn a step at a time between the window's
// events (a slice of strand pieces, a "quality" pass or part of one), and
// presented only when complete, so that no frame holds up the window for
// long. The window drives it from form_view.cpp.
#include "model/helix_state.h"
#include "render/kept_frame.h"
#include "render/scene.h"
#include "render/smooth_frame.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace torvisk {

// The numbers a rope is sampled from (w, strands, radii, pitch, length,
// density), without its points; and the whole rope with copies of its points.
void CopyRopeNumbers(const HelixState& from, HelixState& to);
void CopyRope(const HelixState& from, HelixState& to);

// A copy of the window's rope (its numbers and sampled points) with the
// meshes a full frame draws of it.
struct DrawnRope {
  std::vector<double> source;  // what it was copied from (RopeSource)
  HelixState rope;
  std::unique_ptr<SceneMeshes> meshes = std::make_unique<SceneMeshes>();
};

// The meshes of a heavy rope built on a thread of their own after Apply,
// while the view keeps showing the old rope.
struct RopeBuild {
  DrawnRope result;
  std::atomic<bool> done{false};
  std::thread worker;
};

struct ViewFrame {
  bool active = false;   // a frame is begun and not yet presented
  bool restart = true;   // the picture changed: the frame begins anew at the next step
  bool scheduled = false;
  bool waitCursor = false;
  bool quality = false;
  // What the frame in hand draws, and what the kept copy shows.
  std::vector<double> key, keptKey;
  SceneSwitches switches;
  double pixelX = 0, pixelY = 0;
  int width = 0, height = 0;
  // Smooth edges (not with "quality"): the frame drawn larger in tiles, the
  // tile in hand open while tileOpen.
  bool smooth = false;
  bool tileOpen = false;
  SmoothFrame smoothFrame;
  // The plain frame, the "quality" pass in hand when passOpen, or the
  // smooth frame's tile in hand.
  std::optional<PlainFrameSlices> slices;
  bool passOpen = false;
  double passSeconds = 0;
  // Strand pieces a slice draws, adapted so that a slice takes about
  // kSliceSeconds; kept from frame to frame.
  std::int64_t slicePieces = 512;
  // Tests fix the steps: their length, and the pieces of a slice (0: adapted).
  double stepSeconds = -1;
  std::int64_t fixedSlicePieces = 0;
  KeptFrame kept;

  // The rope full frames draw, and the one being built for the window's
  // current rope; builds for ropes replaced meanwhile run out and are
  // dropped.
  DrawnRope drawn;
  std::unique_ptr<RopeBuild> build;
  std::vector<std::unique_ptr<RopeBuild>> dropped;
  bool polling = false;

  // While the view moves (a drag, a wheel turn, a pan) a frame is first
  // drawn at once from the rope at a lower density, and drawn in full only
  // once the pointer rests.
  bool moving = false;
  bool coarseShown = false;  // the frame in hand has shown its coarse picture
  HelixState coarse;         // the rope resampled at coarseDensity
  SceneMeshes coarseMeshes;
  std::vector<double> coarseSource;  // what coarse was sampled from
  // The density drawn while moving, adapted so that a coarse frame takes
  // about kCoarseSeconds at the view's size; 0 before the first.
  std::int32_t coarseDensity = 0;
  // Tests fix it (0: adapted), and the time without gestures after which
  // the view rests (negative: the window's own).
  std::int32_t fixedCoarseDensity = 0;
  double restSeconds = -1;
};

}  // namespace torvisk
