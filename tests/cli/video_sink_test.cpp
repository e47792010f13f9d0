#include "cli/cli_video_sink.h"

#include "base/stop_request.h"

#include "test_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace torvisk;

namespace {

std::string TempDir() {
  std::string dir = "/tmp/figures-video-XXXXXX";
  if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
  return dir;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A frame whose content tells its index: a grey level and a dark block
// that moves along the top.
std::vector<unsigned char> Frame(int width, int height, int index) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool block = y < height / 2 && x >= index * 4 && x < index * 4 + 16;
      p[0] = block ? 20 : static_cast<unsigned char>(60 + 15 * index);
      p[1] = block ? 20 : 200;
      p[2] = block ? 200 : static_cast<unsigned char>(255 - 15 * index);
    }
  return rgb;
}

double MeanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

VideoSettings Settings(const std::string& path, int width, int height, int frames, std::int64_t first = 0) {
  VideoSettings s;
  s.path = path;
  s.width = width;
  s.height = height;
  s.frames = frames;
  s.firstIndex = first;
  return s;
}

std::string Probe(const std::string& path) {
  return RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" + path + "'");
}

// Every frame of a video, decoded at its coded size.
std::vector<std::vector<unsigned char>> DecodeAll(const std::string& path, int width, int height) {
  const std::string out = RunCommand("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  std::vector<std::vector<unsigned char>> frames;
  for (std::size_t at = 0; at + size <= out.size(); at += size) frames.emplace_back(out.begin() + at, out.begin() + at + size);
  return frames;
}

// The frame of the series that a decoded picture is nearest to.
int Nearest(const std::vector<unsigned char>& decoded, int width, int height, int frames) {
  int best = -1;
  double bestDifference = 1e18;
  for (int i = 0; i < frames; ++i) {
    const double d = MeanDifference(decoded, Frame(width, height, i));
    if (d < bestDifference) bestDifference = d, best = i;
  }
  return best;
}

TEST(VideoSink, FramesGivenWithGapsWaitUntilTheOnesBeforeThemCame) {
  const std::string dir = TempDir();
  constexpr int kFrames = 12;
  // As parallel workers finish: frames held back over gaps of one and more,
  // and the counts held after each frame, worked out by hand.
  const struct {
    const char* name;
    std::vector<int> order;
    std::vector<std::size_t> held;
  } cases[] = {
      {"gaps.mp4", {3, 1, 7, 0, 2, 5, 4, 6, 11, 9, 8, 10}, {1, 2, 3, 2, 1, 2, 1, 0, 1, 2, 1, 0}},
      {"reversed.gif", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}},
      {"in-order.webm", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    {
      VideoSink sink(Settings(path, 64, 48, kFrames, 100));  // a slice of a series need not start at 0
      std::vector<std::size_t> held;
      for (const int i : c.order) {
        sink.AddFrame(100 + i, Frame(64, 48, i));
        held.push_back(sink.heldFrames());
      }
      EXPECT_EQ(held, c.held);
      EXPECT_FALSE(FilesIn(dir).count(c.name));  // not in place before the end
      sink.Finish();
    }
    const auto decoded = DecodeAll(path, 64, 48);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    for (int n = 0; n < kFrames; ++n) EXPECT_EQ(Nearest(decoded[n], 64, 48, kFrames), n) << "frame " << n;
  }
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"gaps.mp4", "reversed.gif", "in-order.webm"}));
  std::system(("rm -rf " + dir).c_str());
}

TEST(VideoSink, OddSidesGetOneWhiteColumnOrRowInTheFormatsThatNeedEvenSides) {
  const std::string dir = TempDir();
  // Every parity of the two sides; the padded sizes worked out by hand.
  const struct {
    const char* name;
    int width, height;
    int codedWidth, codedHeight;
  } cases[] = {
      {"ee.mp4", 64, 48, 64, 48},  {"oe.mp4", 63, 48, 64, 48},   {"eo.mp4", 64, 47, 64, 48},
      {"oo.mp4", 63, 47, 64, 48},  {"oe.webm", 63, 48, 64, 48},  {"eo.webm", 64, 47, 64, 48},
      {"oo.WEBM", 63, 47, 64, 48}, {"oo.gif", 63, 47, 63, 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    VideoSettings s = Settings(path, c.width, c.height, 3);
    s.fps = 10;
    VideoSink sink(s);
    for (int i = 0; i < 3; ++i) sink.AddFrame(i, Frame(c.width, c.height, i));
    sink.Finish();
    EXPECT_EQ(Probe(path), std::to_string(c.codedWidth) + "," + std::to_string(c.codedHeight) + ",10/1,3\n");
    const auto decoded = DecodeAll(path, c.codedWidth, c.codedHeight);
    ASSERT_EQ(decoded.size(), 3u);
    // The picture where it was, the added column and row white.
    const std::vector<unsigned char> want = Frame(c.width, c.height, 1);
    double inside = 0, added = 0;
    std::size_t addedCount = 0;
    for (int y = 0; y < c.codedHeight; ++y)
      for (int x = 0; x < c.codedWidth; ++x)
        for (int k = 0; k < 3; ++k) {
          const int got = decoded[1][(static_cast<std::size_t>(y) * c.codedWidth + x) * 3 + k];
          if (x < c.width && y < c.height) {
            inside += std::abs(got - want[(static_cast<std::size_t>(y) * c.width + x) * 3 + k]);
          } else {
            added += got;
            ++addedCount;
          }
        }
    EXPECT_LT(inside / (c.width * c.height * 3.0), 8.0);
    if (addedCount > 0) {
      EXPECT_GT(added / static_cast<double>(addedCount), 200.0);
    }
  }
  std::system(("rm -rf " + dir).c_str());
}

TEST(VideoSink, NamesThatLookLikeOptionsOrProtocols) {
  const std::string dir = TempDir();
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const char* name : {"-y.gif", "pipe:1.gif", "a b'c.gif"}) {
    SCOPED_TRACE(name);
    VideoSettings s;
    s.path = name;
    s.width = 8;
    s.height = 8;
    s.frames = 2;
    VideoSink sink(s);
    sink.AddFrame(0, Frame(8, 8, 0));
    sink.AddFrame(1, Frame(8, 8, 1));
    sink.Finish();
    EXPECT_GT(ReadWholeFile(name).size(), 0u);
    EXPECT_EQ(ReadWholeFile(name).rfind("GIF8", 0), 0u);
  }
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"-y.gif", "pipe:1.gif", "a b'c.gif"}));
  std::system(("rm -rf " + dir).c_str());
}

void ExpectError(const std::function<void()>& f, const std::string& part) {
  try {
    f();
    ADD_FAILURE() << "no error, expected one with: " << part;
  } catch (const Failure& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find(part), std::string::npos) << m;
    EXPECT_EQ(m.find('\n'), std::string::npos) << m;
  }
}

TEST(VideoSink, FailuresLeaveTheTargetAsItWas) {
  const std::string dir = TempDir();
  const std::string target = dir + "/keep.mp4";
  { std::ofstream(target) << "old"; }
  // An encoder that reads nothing, says why on its last line and fails.
  const std::string fake = dir + "/fake-ffmpeg";
  { std::ofstream(fake) << "#!/usr/bin/env -S -u LD_PRELOAD sh\necho 'starting' >&2\necho 'Unknown encoder libx264' >&2\nexit 1\n"; }
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  const std::string emptyPath = dir + "/nothing-here";
  ASSERT_EQ(mkdir(emptyPath.c_str(), 0755), 0);

  auto settings = [&](int frames = 3) {
    VideoSettings s;
    s.path = target;
    s.width = 512;  // frames larger than a pipe's buffer
    s.height = 512;
    s.frames = frames;
    return s;
  };
  // Missing program: by name, and ffmpeg with a PATH that does not hold it.
  {
    auto s = settings();
    s.program = "torvisk-no-such-encoder";
    ExpectError([&] { VideoSink sink(s); }, "torvisk-no-such-encoder was not found");
    const std::string path = std::getenv("PATH");
    setenv("PATH", emptyPath.c_str(), 1);
    ExpectError([&] { VideoSink sink(settings()); }, "ffmpeg was not found (it is in the Debian package ffmpeg)");
    setenv("PATH", path.c_str(), 1);
  }
  // The encoder fails: its last line is shown, and a writer into its closed
  // pipe gets an error, not a signal.
  {
    auto s = settings();
    s.program = fake;
    ExpectError(
        [&] {
          VideoSink sink(s);
          for (int i = 0; i < 3; ++i) sink.AddFrame(i, Frame(512, 512, i));
          sink.Finish();
        },
        "Unknown encoder libx264");
  }
  // Real ffmpeg, but the series is cut short, a frame is given twice, or one
  // has the wrong size.
  ExpectError(
      [&] {
        VideoSink sink(settings());
        sink.AddFrame(0, Frame(512, 512, 0));
        sink.AddFrame(2, Frame(512, 512, 2));
        sink.Finish();
      },
      "frame 1 is missing");
  ExpectError(
      [&] {
        VideoSink sink(settings());
        sink.AddFrame(1, Frame(512, 512, 1));
        sink.AddFrame(1, Frame(512, 512, 1));
      },
      "frame 1 is out of place or given twice");
  ExpectError([&] { VideoSink(settings()).AddFrame(0, Frame(511, 512, 0)); }, "does not have the video's size");
  // Given up half way: the destructor cleans up.
  {
    VideoSink sink(settings());
    sink.AddFrame(0, Frame(512, 512, 0));
  }
  // Settings refused before anything starts.
  auto bad = settings();
  bad.fps = 0;
  ExpectError([&] { VideoSink sink(bad); }, "frame rate");
  bad = settings();
  bad.path = dir + "/v.avi";
  ExpectError([&] { VideoSink sink(bad); }, "must end in .mp4, .webm or .gif");
  bad = settings();
  bad.path = dir + "/no/such/folder.mp4";
  ExpectError([&] { VideoSink sink(bad); }, "the folder \"" + dir + "/no/such\" does not exist");
  // A FIFO is never opened (that would wait for a reader) nor replaced.
  bad.path = dir + "/pipe.webm";
  ASSERT_EQ(mkfifo(bad.path.c_str(), 0644), 0);
  ExpectError([&] { VideoSink sink(bad); }, "not a device, a pipe or standard output");
  ASSERT_EQ(unlink(bad.path.c_str()), 0);

  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"keep.mp4", "fake-ffmpeg", "nothing-here"}));
  std::system(("rm -rf " + dir).c_str());
}

// A script in place of the encoder, given the command line ffmpeg gets. Its
// shell runs without what the test's environment preloads (a sanitizer's
// runtime would add its own report to the script's end).
std::string FakeEncoder(const std::string& dir, const std::string& name, const std::string& body) {
  const std::string path = dir + "/" + name;
  { std::ofstream(path) << "#!/usr/bin/env -S -u LD_PRELOAD bash\n" << body << "\n"; }
  chmod(path.c_str(), 0755);
  return path;
}

TEST(VideoSink, AnEncoderThatEndsWellWithoutTheVideoLeavesTheOldFile) {
  const std::string dir = TempDir();
  const std::string target = dir + "/keep.mp4";
  const struct {
    const char* name;
    std::string body;
    std::string probe;  // empty: no probe to be had
    const char* says;
  } cases[] = {
      {"nothing", "cat >/dev/null; exit 0", "ffprobe", "ended well but wrote nothing"},
      {"garbage", "cat >/dev/null; echo 'not a video' >&3; exit 0", "ffprobe",
       "wrote 12 bytes that are not an MP4 video"},
      {"garbage-no-probe", "cat >/dev/null; head -c 4096 /dev/urandom >&3; exit 0", "", "bytes that are not an MP4"},
      // A real video of fewer frames: only the count can tell.
      {"drops-frames", "exec /usr/bin/ffmpeg \"${@:1:$#-2}\" -vf 'select=lt(n\\,2)' -fps_mode passthrough \"${@: -2}\"",
       "ffprobe", "ended well but its video holds 2 frames, not 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(target) << "old"; }
    VideoSettings s = Settings(target, 64, 48, 6);
    s.program = FakeEncoder(dir, c.name, c.body);
    s.probe = c.probe;
    ExpectError(
        [&] {
          VideoSink sink(s);
          for (int i = 0; i < 6; ++i) sink.AddFrame(i, Frame(64, 48, i));
          sink.Finish();
        },
        c.says);
    EXPECT_EQ(ReadWholeFile(target), "old");
    for (const std::string& name : FilesIn(dir)) EXPECT_EQ(name.find(".torvisk-tmp-"), std::string::npos) << name;
  }
  std::system(("rm -rf " + dir).c_str());
}

// Sets the stop request, as a signal's handler does, once the encoder has
// reached its phase.
class StopWhenThere {
 public:
  explicit StopWhenThere(std::function<bool()> there)
      : thread_([this, there] {
          while (!done_ && !there()) usleep(2000);
          if (!done_) RequestStop(SIGTERM);
        }) {}
  ~StopWhenThere() {
    done_ = true;
    thread_.join();
    ClearStopRequest();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// True once the pipe that is the standard input of the process in pidFile
// holds as much as a pipe takes: its writer is waiting.
bool InputPipeFull(const std::string& pidFile) {
  const std::string pid = ReadWholeFile(pidFile);
  if (pid.empty() || pid.back() != '\n') return false;
  const int fd = open(("/proc/" + pid.substr(0, pid.size() - 1) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int queued = 0;
  const bool full = ioctl(fd, FIONREAD, &queued) == 0 && queued >= fcntl(fd, F_GETPIPE_SZ);
  close(fd);
  return full;
}

TEST(VideoSink, AStopEndsTheEncoderInEveryPhaseAndKeepsTheOldFile) {
  const std::string dir = TempDir();
  const std::string target = dir + "/keep.webm";
  const std::string pidFile = dir + "/pid";
  const struct {
    const char* phase;
    std::string body;
    std::function<bool()> there;
  } cases[] = {
      // Reads every frame, then takes its time to finish (and ignores the
      // polite request to end); it gives up after 20 s, with no video.
      {"finishing",
       "trap '' TERM; cat >/dev/null; echo $$ > '" + pidFile + "'; for i in $(seq 20); do sleep 1; done",
       [&] { return ReadWholeFile(pidFile).size() > 1; }},
      // Never reads: the frames fill the pipe, and the sink waits for room.
      {"not reading", "echo $$ > '" + pidFile + "'; exec sleep 600", [&] { return InputPipeFull(pidFile); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    { std::ofstream(target) << "old"; }
    VideoSettings s = Settings(target, 512, 512, 4);  // frames larger than a pipe's buffer
    s.program = FakeEncoder(dir, "encoder", c.body);
    pid_t encoder = -1;
    bool stopped = false;
    {
      StopWhenThere stop(c.there);
      try {
        VideoSink sink(s);
        encoder = sink.encoderPid();
        for (int i = 0; i < 4; ++i) sink.AddFrame(i, Frame(512, 512, i));
        sink.Finish();
      } catch (const StopRequested&) {
        stopped = true;
      }
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(Gone(encoder));
    const std::string scriptPid = ReadWholeFile(dir + "/pid");
    EXPECT_TRUE(Gone(std::atoi(scriptPid.c_str()))) << scriptPid;
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"keep.webm", "encoder", "pid"}));
    for (const std::string& name : FilesIn(dir))
      if (name != "keep.webm") unlink((dir + "/" + name).c_str());
  }
  std::system(("rm -rf " + dir).c_str());
}

TEST(VideoSink, TheEncodersMessagesNeedNoTemporaryFolder) {
  const std::string dir = TempDir();
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", (dir + "/missing").c_str(), 1);
  {
    VideoSink sink(Settings(dir + "/v.gif", 16, 16, 2));
    sink.AddFrame(0, Frame(16, 16, 0));
    sink.AddFrame(1, Frame(16, 16, 1));
    sink.Finish();
  }
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(ReadWholeFile(dir + "/v.gif").rfind("GIF8", 0), 0u);
  std::system(("rm -rf " + dir).c_str());
}

TEST(VideoSink, FormatFromTheName) {
  const std::vector<std::pair<std::string, std::optional<VideoFormat>>> cases = {
      {"a.mp4", VideoFormat::Mp4}, {"d/b.WebM", VideoFormat::Webm}, {"c.GIF", VideoFormat::Gif},
      {".mp4", std::nullopt},      {"d/.gif", std::nullopt},         {"a.mp4v", std::nullopt},
      {"a.bmp", std::nullopt},     {"", std::nullopt}};
  for (const auto& [name, format] : cases) EXPECT_EQ(VideoFormatOf(name), format) << name;
}

}  // namespace
