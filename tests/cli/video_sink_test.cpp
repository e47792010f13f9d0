#include "cli/cli_video_sink.h"

#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Frame n of a video, decoded to RGB at the video's size.
std::vector<unsigned char> Decode(const std::string& path, int n) {
  const std::string out = RunCommand("ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(n) +
                              ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  return {out.begin(), out.end()};
}

struct Case {
  const char* name;
  int width, height, fps;
  double tolerance;  // mean difference per channel the codec may make
  const char* probedSize;
};

TEST(VideoSink, FramesOutOfOrderMakeOneVideoInOrder) {
  const std::string dir = TempDir();
  for (const Case& c : {Case{"v.mp4", 64, 48, 10, 4.0, "64,48"}, Case{"v.webm", 64, 48, 12, 4.0, "64,48"},
                        Case{"v.gif", 64, 48, 10, 6.0, "64,48"}, Case{"odd.MP4", 63, 47, 25, 4.0, "64,48"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    constexpr int kFrames = 12;
    {
      VideoSettings s;
      s.path = path;
      s.width = c.width;
      s.height = c.height;
      s.fps = c.fps;
      s.frames = kFrames;
      s.firstIndex = 100;  // a slice of a series need not start at 0
      VideoSink sink(s);
      // As parallel workers would finish: each pair swapped, one held back.
      for (const int i : {1, 0, 3, 2, 5, 6, 4, 7, 9, 8, 11, 10}) sink.AddFrame(100 + i, Frame(c.width, c.height, i));
      EXPECT_EQ(sink.heldFrames(), 0u);
      EXPECT_FALSE(FilesIn(dir).count(c.name));  // not in place before the end
      sink.Finish();
    }
    const std::string probe =
        RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" + path + "'");
    EXPECT_EQ(probe, std::string(c.probedSize) + "," + std::to_string(c.fps) + "/1," + std::to_string(kFrames) + "\n");
    if (c.width % 2 == 0) {
      for (const int n : {0, kFrames - 1}) {
        const auto decoded = Decode(path, n);
        EXPECT_LT(MeanDifference(decoded, Frame(c.width, c.height, n)), c.tolerance) << "frame " << n;
        // And it is that frame, not a neighbour.
        EXPECT_GT(MeanDifference(decoded, Frame(c.width, c.height, n == 0 ? 1 : n - 1)), c.tolerance) << n;
      }
    }
  }
  // No temporary file stays behind.
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"v.mp4", "v.webm", "v.gif", "odd.MP4"}));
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
  } catch (const VideoError& e) {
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
  { std::ofstream(fake) << "#!/bin/sh\necho 'starting' >&2\necho 'Unknown encoder libx264' >&2\nexit 1\n"; }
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
  ExpectError([&] { VideoSink sink(bad); }, "not a device or a pipe");
  ASSERT_EQ(unlink(bad.path.c_str()), 0);

  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"keep.mp4", "fake-ffmpeg", "nothing-here"}));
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
