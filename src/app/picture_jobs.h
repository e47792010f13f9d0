#pragma once
// Pictures of the 3D view drawn and written on a thread of their own, in an
// offscreen context of that thread, while the window goes on answering: one
// picture saved from the Graphics page or the view's menu, or a series of
// the Pictures page. What the pictures are made of is taken when the job
// starts; the window reads how far the job is (TForm1's poll) and may ask it
// to stop, which it does between two steps of its drawing, well within a
// second.
#include "model/helix_state.h"
#include "model/rope.h"
#include "render/view_picture.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace torvisk {

// The ropes of a series: for each picture its w and its file, the rest of
// the rope (its strands, length and density, within their limits) as the
// window's apply step takes it from the boxes.
struct SeriesRopes {
  RopeInputs rope;
  std::vector<double> w;
  std::vector<std::string> files;
};

class PictureJob {
 public:
  // How far the job is (not "Status", which X11 takes for a macro).
  struct Progress {
    bool contextReady = false;  // drawing has begun in an offscreen context
    bool noContext = false;     // no offscreen context could be had: nothing is drawn
    bool finished = false;      // the thread is done (stopped, failed or through)
    bool stopped = false;       // it ended because it was asked to
    std::string error;          // what ended it, when a picture could not be drawn or written
    long long written = 0;      // pictures written
    long long total = 0;        // pictures the job has
    int passesDone = 0;         // of the picture in hand
    int passes = 1;
    bool drawn = false;         // the one picture is drawn and waits for its file
    std::string lastFile;       // the last picture written, as a name in its folder
  };

  // One picture of rope (a copy the job keeps) as view shows it; written
  // once WriteTo names the file, dropped by Stop.
  static std::unique_ptr<PictureJob> Picture(const ViewPicture& view, HelixState rope);
  // A series: view gives everything but the ropes.
  static std::unique_ptr<PictureJob> Series(const ViewPicture& view, SeriesRopes ropes);
  // Stops the job and waits for its thread.
  ~PictureJob();
  PictureJob(const PictureJob&) = delete;
  PictureJob& operator=(const PictureJob&) = delete;

  // Waits (at most a few seconds) until the drawing has begun in an
  // offscreen context or none could be had; false in the second case.
  bool WaitForContext();
  // The file the one picture goes to (once).
  void WriteTo(const std::string& file);
  // Ends the job at its next step; a picture being written is finished.
  void Stop();
  // Waits for the job to end by itself (a picture whose file is given is
  // drawn and written).
  void Wait();
  Progress Poll() const;
  const std::string& FileName() const { return file_; }

 private:
  PictureJob(const ViewPicture& view, bool series);
  void Run();
  bool KeepDrawing(int passesDone, int passes);
  bool DrawAndWrite(OffscreenContext& ctx, const HelixState& rope, const std::string* file, std::optional<RgbImage>* kept);

  ViewPicture view_;
  bool series_;
  HelixState rope_;
  SeriesRopes ropes_;
  std::string file_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool fileGiven_ = false;
  Progress status_;
  std::thread worker_;
};

}  // namespace torvisk
