// Saving pictures of the 3D view off the event loop, and the question asked
// before any save replaces a file.
#include "app/dispatch.h"
#include "app/export.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "app/picture_jobs.h"
#include "app/view_frame.h"
#include "base/failure.h"
#include "io/file_output.h"
#include "io/image_file.h"

#include <FL/filename.H>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace torvisk {

namespace {

// How often the window looks at the saves in progress.
constexpr double kSavePollSeconds = 0.03;

constexpr const char* kPictureFilter = "bmp\t*.bmp\npng\t*.png\nall\t*";

std::string NameInFolder(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of filter line k ("bmp\t*.bmp" gives ".bmp"), empty for "*".
std::string FilterExtension(const char* filter, int k) {
  std::string lines = filter ? filter : "";
  int at = 0;
  std::string::size_type from = 0;
  while (at < k && from != std::string::npos) {
    from = lines.find('\n', from);
    if (from != std::string::npos) ++from;
    ++at;
  }
  if (from == std::string::npos) return {};
  const std::string line = lines.substr(from, lines.find('\n', from) - from);
  const std::string::size_type star = line.find("*.");
  return star == std::string::npos ? std::string() : line.substr(star + 1);
}

}  // namespace

std::string TForm1::NameWithExtension(const std::string& name, const char* filter, int filterChosen) {
  if (name.empty() || *fl_filename_ext(name.c_str())) return name;
  std::string ext = FilterExtension(filter, filterChosen < 0 ? 0 : filterChosen);
  if (ext.empty()) ext = FilterExtension(filter, 0);
  return name + ext;
}

bool TForm1::MayReplace(const std::string& name) {
  struct stat st {};
  // A name that is free, or a folder (which the write then refuses with
  // its own message), is not asked about.
  if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
  const std::string shown = "'" + NameInFolder(name) + "'";
  const bool readOnly = IsReadOnlyFile(name);
  const std::string question =
      readOnly ? shown + " exists and is read-only. Replace it?" : shown + " exists. Replace it?";
  return Dialogs.confirmReplace(question.c_str());
}

std::optional<std::string> TForm1::AskSaveName(FileDialogFn dialog, const char* title, const char* filter) {
  std::string name;
  int chosen = 0;
  if (!dialog(title, filter, &name, &chosen)) return std::nullopt;
  name = NameWithExtension(name, filter, chosen);
  if (!MayReplace(name)) return std::nullopt;
  return name;
}

ViewPicture TForm1::CurrentViewPicture() const {
  ViewPicture p;
  p.colors = App.SceneColors;
  p.switches = Switches();
  std::copy(ViewMatrix, ViewMatrix + 16, p.viewMatrix);
  const GRAFVCL& vw = App.ViewWindow;
  p.xmin = vw.XMin();
  p.xmax = vw.XMax();
  p.ymin = vw.YMin();
  p.ymax = vw.YMax();
  p.width = Panel->w();
  p.height = Panel->h();
  p.smoothEdges = smoothEdges_;
  return p;
}

bool TForm1::SavesRunning() const { return !pictureJobs_.empty() || seriesJob_ != nullptr; }

void TForm1::StopSaves() {
  for (auto& job : pictureJobs_) job->Stop();
  if (seriesJob_) seriesJob_->Stop();
}

void TForm1::EndSaves() {
  Fl::remove_timeout(SavePollCallback, this);
  savePolling_ = false;
  // A picture whose name the user gave is still written when the window
  // closes; everything else stops (a series keeps the pictures it wrote).
  if (seriesJob_) seriesJob_->Stop();
  for (auto& job : pictureJobs_) {
    if (job->FileName().empty()) continue;
    job->Wait();
    const PictureJob::Progress s = job->Poll();
    if (!s.error.empty()) std::fprintf(stderr, "torvisk: %s\n", s.error.c_str());
  }
  StopSaves();
  pictureJobs_.clear();
  seriesJob_.reset();
}

void TForm1::StartSavePoll() {
  if (savePolling_) return;
  savePolling_ = true;
  Fl::add_timeout(kSavePollSeconds, SavePollCallback, this);
}

void TForm1::SavePollCallback(void* data) {
  TForm1* form = static_cast<TForm1*>(data);
  form->savePolling_ = false;
  Dispatch(*form, [&] { form->PollSaves(); });
}

void TForm1::PollSaves() {
  std::vector<std::string> errors;
  std::string saving;
  for (auto it = pictureJobs_.begin(); it != pictureJobs_.end();) {
    const PictureJob::Progress s = (*it)->Poll();
    if (s.finished) {
      if (!s.error.empty()) errors.push_back(s.error);
      it = pictureJobs_.erase(it);
      continue;
    }
    if (saving.empty() && !(*it)->FileName().empty()) {
      saving = "Saving " + NameInFolder((*it)->FileName());
      if (s.passes > 1) saving += ": pass " + std::to_string(std::min(s.passesDone + 1, s.passes)) + " of " +
                                  std::to_string(s.passes);
    }
    ++it;
  }
  Fl_Box* label = Graphics().LabelSaving;
  if (saving != (label->label() ? label->label() : "")) {
    label->copy_label(saving.c_str());
    label->copy_tooltip(saving.empty() ? nullptr : saving.c_str());
    label->redraw();
  }
  StatusBar1->SetMessage(TStatusBar::kSaving, saving);
  const bool series = PollSeries();
  if (!pictureJobs_.empty() || series) StartSavePoll();
  // A message box runs events of its own: the poll goes on meanwhile.
  for (const std::string& e : errors) ReportError(e.c_str());
}

void TForm1::Button5Click(Fl_Widget* Sender) {
  // The picture is what the view shows now, before the dialog opens; the
  // thread draws it meanwhile.
  std::shared_ptr<PictureJob> job;
  if (DrawSavesOnThread) {
    HelixState rope;
    CopyRope(App, rope);
    job = PictureJob::Picture(CurrentViewPicture(), std::move(rope));
    if (job->WaitForContext()) {
      pictureJobs_.push_back(job);
      StartSavePoll();
    } else {
      job.reset();
    }
  }
  RgbImage picture;
  if (!job) picture = CapturePanel(*this, Sender);
  const std::optional<std::string> asked = AskSaveName(Dialogs.savePicture, "Zapis bitmapy", kPictureFilter);
  if (!asked) {
    // It ends by itself at its next step; the poll lets it go.
    if (job) job->Stop();
    return;
  }
  const std::string& name = *asked;
  if (!job) {
    try {
      WriteImageFile(name, picture);
    } catch (const Failure& f) {
      ReportError(f.what());
    }
    return;
  }
  job->WriteTo(name);
}

}  // namespace torvisk
