#pragma once
// A series as one video instead of numbered pictures: the same pictures,
// rendered by the one worker pool, reach the encoder in order.
#include "cli/cli_series_run.h"

#include <string>

namespace torvisk {

// Renders the pictures of job.slice (job.picture, job.plan, job.jobs and
// job.progressBar are used; the names and folder are not) into the video at
// videoPath, at fps frames a second, through `program` (ffmpeg). Returns the
// exit status: 0 when the whole video was written, 1 after a failure
// (reported in one line on stderr; no video file is left), 2 when the job
// asks for what a video cannot hold (a transparent background), 128 + the
// signal after a stop (the encoder stopped, the old file kept).
int RunSeriesVideo(const SeriesJob& job, const std::string& videoPath, int fps,
                   const std::string& program = "ffmpeg");

}  // namespace torvisk
