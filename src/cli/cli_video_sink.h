#pragma once
// A series as one moving picture: raw RGB frames of a fixed size go through a
// pipe into the ffmpeg program, which encodes them into the temporary file of
// an OutputFile (io/file_output.h: the rules of every output). The file is
// renamed over the target only when every frame went in, the encoder ended
// well and what it wrote is a video of every frame; otherwise it is removed
// and the target is left as it was. ffmpeg is started directly (no shell) and
// writes into the descriptor it is handed, never to a name of the user's.
//
// Frames may arrive in any order: each is kept until all frames before it
// have gone to the encoder.
#include "base/failure.h"
#include "io/file_output.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvisk {

enum class VideoFormat { Mp4, Webm, Gif };

// The format a file name asks for by its extension (.mp4, .webm, .gif, any
// case); empty for any other name.
std::optional<VideoFormat> VideoFormatOf(const std::string& path);

inline constexpr int kMinVideoFps = 1;
inline constexpr int kMaxVideoFps = 240;
// The largest frame of a video, in pixels: 4096x2304, the most that common
// players decode (H.264 level 5.1), and what keeps the encoder's memory
// within the series' budget.
inline constexpr std::int64_t kMaxVideoPixels = 4096LL * 2304;

// The encoder's peak memory for frames of this size, in bytes: measured at
// 320x240, 1920x1080 and 4096x2304 with VideoCodecArguments, plus a margin.
// It does not grow with the count of frames.
std::int64_t VideoEncoderMemoryEstimate(VideoFormat format, int width, int height);

struct VideoSettings {
  std::string path;       // the target; its extension picks the format
  int width = 0;          // of every frame, in pixels
  int height = 0;
  int fps = 25;           // kMinVideoFps..kMaxVideoFps
  std::int64_t frames = 0;       // how many frames make the whole video, at least 1
  std::int64_t firstIndex = 0;   // the index of the first frame
  std::string program = "ffmpeg";  // looked up in PATH unless it holds a '/'
  // Counts the frames of the finished video before it takes the target's
  // name; looked up like program. Skipped when empty or not installed.
  std::string probe = "ffprobe";
};

// Every failure, as one line naming the file: the libraries' one error
// (base/failure.h), told apart only where the video's own steps catch it.
class VideoError : public Failure {
 public:
  using Failure::Failure;
};

// The encoder's arguments after its input options, for a format and frame
// size: the codec, and for MP4 and WebM of an odd side one white column or
// row more (their colour format needs even sides).
std::vector<std::string> VideoCodecArguments(VideoFormat format, int width, int height);

class VideoSink {
 public:
  // Checks the settings, makes the temporary file and starts the encoder.
  // Throws VideoError when the settings are bad, the name cannot be written
  // or ffmpeg cannot be started (it is missing, for one).
  explicit VideoSink(const VideoSettings& settings);
  // Without a successful Finish the encoder is stopped and the temporary
  // file removed: the target is left as it was.
  ~VideoSink();
  VideoSink(const VideoSink&) = delete;
  VideoSink& operator=(const VideoSink&) = delete;

  // Hands frame `index` over (width*height*3 bytes, top row first). Frames
  // before it that are still missing are waited for, this one kept until
  // then. Throws VideoError on a bad index or size, a frame given twice, or
  // when the encoder has failed, and StopRequested on a signal; the sink is
  // then aborted.
  void AddFrame(std::int64_t index, std::vector<unsigned char> rgb);

  // Ends the input, waits for the encoder, checks its video and renames the
  // file into place. Throws VideoError (and leaves no file) when frames are
  // missing, the encoder failed (with its last message) or wrote no video of
  // every frame; StopRequested on a signal, after stopping the encoder.
  void Finish();

  // Stops the encoder and removes the temporary file. Safe to call twice.
  void Abort();

  // The frames handed over and not yet encoded, for tests.
  std::size_t heldFrames() const { return held_.size(); }
  pid_t encoderPid() const { return pid_; }

  // Descriptors a forked child that does not feed the encoder must close:
  // the encoder must see the end of its input when this process closes it.
  std::vector<int> descriptors() const;

 private:
  VideoFormat CheckSettings() const;
  void OpenErrorLog();
  void StartEncoder();
  void Send(const std::vector<unsigned char>& rgb);
  int EndInput();
  void CheckVideo();
  std::int64_t ProbeFrameCount();
  [[noreturn]] void Fail(const std::string& what, bool withEncoderMessage = true);
  std::string Cannot() const;

  VideoSettings settings_;
  VideoFormat format_ = VideoFormat::Mp4;
  OutputFile file_;
  int input_ = -1;
  int errorLog_ = -1;  // the encoder's standard error, a file with no name
  pid_t pid_ = -1;
  std::int64_t next_ = 0;  // the index of the next frame for the encoder
  std::map<std::int64_t, std::vector<unsigned char>> held_;
  bool done_ = false;
};

}  // namespace torvisk
