#include "cli/cli_video_sink.h"

#include "base/file_name.h"
#include "io/file_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace torvisk {

namespace {

// The encoder's descriptor for the file it writes.
constexpr int kVideoFd = 3;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The encoder's options for each format. H.264 and VP9 in 4:2:0 need even
// sides, so an odd picture gets one white column or row more.
std::vector<std::string> CodecArgs(VideoFormat format, int width, int height) {
  std::vector<std::string> a;
  const bool odd = width % 2 != 0 || height % 2 != 0;
  const std::vector<std::string> pad = {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2:color=white"};
  switch (format) {
    case VideoFormat::Mp4:
      if (odd) a.insert(a.end(), pad.begin(), pad.end());
      a.insert(a.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "16", "-pix_fmt", "yuv420p", "-movflags",
                         "+faststart", "-f", "mp4"});
      break;
    case VideoFormat::Webm:
      if (odd) a.insert(a.end(), pad.begin(), pad.end());
      a.insert(a.end(), {"-c:v", "libvpx-vp9", "-crf", "20", "-b:v", "0", "-deadline", "good", "-cpu-used", "4",
                         "-row-mt", "1", "-pix_fmt", "yuv420p", "-f", "webm"});
      break;
    case VideoFormat::Gif:
      // One palette made from all frames, so the few colours of a picture
      // stay exact.
      a.insert(a.end(), {"-vf", "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse", "-loop", "0",
                         "-f", "gif"});
      break;
  }
  return a;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size, int* err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The last line of text the encoder wrote on its standard error, cut short.
std::string LastLine(int fd) {
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  if (::lseek(fd, 0, SEEK_SET) < 0) return {};
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > 65536) text.erase(0, text.size() - 65536);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const std::size_t eol = text.find_last_of("\r\n");
  std::string line = eol == std::string::npos ? text : text.substr(eol + 1);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  if (line.size() > 300) line = line.substr(0, 300) + "...";
  return line;
}

int OpenErrorLog() {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = std::string(dir) + "/torvisk-ffmpeg-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

std::optional<VideoFormat> VideoFormatOf(const std::string& path) {
  if (HasExtension(path, ".mp4")) return VideoFormat::Mp4;
  if (HasExtension(path, ".webm")) return VideoFormat::Webm;
  if (HasExtension(path, ".gif")) return VideoFormat::Gif;
  return std::nullopt;
}

VideoSink::VideoSink(const VideoSettings& settings) : settings_(settings), next_(settings.firstIndex) {
  const std::string& path = settings_.path;
  const std::string cannot = "Cannot write the video " + Quoted(path) + ": ";
  const auto format = VideoFormatOf(path);
  if (!format) throw VideoError(cannot + "the name must end in .mp4, .webm or .gif");
  if (settings_.width < 1 || settings_.height < 1 || settings_.width > 16384 || settings_.height > 16384)
    throw VideoError(cannot + "the frame size is outside 1 to 16384");
  if (settings_.fps < kMinVideoFps || settings_.fps > kMaxVideoFps)
    throw VideoError(cannot + "the frame rate is outside " + std::to_string(kMinVideoFps) + " to " +
                     std::to_string(kMaxVideoFps));
  if (settings_.frames < 1) throw VideoError(cannot + "there are no frames");

  // The rules of every other output: links are followed and their final
  // target replaced. A device or a FIFO is refused: an MP4 needs a file it
  // can seek in, and a video that fails half way cannot be taken back out
  // of a pipe.
  std::string error;
  if (!CheckOutputPath(path, &error)) throw VideoError(error);
  if (WrittenInPlace(path)) throw VideoError(cannot + "a video goes into a file, not a device or a pipe");
  if (!OutputTarget(path, &target_, &error)) throw VideoError(error);
  struct stat old {};
  const bool replacesFile = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  temp_ = target_ + kTemporaryMarker + "XXXXXX";
  int fd = -1;
  {
    // No signal between making the temporary and its hold.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    fd = ::mkstemp(temp_.data());
    if (fd < 0 && errno == ENAMETOOLONG) {
      temp_ = FolderOf(target_) + "/" + kTemporaryMarker + "XXXXXX";
      fd = ::mkstemp(temp_.data());
    }
    const int err = errno;
    if (fd >= 0) tempHold_ = HoldTemporary(temp_);  // a signal's handler removes it too
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
  }
  if (fd < 0) {
    const int err = errno;
    temp_.clear();
    throw VideoError("Cannot create a file for " + Quoted(path) + ": " + std::strerror(err));
  }
  // mkstemp makes the file private; a replaced file keeps its permissions,
  // a new video gets the usual ones.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = replacesFile ? (old.st_mode & 07777) : (0666 & ~mask);
  const int chmodFailed = ::fchmod(fd, mode) != 0 ? errno : 0;
  if (chmodFailed) {
    ::close(fd);
    Abort();
    throw VideoError("Cannot set the permissions of " + Quoted(path) + ": " + std::strerror(chmodFailed));
  }

  errorLog_ = OpenErrorLog();
  int fds[2];
  if (errorLog_ < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(fd);
    Abort();
    throw VideoError(cannot + "cannot start ffmpeg: " + std::strerror(err));
  }

  const std::string size = std::to_string(settings_.width) + "x" + std::to_string(settings_.height);
  // The encoder writes into the temporary it is handed, not to its name: a
  // signal's handler that removes the name leaves nothing the encoder could
  // create again, and no name of the user's is ever read as an option or a
  // protocol.
  std::vector<std::string> args = {settings_.program, "-hide_banner", "-nostats", "-loglevel", "error",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
                                   "-framerate", std::to_string(settings_.fps), "-i", "pipe:0"};
  const std::vector<std::string> codec = CodecArgs(*format, settings_.width, settings_.height);
  args.insert(args.end(), codec.begin(), codec.end());
  args.insert(args.end(), {"-y", "file:/dev/fd/" + std::to_string(kVideoFd)});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorLog_, STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fd, kVideoFd);
  // The encoder gets the default signal handling, whatever this process has.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const bool search = settings_.program.find('/') == std::string::npos;
  const int rc = search ? ::posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), environ)
                        : ::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  ::close(fd);
  input_ = fds[1];
  if (rc != 0) {
    pid_ = -1;
    Abort();
    if (rc == ENOENT)
      throw VideoError(cannot + "the program " + settings_.program +
                       " was not found (it is in the Debian package ffmpeg)");
    throw VideoError(cannot + "cannot start " + settings_.program + ": " + std::strerror(rc));
  }
}

VideoSink::~VideoSink() { Abort(); }

int VideoSink::WaitEncoder() {
  if (pid_ < 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  pid_ = -1;
  return status;
}

void VideoSink::Abort() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    WaitEncoder();
  }
  if (!temp_.empty() && !done_) ::unlink(temp_.c_str());
  temp_.clear();
  ReleaseTemporary(tempHold_);
  tempHold_ = -1;
  if (errorLog_ >= 0) ::close(errorLog_);
  errorLog_ = -1;
  held_.clear();
}

void VideoSink::FailWithEncoderMessage(const std::string& what) {
  std::string message = "Cannot write the video " + Quoted(settings_.path) + ": " + what;
  const std::string line = LastLine(errorLog_);
  if (!line.empty()) message += ": " + line;
  Abort();
  throw VideoError(message);
}

void VideoSink::Send(const std::vector<unsigned char>& rgb) {
  // A dead encoder must come back as EPIPE here, not end the program.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  int err = 0;
  const bool ok = WriteAll(input_, rgb.data(), rgb.size(), &err);
  if (!ok && err == EPIPE) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (ok) return;
  ::close(input_);
  input_ = -1;
  const int status = WaitEncoder();
  if (WIFEXITED(status))
    FailWithEncoderMessage(settings_.program + " stopped early with status " + std::to_string(WEXITSTATUS(status)));
  FailWithEncoderMessage(settings_.program + " stopped early: " + std::strerror(err));
}

void VideoSink::AddFrame(std::int64_t index, std::vector<unsigned char> rgb) {
  const std::string cannot = "Cannot write the video " + Quoted(settings_.path) + ": ";
  if (input_ < 0 || done_) throw VideoError(cannot + "the video is already closed");
  const std::size_t expected = static_cast<std::size_t>(settings_.width) * static_cast<std::size_t>(settings_.height) * 3;
  if (rgb.size() != expected) {
    Abort();
    throw VideoError(cannot + "frame " + std::to_string(index) + " does not have the video's size");
  }
  if (index < next_ || index >= settings_.firstIndex + settings_.frames || held_.count(index)) {
    Abort();
    throw VideoError(cannot + "frame " + std::to_string(index) + " is out of place or given twice");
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

void VideoSink::Finish() {
  const std::string cannot = "Cannot write the video " + Quoted(settings_.path) + ": ";
  if (input_ < 0 || done_) throw VideoError(cannot + "the video is already closed");
  if (next_ != settings_.firstIndex + settings_.frames) {
    const std::int64_t missing = next_;
    Abort();
    throw VideoError(cannot + "frame " + std::to_string(missing) + " is missing");
  }
  ::close(input_);
  input_ = -1;
  const int status = WaitEncoder();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFEXITED(status))
      FailWithEncoderMessage(settings_.program + " failed with status " + std::to_string(WEXITSTATUS(status)));
    FailWithEncoderMessage(settings_.program + " was stopped");
  }
  // The encoder has closed the file; make it durable before it takes the
  // target's name.
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    Abort();
    throw VideoError("Cannot write " + Quoted(settings_.path) + ": " + std::strerror(err));
  }
  ::close(fd);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Abort();
    throw VideoError("Cannot replace " + Quoted(settings_.path) + ": " + std::strerror(err));
  }
  done_ = true;
  temp_.clear();
  ReleaseTemporary(tempHold_);
  tempHold_ = -1;
  if (errorLog_ >= 0) ::close(errorLog_);
  errorLog_ = -1;
}

}  // namespace torvisk
