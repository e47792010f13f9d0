// The 3D view: its paint, its resize and the mouse gestures over it.
//
// A frame is drawn a step at a time from the toolkit's idle callback: each
// step draws slices of strand pieces for about kStepSeconds and returns to
// the event loop, so a click or key is handled between steps. A plain frame
// is drawn into the back buffer across steps and presented once complete;
// a "quality" frame presents the running average of its passes as they
// come in and ends with the plain average of all 25, as a frame drawn at
// once gives it. Whatever changes the picture begins the frame anew.
//
// While the view moves (a drag, a wheel turn, a pan) each frame is first
// drawn at once from the rope sampled at a lower density, chosen so that
// such a frame takes about kCoarseSeconds at the view's size, and shown on
// screen only; the full frame (then the "quality" passes) is drawn once the
// pointer rests. Saved pictures finish the full frame and never see a
// coarse one.
//
// Full frames draw a copy of the rope with its own meshes. After Apply the
// meshes of a heavy rope are built on a thread of their own; the view shows
// the old picture meanwhile and draws the new rope once they are ready (a
// saved picture waits for them).
#include "app/dispatch.h"
#include "app/form.h"
#include "app/view_frame.h"
#include "base/constants.h"
#include "model/strands.h"
#include "render/focus_frame.h"
#include "render/quality_average.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace torvisk {

namespace {

using Clock = std::chrono::steady_clock;

// A step returns to the event loop after about this long (a slice may run
// over it by one slice), so that input is handled well within 150 ms.
constexpr double kStepSeconds = 0.04;
constexpr double kSliceSeconds = 0.012;
constexpr std::int64_t kMaxSlicePieces = std::int64_t{1} << 20;
constexpr std::int64_t kAllPieces = std::int64_t{1} << 40;
// A coarse frame's time, and the density the first one is drawn at.
constexpr double kCoarseSeconds = 0.05;
constexpr std::int32_t kFirstCoarseDensity = 40;
// A rope of fewer strand points times density than this has its meshes
// built where they are first drawn (a few milliseconds); a heavier one on a
// thread of its own, polled this often.
constexpr double kThreadBuildWork = 5e5;
constexpr double kBuildPollSeconds = 0.01;

double address(const void* p) { return static_cast<double>(reinterpret_cast<std::uintptr_t>(p)); }

// What a rope's meshes are made from.
std::vector<double> RopeSource(const HelixState& s) {
  std::vector<double> k{static_cast<double>(s.PointsVersion), static_cast<double>(s.GridDensity), s.R1, s.R2,
                        s.CoreDiameter};
  const int n = SampledStrandCount(s);
  for (int i = 0; i < n; ++i) {
    const SampledStrand st = StrandAt(s, i);
    k.push_back(address(st.points));
    k.push_back(static_cast<double>(st.count));
  }
  return k;
}

double RopeWork(const HelixState& s) {
  double points = 0;
  for (int i = 0; i < SampledStrandCount(s); ++i) points += StrandAt(s, i).count;
  return points * s.GridDensity;
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int buttonState(int button) {
  switch (button) {
    case FL_LEFT_MOUSE: return FL_BUTTON1;
    case FL_MIDDLE_MOUSE: return FL_BUTTON2;
    case FL_RIGHT_MOUSE: return FL_BUTTON3;
    default: return 0;
  }
}

}  // namespace

void CopyRopeNumbers(const HelixState& from, HelixState& to) {
  to.w = from.w;
  to.StrandCount = from.StrandCount;
  to.Core = from.Core;
  to.CoreDiameter = from.CoreDiameter;
  to.CoreTouches = from.CoreTouches;
  to.R1 = from.R1;
  to.R2 = from.R2;
  to.H = from.H;
  to.RopeLength = from.RopeLength;
  to.GridDensity = from.GridDensity;
}

void CopyRope(const HelixState& from, HelixState& to) {
  CopyRopeNumbers(from, to);
  const auto copy = [](const WK3D* p, std::int32_t n) {
    std::unique_ptr<WK3D[]> out;
    if (!p || n < 1) return out;
    out = std::make_unique<WK3D[]>(static_cast<std::size_t>(n));
    std::copy(p, p + n, out.get());
    return out;
  };
  to.Helix1Count = from.Helix1Count;
  to.Helix2Count = from.Helix2Count;
  to.Helix1Points = copy(from.Helix1Points.get(), from.Helix1Count);
  to.Helix2Points = copy(from.Helix2Points.get(), from.Helix2Count);
  to.MoreStrandPoints = from.MoreStrandPoints;
  to.PointsVersion = from.PointsVersion;
}


void TForm1::PaintBoxMouseDown(Fl_Widget*, int Button, int, int X, int Y) {
  GRAFVCL::SetDragAnchor(Anchor, X, Y);
  // A right press is a click for the menu until the pointer moves.
  rightClick_ = Button == FL_RIGHT_MOUSE;
  rightX_ = X;
  rightY_ = Y;
}

void TForm1::PaintBoxMouseMove(Fl_Widget* Sender, int Shift, int X, int Y) {
  const bool ctrl = (Shift & FL_CTRL) != 0;
  const bool left = (Shift & FL_BUTTON1) != 0;
  const bool right = (Shift & FL_BUTTON3) != 0;
  if (X != rightX_ || Y != rightY_) rightClick_ = false;
  bool gesture = true;
  // After a fit or a look, a turn or a zoom keeps the framed scene's centre
  // where its picture is; a pan moves it.
  const PivotPlace pivot = (ctrl && left) || left ? PivotPlaceNow() : PivotPlace{};
  try {
    if (ctrl && left)
      App.ViewWindow.DragZoom(Anchor, X, Y);
    else if (left)
      RotateView(X - App.LastMouseX, Y - App.LastMouseY);
    else if (right)
      App.ViewWindow.DragPan(Anchor, X, Y);
    else
      gesture = false;
    KeepPivotAt(pivot);
  } catch (const TextError&) {
    // At the limits of the view window a zoom or pan stops, as the wheel
    // does: the rectangle keeps its last valid size, nothing is drawn.
    if (!(ctrl && left) && !right) throw;
    return;
  }
  App.LastMouseX = X;
  App.LastMouseY = Y;
  if (gesture) {
    StartMoving();
    PanelResize(Sender);
  }
}

void TForm1::PaintBoxMouseUp(Fl_Widget* Sender, int Button, int Shift, int X, int Y) {
  // The toolkit merges queued pointer moves and hands the release over
  // before the merged move, with the released button already gone from the
  // state: the pointer's last stretch is applied here as the move it was,
  // so that the drag ends where the pointer was let go.
  if (Button == FL_RIGHT_MOUSE && rightClick_ && X == rightX_ && Y == rightY_) {
    rightClick_ = false;
    StopMoving();
    return PaintBoxContextMenu(Sender);
  }
  if (X != App.LastMouseX || Y != App.LastMouseY) PaintBoxMouseMove(Sender, Shift | buttonState(Button), X, Y);
  // The pointer let go rests: the full frame follows.
  StopMoving();
}

bool TForm1::ViewMoving() const { return viewFrame_->moving; }

std::int32_t TForm1::CoarseDensity() const {
  const ViewFrame& f = *viewFrame_;
  return f.fixedCoarseDensity > 0 ? f.fixedCoarseDensity : f.coarseDensity;
}

void TForm1::SetCoarseDensity(std::int32_t density) { viewFrame_->fixedCoarseDensity = std::max(density, 0); }

void TForm1::SetRestSeconds(double seconds) {
  viewFrame_->restSeconds = seconds;
  if (viewFrame_->moving) StartMoving();  // the time counts from now
}

void TForm1::StartMoving() {
  ViewFrame& f = *viewFrame_;
  f.moving = true;
  Fl::remove_timeout(RestCallback, this);
  Fl::add_timeout(f.restSeconds >= 0 ? f.restSeconds : kRestSeconds, RestCallback, this);
}

void TForm1::StopMoving() {
  Fl::remove_timeout(RestCallback, this);
  ViewFrame& f = *viewFrame_;
  if (!f.moving) return;
  f.moving = false;
  // The frame in hand waited with its coarse picture shown.
  if (f.active) ScheduleFrameStep();
}

void TForm1::RestCallback(void* data) {
  TForm1* form = static_cast<TForm1*>(data);
  Dispatch(*form, [&] { form->StopMoving(); });
}

const HelixState& TForm1::CoarseRope(std::int32_t density) {
  ViewFrame& f = *viewFrame_;
  std::vector<double> source{static_cast<double>(App.PointsVersion), address(App.Helix1Points.get()),
                             address(App.Helix2Points.get()), static_cast<double>(App.StrandCount), App.w, App.R1,
                             App.R2, App.H, App.RopeLength, static_cast<double>(density)};
  if (source != f.coarseSource) {
    HelixState& c = f.coarse;
    CopyRopeNumbers(App, c);
    c.GridDensity = density;
    SampleRope(c);
    f.coarseSource = std::move(source);
  }
  return f.coarse;
}

bool TForm1::MeshesBuilding() const { return viewFrame_->build != nullptr; }

bool TForm1::RopeReady(bool wait) {
  ViewFrame& f = *viewFrame_;
  // Builds for ropes replaced meanwhile, once they have run out.
  std::erase_if(f.dropped, [](std::unique_ptr<RopeBuild>& b) {
    if (!b->done.load(std::memory_order_acquire)) return false;
    b->worker.join();
    return true;
  });
  std::vector<double> source = RopeSource(App);
  if (f.drawn.source == source) return true;
  if (f.build && f.build->result.source != source) f.dropped.push_back(std::move(f.build));
  // The rope in hand changes: whatever frame draws the old one is dropped.
  const auto take = [&](DrawnRope&& rope) {
    f.slices.reset();
    AbandonPass();
    f.restart = true;
    f.drawn = std::move(rope);
  };
  if (!f.build) {
    auto b = std::make_unique<RopeBuild>();
    b->result.source = std::move(source);
    CopyRope(App, b->result.rope);
    // The old meshes go now: nothing draws them again, the picture on
    // screen stays.
    take(DrawnRope{});
    if (RopeWork(App) < kThreadBuildWork) {
      take(std::move(b->result));
      return true;
    }
    RopeBuild* job = b.get();
    try {
      b->worker = std::thread([job] {
        try {
          BuildFrameMeshes(job->result.rope, SceneSwitches{}, *job->result.meshes);
        } catch (...) {
          // What could not be built is built where it is drawn, and fails there.
        }
        job->done.store(true, std::memory_order_release);
      });
    } catch (const std::system_error&) {
      take(std::move(b->result));  // no thread to be had: built where drawn
      return true;
    }
    f.build = std::move(b);
  }
  if (!wait && !f.build->done.load(std::memory_order_acquire)) {
    if (!f.polling) {
      Fl::add_timeout(kBuildPollSeconds, BuildPollCallback, this);
      f.polling = true;
    }
    return false;
  }
  f.build->worker.join();
  take(std::move(f.build->result));
  f.build.reset();
  return true;
}

void TForm1::BuildPollCallback(void* data) {
  TForm1* form = static_cast<TForm1*>(data);
  ViewFrame& f = *form->viewFrame_;
  f.polling = false;
  if (f.build && !f.build->done.load(std::memory_order_acquire)) {
    Fl::add_timeout(kBuildPollSeconds, BuildPollCallback, form);
    f.polling = true;
    return;
  }
  if (f.active) form->ScheduleFrameStep();
}

void TForm1::EndRopeBuilds() {
  ViewFrame& f = *viewFrame_;
  Fl::remove_timeout(BuildPollCallback, this);
  f.polling = false;
  if (f.build) f.dropped.push_back(std::move(f.build));
  for (auto& b : f.dropped) b->worker.join();
  f.dropped.clear();
}

void TForm1::DrawCoarseFrame() {
  ViewFrame& f = *viewFrame_;
  std::int32_t g = f.fixedCoarseDensity > 0 ? f.fixedCoarseDensity
                                            : (f.coarseDensity > 0 ? f.coarseDensity : kFirstCoarseDensity);
  g = std::clamp(g, kMinGridDensity, std::max(App.GridDensity, kMinGridDensity));
  // A rope light enough is drawn as it is.
  const bool full = g >= App.GridDensity && RopeReady(true);
  const HelixState& s = full ? f.drawn.rope : CoarseRope(g);
  SceneMeshes& meshes = full ? *f.drawn.meshes : f.coarseMeshes;
  SceneSwitches sw = f.switches;
  sw.quality = false;
  // The meshes of a new density are built first: the frame's time is its drawing.
  BuildFrameMeshes(s, sw, meshes);
  const Clock::time_point start = Clock::now();
  PlainFrameSlices slices(s, App.SceneColors, sw, meshes, ViewMatrix, f.width, f.height);
  slices.DrawSlice(kAllPieces);
  FinishDrawing();
  if (BeforeCoarsePresent) BeforeCoarsePresent();
  PresentToScreen();
  ++CoarseFramesPresented;
  const double took = std::max(secondsSince(start), 1e-4);
  if (f.fixedCoarseDensity > 0) return;
  // The time grows about as the density squared (the pieces round a tube
  // and along it); a frame well off the mark moves the density, one near
  // it keeps the meshes.
  const double next = g * std::sqrt(0.8 * kCoarseSeconds / took);
  if (took > 1.2 * kCoarseSeconds)
    f.coarseDensity = std::max(kMinGridDensity, static_cast<std::int32_t>(next));
  else if (took < 0.5 * kCoarseSeconds && !full)
    f.coarseDensity = std::min({kMaxGridDensity, static_cast<std::int32_t>(next), 3 * g});
  else
    f.coarseDensity = g;
}

std::vector<double> TForm1::PictureKey() const {
  std::vector<double> key(ViewMatrix, ViewMatrix + 16);
  const GRAFVCL& vw = App.ViewWindow;
  const SceneSwitches sw = Switches();
  key.insert(key.end(), {vw.XMin(), vw.XMax(), vw.YMin(), vw.YMax(), static_cast<double>(Panel->w()),
                         static_cast<double>(Panel->h()), static_cast<double>(App.PointsVersion),
                         static_cast<double>(App.Helix1Count), static_cast<double>(App.Helix2Count),
                         static_cast<double>(App.GridDensity), App.R1, App.R2, address(App.Helix1Points.get()),
                         address(App.Helix2Points.get()), double(sw.viewGrid), double(sw.quality),
                         double(sw.hideHelix2), double(sw.hideTip), double(sw.hideLine),
                         double(sw.hideBox), double(sw.hideHandles), double(smoothEdges_)});
  for (const auto& slot : App.SceneColors.slot) key.insert(key.end(), slot, slot + 4);
  return key;
}

void TForm1::PaintBoxMouseWheel(Fl_Widget* Sender, int Dy, int X, int Y) {
  if (Dy == 0) return;
  const GRAFVCL& vw = App.ViewWindow;
  // The world point under the pointer stays where it is.
  const double cx = vw.XMin() + (X + 0.5) / vw.PixelWidth() * vw.WorldWidth();
  const double cy = vw.YMax() - (Y + 0.5) / vw.PixelHeight() * vw.WorldHeight();
  ZoomViewAbout(Sender, cx, cy, Dy);
}

void TForm1::ZoomViewAbout(Fl_Widget* Sender, double cx, double cy, int notches) {
  if (notches == 0) return;
  GRAFVCL& vw = App.ViewWindow;
  // The Ctrl+drag factor of a notch's movement, raised to the notch count,
  // on both axes alike so that the picture keeps its shape.
  const double b = 1.0 + 5.0 * kWheelNotchPixels / vw.PixelWidth();
  const double f = std::pow(notches > 0 ? b : 1.0 / b, std::abs(notches));
  try {
    vw.Scale(cx + f * (vw.XMin() - cx), cy + f * (vw.YMin() - cy), cx + f * (vw.XMax() - cx),
             cy + f * (vw.YMax() - cy));
  } catch (const TextError&) {
    return;  // at the limits of the view window the wheel stops; nothing changes
  }
  StartMoving();
  PanelResize(Sender);
}

void TForm1::PaintBoxPaint(Fl_Widget* Sender) {
  (void)Sender;
  // Every repaint draws the whole frame anew; the one in hand, if any, is dropped.
  ++FrameCount;
  ViewFrame& f = *viewFrame_;
  f.active = true;
  f.restart = true;
  ScheduleFrameStep();
}

void TForm1::PaintBoxExposed() {
  ViewFrame& f = *viewFrame_;
  // The frame in hand covers the exposed part when it is presented; one
  // waiting for the view to rest shows its coarse picture again.
  if (f.active) {
    if (f.moving && f.coarseShown) {
      f.coarseShown = false;
      ScheduleFrameStep();
    }
    return;
  }
  if (App.GlContext.Initialized == 1 && !f.keptKey.empty() && f.keptKey == PictureKey() &&
      f.kept.Show(Panel->w(), Panel->h())) {
    PresentToScreen();
    return;
  }
  PaintBoxPaint(PaintBox);
}

bool TForm1::FrameRefining() const { return viewFrame_->active; }

void TForm1::SetFrameSteps(double stepSeconds, std::int64_t slicePieces) {
  viewFrame_->stepSeconds = stepSeconds;
  viewFrame_->fixedSlicePieces = slicePieces;
}

void TForm1::ScheduleFrameStep() {
  ViewFrame& f = *viewFrame_;
  if (f.scheduled) return;
  Fl::add_idle(FrameStepCallback, this);
  f.scheduled = true;
}

void TForm1::EndFrameSteps() {
  ViewFrame& f = *viewFrame_;
  if (f.scheduled) Fl::remove_idle(FrameStepCallback, this);
  f.scheduled = false;
  f.active = false;
  f.slices.reset();
  AbandonPass();
  if (f.waitCursor && !destroyed_) Panel->cursor(FL_CURSOR_DEFAULT);
  f.waitCursor = false;
}

void TForm1::FrameStepCallback(void* data) {
  TForm1* form = static_cast<TForm1*>(data);
  bool ok = false;
  Dispatch(*form, [&] {
    const double budget = form->viewFrame_->stepSeconds;
    form->StepFrame(budget >= 0 ? budget : kStepSeconds);
    ok = true;
  });
  // A frame that raised is given up, not drawn again and again.
  if (!ok) form->EndFrameSteps();
}

void TForm1::FinishFrame() {
  bool ok = false;
  struct GiveUp {
    TForm1& form;
    bool& ok;
    ~GiveUp() {
      if (!ok) form.EndFrameSteps();
    }
  } giveUp{*this, ok};
  while (viewFrame_->active) StepFrame(-1);
  ok = true;
}

void TForm1::AbandonPass() {
  ViewFrame& f = *viewFrame_;
  // A pass left open has its own framebuffer bound: a frame begun after it,
  // or anything else drawn, must reach the window's again.
  if (f.passOpen && App.GlContext.Initialized == 1) meshes_.Quality().AbandonPass();
  f.passOpen = false;
  // A smooth frame's tile in hand has its framebuffer and projection: the
  // window's own come back, as the view is now.
  if (f.tileOpen && App.GlContext.Initialized == 1) {
    f.smoothFrame.AbandonTile();
    const GRAFVCL& vw = App.ViewWindow;
    SetViewportAndProjection(Panel->w(), Panel->h(), vw.XMin(), vw.XMax(), vw.YMin(), vw.YMax());
  }
  f.tileOpen = false;
}

void TForm1::BeginFrameInHand() {
  ViewFrame& f = *viewFrame_;
  const GRAFVCL& vw = App.ViewWindow;
  f.restart = false;
  f.coarseShown = false;
  f.key = PictureKey();
  f.switches = Switches();
  f.quality = f.switches.quality;
  f.pixelX = vw.WorldWidth() / vw.PixelWidth();
  f.pixelY = vw.WorldHeight() / vw.PixelHeight();
  f.width = Panel->w();
  f.height = Panel->h();
  f.slices.reset();
  AbandonPass();
  f.smooth = false;
  if (f.quality) {
    meshes_.Quality().Begin(f.width, f.height);
  } else if (smoothEdges_ && f.smoothFrame.Begin(f.width, f.height, vw.XMin(), vw.XMax(), vw.YMin(), vw.YMax())) {
    f.smooth = true;
  } else {
    f.slices.emplace(f.drawn.rope, App.SceneColors, f.switches, *f.drawn.meshes, ViewMatrix, f.width, f.height);
  }
}

bool TForm1::DrawSlices(std::chrono::steady_clock::time_point deadline, bool untilDone) {
  ViewFrame& f = *viewFrame_;
  for (;;) {
    if (untilDone) return f.slices->DrawSlice(kAllPieces);
    const Clock::time_point start = Clock::now();
    const bool done = f.slices->DrawSlice(f.fixedSlicePieces > 0 ? f.fixedSlicePieces : f.slicePieces);
    const double took = secondsSince(start);
    if (took < kSliceSeconds / 2 && f.slicePieces < kMaxSlicePieces)
      f.slicePieces *= 2;
    else if (took > kSliceSeconds && f.slicePieces > 1)
      f.slicePieces = std::max<std::int64_t>(1, f.slicePieces / 2);
    if (done) return true;
    // Input waiting ends the step at once: it is handled before the next slice.
    // The drawing is not waited for: the rasteriser's own threads go on
    // with it while the event loop runs (the front end, which the slices'
    // times measure, is what a heavy frame waits on), and the swap waits
    // for what is left. Waiting after every slice made a stepped frame take
    // 1.4 to 1.6 times as long as one drawn at once.
    if (Clock::now() >= deadline || Fl::ready()) return false;
  }
}

void TForm1::StepFrame(double budgetSeconds) {
  ViewFrame& f = *viewFrame_;
  if (!f.active) return;
  if (destroyed_ || App.GlContext.Initialized != 1) return EndFrameSteps();
  const bool untilDone = budgetSeconds < 0;
  const Clock::time_point start = Clock::now();
  const auto deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budgetSeconds));
  // Anything that changed the picture without asking for a repaint still
  // begins it anew: a frame never mixes two states.
  // The full frame needs the meshes of the rope as it is now: until a build
  // off the event loop has them, the view keeps its picture.
  if (!(f.moving && !untilDone) && !RopeReady(untilDone)) {
    if (f.scheduled) Fl::remove_idle(FrameStepCallback, this);
    f.scheduled = false;
    return;
  }
  if (f.restart || f.key != PictureKey()) BeginFrameInHand();
  // While the view moves, the coarse picture, and the full frame waits for
  // the rest; a frame asked to end now is drawn in full.
  if (f.moving && !untilDone) {
    if (!f.coarseShown) {
      DrawCoarseFrame();
      f.coarseShown = true;
    }
    if (f.scheduled) Fl::remove_idle(FrameStepCallback, this);
    f.scheduled = false;
    return;
  }

  if (f.smooth) return StepSmoothFrame(deadline, untilDone);
  if (!f.quality) {
    if (!DrawSlices(deadline, untilDone)) return ShowRefining();
    return PresentFrame();
  }
  QualityAccumulator& q = meshes_.Quality();
  for (;;) {
    if (!f.passOpen) {
      int i = 0, j = 0;
      q.BeginPass(&i, &j);
      float x = 0, y = 0;
      QualityPassShift(i, j, f.pixelX, f.pixelY, &x, &y);
      f.slices.emplace(f.drawn.rope, App.SceneColors, f.switches, *f.drawn.meshes, ViewMatrix, f.width, f.height, x,
                       y);
      f.passOpen = true;
    }
    const Clock::time_point passStart = Clock::now();
    if (!DrawSlices(deadline, untilDone)) return ShowRefining();
    q.EndPass();
    f.passOpen = false;
    f.slices.reset();
    if (q.Finished()) {
      q.Present();
      return PresentFrame();
    }
    if (untilDone) continue;
    f.passSeconds = secondsSince(passStart);
    // Another pass would not end within the step: the running average is
    // shown now, between passes, where the back buffer is free.
    if (Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f.passSeconds)) >
        deadline) {
      q.Present();
      PresentToScreen();
      return ShowRefining();
    }
  }
}

void TForm1::StepSmoothFrame(std::chrono::steady_clock::time_point deadline, bool untilDone) {
  ViewFrame& f = *viewFrame_;
  SmoothFrame& smooth = f.smoothFrame;
  for (;;) {
    if (!f.tileOpen) {
      smooth.BeginTile();
      f.slices.emplace(f.drawn.rope, App.SceneColors, f.switches, *f.drawn.meshes, ViewMatrix, smooth.TileWidth(),
                       smooth.TileHeight());
      f.tileOpen = true;
    }
    if (!DrawSlices(deadline, untilDone)) return ShowRefining();
    smooth.EndTile();
    f.tileOpen = false;
    f.slices.reset();
    if (smooth.Finished()) {
      smooth.Present();
      return PresentFrame();
    }
    // Input waiting, or the step's time gone, ends the step between tiles.
    if (!untilDone && (Clock::now() >= deadline || Fl::ready())) return ShowRefining();
  }
}

void TForm1::ShowRefining() {
  ViewFrame& f = *viewFrame_;
  if (!f.waitCursor) {
    Panel->cursor(FL_CURSOR_WAIT);
    f.waitCursor = true;
  }
}

void TForm1::PresentToScreen() {
  // The keyboard's mark goes on the screen only, over what was read or kept.
  if (viewFocused_) DrawFocusFrame(Panel->w(), Panel->h());
  App.GlContext.SwapBuffers();
}

void TForm1::ViewFocusChanged(bool focused) {
  // The toolkit tells the view before it records the focus as moved.
  viewFocused_ = focused;
  ViewFrame& f = *viewFrame_;
  // A frame in hand shows the mark when it is presented; otherwise the
  // picture kept is shown again with or without it. A picture that could
  // not be kept keeps its mark as it is until the next frame: the focus
  // alone never costs a frame.
  if (f.active || App.GlContext.Initialized != 1) return;
  if (!f.keptKey.empty() && f.keptKey == PictureKey() && f.kept.Show(Panel->w(), Panel->h())) PresentToScreen();
}

void TForm1::PresentFrame() {
  ViewFrame& f = *viewFrame_;
  if (BeforePresent) BeforePresent();
  if (f.kept.Keep(f.width, f.height))
    f.keptKey = f.key;
  else
    f.keptKey.clear();
  PresentToScreen();
  ++FramesPresented;
  EndFrameSteps();
}

void TForm1::PanelResize(Fl_Widget* Sender) {
  const std::string status = "X= " + std::to_string(Panel->w()) + "   Y=" + std::to_string(Panel->h());
  StatusBar1->copy_label(status.c_str());
  App.ViewWindow.AdjustToPaintBox();
  KeepViewProportions();
  if (App.GlContext.Initialized == 1) {
    const GRAFVCL& vw = App.ViewWindow;
    SetViewportAndProjection(Panel->w(), Panel->h(), vw.XMin(), vw.XMax(), vw.YMin(), vw.YMax());
  }
  if (Sender != Panel) PaintBoxPaint(Sender);
}

}  // namespace torvisk
