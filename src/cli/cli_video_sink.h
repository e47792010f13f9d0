#pragma once
// A series as one moving picture: raw RGB frames of a fixed size go through a
// pipe into the ffmpeg program, which encodes them into a temporary file in
// the target's folder; the file is renamed over the target (a link's final
// target, the link kept) only when every
// frame went in and ffmpeg ended well, and removed otherwise. ffmpeg is
// started directly (no shell), with the file name as one argument.
//
// Frames may arrive in any order (parallel workers finish out of order):
// each is kept until all frames before it have gone to the encoder.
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

struct VideoSettings {
  std::string path;       // the target; its extension picks the format
  int width = 0;          // of every frame, in pixels
  int height = 0;
  int fps = 25;           // kMinVideoFps..kMaxVideoFps
  std::int64_t frames = 0;       // how many frames make the whole video, at least 1
  std::int64_t firstIndex = 0;   // the index of the first frame
  std::string program = "ffmpeg";  // looked up in PATH unless it holds a '/'
};

// Every failure, as one line naming the file.
class VideoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VideoSink {
 public:
  // Checks the settings, makes the temporary file and starts the encoder.
  // Throws VideoError when the settings are bad, the folder cannot be
  // written or ffmpeg cannot be started (it is missing, for one).
  explicit VideoSink(const VideoSettings& settings);
  // Without a successful Finish the encoder is stopped and the temporary
  // file removed: the target is left as it was.
  ~VideoSink();
  VideoSink(const VideoSink&) = delete;
  VideoSink& operator=(const VideoSink&) = delete;

  // Hands frame `index` over (width*height*3 bytes, top row first). Frames
  // before it that are still missing are waited for, this one kept until
  // then. Throws VideoError on a bad index or size, a frame given twice, or
  // when the encoder has failed; the sink is then aborted.
  void AddFrame(std::int64_t index, std::vector<unsigned char> rgb);

  // Ends the input, waits for the encoder and renames the file into place.
  // Throws VideoError (and leaves no file) when frames are missing or the
  // encoder failed, with the encoder's last message.
  void Finish();

  // Stops the encoder and removes the temporary file. Safe to call twice.
  void Abort();

  // The frames handed over and not yet encoded, for tests.
  std::size_t heldFrames() const { return held_.size(); }

  // The pipe's writing end; a forked child that does not feed the encoder
  // must close it, or the encoder never sees the end of its input.
  int inputFd() const { return input_; }

 private:
  void Send(const std::vector<unsigned char>& rgb);
  [[noreturn]] void FailWithEncoderMessage(const std::string& what);
  int WaitEncoder();

  VideoSettings settings_;
  std::string target_;  // the name replaced at the end, links followed
  std::string temp_;
  int tempHold_ = -1;  // in the table a signal handler clears
  int input_ = -1;
  int errorLog_ = -1;  // the encoder's standard error, an unlinked file
  pid_t pid_ = -1;
  std::int64_t next_ = 0;  // the index of the next frame for the encoder
  std::map<std::int64_t, std::vector<unsigned char>> held_;
  bool done_ = false;
};

}  // namespace torvisk
