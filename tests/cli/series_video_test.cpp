/*
 * Checks that a video made by RunSeriesVideo shows the same pictures as the numbered bitmaps of
 * the series command. The fixture runs the command first and then fills a SeriesJob with the same
 * ends, count and size; the two must be changed together. The tests call RunSeriesVideo in this
 * process, read the result back with ffprobe and ffmpeg, which must be installed, and compare RGB
 * bytes by their mean difference. Jobs that must fail are checked by exit code and by an unchanged
 * folder.
 */
#include "cli/cli_series_video.h"

#include "read_bmp.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_command.h"

using namespace torvisk;

namespace {

std::vector<unsigned char> Decode(const std::string& path, int n) {
  // A plain comma would end the filter in ffmpeg's syntax, so it is escaped. The frame comes back
  // as bare RGB bytes, 64 * 96 * 3 = 18432 for these videos.
  const std::string out = RunCommandLine("ffmpeg -v error -i " + ShellQuoted(path) + " -vf 'select=eq(n\\," +
                                         std::to_string(n) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -")
                              .out;
  return {out.begin(), out.end()};
}

double MeanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  // A failed or short decode gives a huge difference, far over the limit of 5, and so fails the
  // test.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

std::vector<unsigned char> Picture(const std::string& path) {
  RgbImage image;
  std::string error;
  EXPECT_TRUE(ReadBmp(path, &image, &error)) << error;
  return image.rgb;
}

class SeriesVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    ASSERT_FALSE(dir_.empty());
    // The numbered pictures of the same series, by the program itself.
    const CommandResult r =
        RunTorvisk("series --from 0.3 --to 0.7 --count 6 --size 64x96 --jobs 2 --dir " + ShellQuoted(dir_));
    ASSERT_EQ(r.status, 0) << r.err;
    job_.plan = MakeSeriesPlan(0.3, 0.7, 6);
    // Part 1 of 1 is the whole series: 6 steps, 7 pictures.
    job_.slice = SliceOfSeries(6, 1, 1);
    job_.picture.width = 64;
    job_.picture.height = 96;
    job_.jobs = 3;
  }
  TempFolder folder_{"torvisk_series_video"};
  std::string dir_;
  SeriesJob job_;
};

TEST_F(SeriesVideo, TheSameFramesAsTheNumberedPictures) {
  struct Case {
    std::int64_t k, m;  // the slice
    const char* name;
  };
  for (const Case& c : {Case{1, 1, "all.mp4"}, Case{2, 2, "second-half.webm"}}) {
    SCOPED_TRACE(c.name);
    SeriesJob job = job_;
    job.slice = SliceOfSeries(6, c.k, c.m);
    const std::string video = dir_ + "/" + c.name;
    ASSERT_EQ(RunSeriesVideo(job, video, 12), 0);
    const long long frames = job.slice.size();
    EXPECT_EQ(RunCommandLine("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                             "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 " + ShellQuoted(video))
                  .out,
              "64,96,12/1," + std::to_string(frames) + "\n");
    // Bitmaps are numbered within the whole series, but frames start at 0 in each video, so
    // slice.first belongs to frame 0.
    const auto first = Picture(dir_ + "/helixes" + std::to_string(job.slice.first) + ".bmp");
    const auto last = Picture(dir_ + "/helixes" + std::to_string(job.slice.last) + ".bmp");
    const auto decodedFirst = Decode(video, 0), decodedLast = Decode(video, static_cast<int>(frames) - 1);
    // 4:2:0 colour halves the chroma resolution: the thin, saturated edges of
    // a small picture move a few levels on average.
    EXPECT_LT(MeanDifference(decodedFirst, first), 5.0);
    EXPECT_LT(MeanDifference(decodedLast, last), 5.0) << MeanDifference(decodedLast, first);
    // Far enough apart in w that the wrong picture would show.
    EXPECT_GT(MeanDifference(decodedFirst, last), 3 * MeanDifference(decodedFirst, first));
  }
}

TEST_F(SeriesVideo, NoFileWhenTheEncoderIsMissingOrTheJobCannotBeAVideo) {
  // The folder already holds the bitmaps, so listings are compared; a leftover partial file would
  // show too.
  const auto before = FilesIn(dir_);
  EXPECT_EQ(RunSeriesVideo(job_, dir_ + "/v.mp4", 12, "torvisk-no-such-encoder"), 1);
  SeriesJob transparent = job_;
  transparent.transparent = true;
  EXPECT_EQ(RunSeriesVideo(transparent, dir_ + "/v.mp4", 12), 2);
  EXPECT_EQ(RunSeriesVideo(job_, dir_ + "/v.mp4", 0), 1);
  EXPECT_EQ(FilesIn(dir_), before);
}

}  // namespace
