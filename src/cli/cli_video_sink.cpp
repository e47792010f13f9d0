#include "cli/cli_video_sink.h"

#include "base/file_name.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "cli/cli_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace torvisk {

namespace {

// The encoder's and the probe's descriptor for the video file.
constexpr int kVideoFd = 3;
// Smaller than any video of one frame in these formats.
constexpr off_t kLeastVideoBytes = 32;

const char* FormatName(VideoFormat format) {
  switch (format) {
    case VideoFormat::Mp4: return "MP4";
    case VideoFormat::Webm: return "WebM";
    case VideoFormat::Gif: return "GIF";
  }
  return "video";
}

// The first bytes every file of the format begins with.
bool StartsLikeVideo(VideoFormat format, const unsigned char* head, std::size_t n) {
  switch (format) {
    case VideoFormat::Mp4: return n >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0;
    case VideoFormat::Webm: return n >= 4 && std::memcmp(head, "\x1a\x45\xdf\xa3", 4) == 0;
    case VideoFormat::Gif:
      return n >= 6 && (std::memcmp(head, "GIF89a", 6) == 0 || std::memcmp(head, "GIF87a", 6) == 0);
  }
  return false;
}

// A file with no name that takes a child's messages: it cannot be missing
// and leaves nothing behind. In memory, or in the output's folder where the
// system has no such files.
int NamelessFile(const char* label, const std::string& folder) {
  int fd = ::memfd_create(label, MFD_CLOEXEC);
  if (fd < 0 && !folder.empty()) fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  return fd;
}

std::string ReadFrom(int fd, std::size_t keep) {
  std::string text;
  if (fd < 0 || ::lseek(fd, 0, SEEK_SET) < 0) return text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > 2 * keep) text.erase(0, text.size() - keep);
  }
  if (text.size() > keep) text.erase(0, text.size() - keep);
  return text;
}

// The last line of text a child wrote, cut short, as it may go into a
// one-line message.
std::string LastLine(int fd) {
  std::string text = ReadFrom(fd, 65536);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const std::size_t eol = text.find_last_of("\r\n");
  std::string line = eol == std::string::npos ? text : text.substr(eol + 1);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  if (line.size() > 300) line = line.substr(0, 300) + "...";
  return line;
}

std::string EndOf(const std::string& program, int status) {
  if (WIFEXITED(status)) return program + " failed with status " + std::to_string(WEXITSTATUS(status));
  // The file-size limit is a write error like any other.
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) return std::strerror(EFBIG);
  if (WIFSIGNALED(status)) return program + " was killed by signal " + std::to_string(WTERMSIG(status));
  return program + " was stopped";
}

}  // namespace

std::optional<VideoFormat> VideoFormatOf(const std::string& path) {
  if (HasExtension(path, ".mp4")) return VideoFormat::Mp4;
  if (HasExtension(path, ".webm")) return VideoFormat::Webm;
  if (HasExtension(path, ".gif")) return VideoFormat::Gif;
  return std::nullopt;
}

std::int64_t VideoEncoderMemoryEstimate(VideoFormat format, int width, int height) {
  // Measured peaks at the three sizes: MP4 66, 327 and 1158 MiB; WebM 92,
  // 292 and 967 MiB; GIF 88, 159 and 369 MiB.
  constexpr std::int64_t MiB = 1 << 20;
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  switch (format) {
    case VideoFormat::Mp4: return 80 * MiB + 140 * pixels;
    case VideoFormat::Webm: return 100 * MiB + 110 * pixels;
    case VideoFormat::Gif: return 100 * MiB + 35 * pixels;
  }
  return 0;
}

std::vector<std::string> VideoCodecArguments(VideoFormat format, int width, int height) {
  std::vector<std::string> a;
  const bool odd = width % 2 != 0 || height % 2 != 0;
  const std::vector<std::string> pad = {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2:color=white"};
  switch (format) {
    case VideoFormat::Mp4:
      if (odd) a.insert(a.end(), pad.begin(), pad.end());
      // Four threads and a lookahead of ten frames: the encoder then holds
      // about twenty frames, on any machine, at any count.
      a.insert(a.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "16", "-threads", "4", "-x264-params",
                         "rc-lookahead=10", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4"});
      break;
    case VideoFormat::Webm:
      if (odd) a.insert(a.end(), pad.begin(), pad.end());
      a.insert(a.end(), {"-c:v", "libvpx-vp9", "-crf", "20", "-b:v", "0", "-deadline", "good", "-cpu-used", "4",
                         "-row-mt", "1", "-threads", "4", "-lag-in-frames", "10", "-pix_fmt", "yuv420p", "-f",
                         "webm"});
      break;
    case VideoFormat::Gif:
      // A palette of each frame's own, made from that frame alone: the few
      // colours of a picture stay exact, and no frame waits for the others
      // (a palette of all frames keeps every frame until the last).
      a.insert(a.end(), {"-vf", "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1", "-loop",
                         "0", "-f", "gif"});
      break;
  }
  return a;
}

std::string VideoSink::Cannot() const { return "Cannot write the video " + Quoted(settings_.path) + ": "; }

VideoFormat VideoSink::CheckSettings() const {
  const auto format = VideoFormatOf(settings_.path);
  if (!format) throw VideoError(Cannot() + "the name must end in .mp4, .webm or .gif");
  if (settings_.width < 1 || settings_.height < 1 ||
      static_cast<std::int64_t>(settings_.width) * settings_.height > kMaxVideoPixels)
    throw VideoError(Cannot() + "a frame must have from 1 to " + std::to_string(kMaxVideoPixels) + " pixels");
  if (settings_.fps < kMinVideoFps || settings_.fps > kMaxVideoFps)
    throw VideoError(Cannot() + "the frame rate is outside " + std::to_string(kMinVideoFps) + " to " +
                     std::to_string(kMaxVideoFps));
  if (settings_.frames < 1) throw VideoError(Cannot() + "there are no frames");
  return *format;
}

VideoSink::VideoSink(const VideoSettings& settings) : settings_(settings), next_(settings.firstIndex) {
  format_ = CheckSettings();
  // A file only: an MP4 needs a file it can seek in, and a video that fails
  // half way cannot be taken back out of a pipe.
  file_.Open(settings_.path, OutputKind::FileOnly);
  OpenErrorLog();
  StartEncoder();
}

VideoSink::~VideoSink() { Abort(); }

void VideoSink::OpenErrorLog() {
  errorLog_ = NamelessFile("torvisk-encoder-log", OutputFolder(settings_.path));
  if (errorLog_ < 0) {
    const int err = errno;
    Abort();
    throw VideoError(Cannot() + "cannot start " + settings_.program + ": " + std::strerror(err));
  }
}

void VideoSink::StartEncoder() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    const int err = errno;
    Abort();
    throw VideoError(Cannot() + "cannot start " + settings_.program + ": " + std::strerror(err));
  }
  const std::string size = std::to_string(settings_.width) + "x" + std::to_string(settings_.height);
  ChildProgram encoder;
  encoder.program = settings_.program;
  encoder.args = {"-hide_banner", "-nostats",   "-nostdin", "-loglevel", "error", "-f",          "rawvideo",
                  "-pix_fmt",     "rgb24",      "-video_size", size,     "-framerate", std::to_string(settings_.fps),
                  "-i",           "pipe:0"};
  const std::vector<std::string> codec = VideoCodecArguments(format_, settings_.width, settings_.height);
  encoder.args.insert(encoder.args.end(), codec.begin(), codec.end());
  // Into the descriptor it is handed: a signal's handler that removes the
  // temporary's name leaves nothing the encoder could make again, and no
  // name of the user's is ever read as an option or a protocol.
  encoder.args.insert(encoder.args.end(), {"-y", "file:/dev/fd/" + std::to_string(kVideoFd)});
  encoder.descriptors = {{STDIN_FILENO, fds[0]}, {STDERR_FILENO, errorLog_}, {kVideoFd, file_.Descriptor()}};
  int err = 0;
  pid_ = StartChild(encoder, &err);
  ::close(fds[0]);
  input_ = fds[1];
  if (pid_ < 0) {
    Abort();
    if (err == ENOENT)
      throw VideoError(Cannot() + "the program " + settings_.program +
                       " was not found (it is in the Debian package ffmpeg)");
    throw VideoError(Cannot() + "cannot start " + settings_.program + ": " + std::strerror(err));
  }
  // Writes that wait for room wait a while at a time, looking at the stop
  // request in between.
  ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
}

std::vector<int> VideoSink::descriptors() const { return {input_, errorLog_, file_.Descriptor()}; }

void VideoSink::Abort() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  if (pid_ > 0) StopChild(pid_);
  pid_ = -1;
  if (!done_) file_.Abandon();
  if (errorLog_ >= 0) ::close(errorLog_);
  errorLog_ = -1;
  held_.clear();
}

void VideoSink::Fail(const std::string& what, bool withEncoderMessage) {
  std::string message = Cannot() + what;
  if (withEncoderMessage) {
    const std::string line = LastLine(errorLog_);
    if (!line.empty()) message += ": " + line;
  }
  Abort();
  throw VideoError(message);
}

void VideoSink::Send(const std::vector<unsigned char>& rgb) {
  // A dead encoder must come back as EPIPE here, not end the program.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  const unsigned char* p = rgb.data();
  std::size_t left = rgb.size();
  int err = 0;
  bool stopped = false;
  while (left > 0) {
    if (StopSignal() != 0) {
      stopped = true;
      break;
    }
    const ssize_t n = ::write(input_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pf{input_, POLLOUT, 0};
      ::poll(&pf, 1, 100);
      continue;
    }
    err = n < 0 ? errno : EIO;
    break;
  }
  if (err == EPIPE) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (stopped) {
    Abort();
    throw StopRequested();
  }
  if (left == 0) return;
  const int status = EndInput();
  if (WIFEXITED(status))
    Fail(settings_.program + " stopped early with status " + std::to_string(WEXITSTATUS(status)));
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) Fail(std::strerror(EFBIG), false);
  Fail(settings_.program + " stopped early: " + std::strerror(err));
}

// The encoder's input closed and the encoder waited for: its exit status.
// A signal while it finishes stops it (StopRequested).
int VideoSink::EndInput() {
  ::close(input_);
  input_ = -1;
  int status = 0;
  if (!WaitChild(pid_, &status)) {
    pid_ = -1;
    Abort();
    throw StopRequested();
  }
  pid_ = -1;
  return status;
}

void VideoSink::AddFrame(std::int64_t index, std::vector<unsigned char> rgb) {
  if (input_ < 0 || done_) throw VideoError(Cannot() + "the video is already closed");
  const std::size_t expected = static_cast<std::size_t>(settings_.width) * static_cast<std::size_t>(settings_.height) * 3;
  if (rgb.size() != expected) {
    Abort();
    throw VideoError(Cannot() + "frame " + std::to_string(index) + " does not have the video's size");
  }
  if (index < next_ || index >= settings_.firstIndex + settings_.frames || held_.count(index)) {
    Abort();
    throw VideoError(Cannot() + "frame " + std::to_string(index) + " is out of place or given twice");
  }
  if (index != next_) {
    held_.emplace(index, std::move(rgb));
    return;
  }
  Send(rgb);
  ++next_;
  for (auto it = held_.begin(); it != held_.end() && it->first == next_; it = held_.erase(it)) {
    Send(it->second);
    ++next_;
  }
}

std::int64_t VideoSink::ProbeFrameCount() {
  const int out = NamelessFile("torvisk-probe-out", {});
  const int err = NamelessFile("torvisk-probe-err", {});
  ChildProgram probe;
  probe.program = settings_.probe;
  probe.args = {"-v",      "error",      "-select_streams", "v:0", "-count_packets", "-show_entries",
                "stream=nb_read_packets", "-of", "csv=p=0", "file:/dev/fd/" + std::to_string(kVideoFd)};
  probe.descriptors = {{STDOUT_FILENO, out}, {STDERR_FILENO, err}, {kVideoFd, file_.Descriptor()}};
  int startErr = 0;
  const pid_t pid = StartChild(probe, &startErr);
  int status = 0;
  const bool ended = pid >= 0 && WaitChild(pid, &status);
  const std::string text = ended ? ReadFrom(out, 4096) : std::string();
  const std::string why = ended ? LastLine(err) : std::string();
  ::close(out);
  ::close(err);
  if (pid < 0) return -1;  // no probe to be had: the checks of the file's start stand alone
  if (!ended) {
    Abort();
    throw StopRequested();
  }
  std::int64_t frames = 0;
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      frames = frames * 10 + (c - '0');
      digits = true;
    } else if (c != '\n' && c != '\r' && c != ',') {
      digits = false;
      break;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !digits)
    Fail(settings_.program + " ended well, but what it wrote cannot be read back as a video" +
             (why.empty() ? std::string() : ": " + why),
         false);
  return frames;
}

// An encoder can end well and still have written nothing, or not a video:
// the old file is kept unless the new one is one, of every frame.
void VideoSink::CheckVideo() {
  const int fd = file_.Descriptor();
  struct stat st {};
  unsigned char head[16] = {};
  const ssize_t n = ::fstat(fd, &st) == 0 ? ::pread(fd, head, sizeof head, 0) : -1;
  if (n < 0) Fail(std::string("cannot read back what ") + settings_.program + " wrote: " + std::strerror(errno), false);
  if (st.st_size == 0) Fail(settings_.program + " ended well but wrote nothing", false);
  if (st.st_size < kLeastVideoBytes || !StartsLikeVideo(format_, head, static_cast<std::size_t>(n)))
    Fail(settings_.program + " ended well but wrote " + std::to_string(st.st_size) + " bytes that are not " +
             (format_ == VideoFormat::Mp4 ? "an " : "a ") + FormatName(format_) + " video",
         false);
  if (settings_.probe.empty() || FindProgram(settings_.probe).empty()) return;
  const std::int64_t frames = ProbeFrameCount();
  if (frames >= 0 && frames != settings_.frames)
    Fail(settings_.program + " ended well but its video holds " + std::to_string(frames) + " frames, not " +
             std::to_string(settings_.frames),
         false);
}

void VideoSink::Finish() {
  if (input_ < 0 || done_) throw VideoError(Cannot() + "the video is already closed");
  if (next_ != settings_.firstIndex + settings_.frames) {
    const std::int64_t missing = next_;
    Abort();
    throw VideoError(Cannot() + "frame " + std::to_string(missing) + " is missing");
  }
  const int status = EndInput();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(EndOf(settings_.program, status));
  CheckVideo();
  try {
    file_.Commit();
  } catch (const Failure&) {
    Abort();
    throw;
  }
  done_ = true;
  if (errorLog_ >= 0) ::close(errorLog_);
  errorLog_ = -1;
}

}  // namespace torvisk
