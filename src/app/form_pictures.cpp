// The Pictures page: the target folder, the series of pictures, and the
// red mark of a series input that could not be used.
#include "app/dispatch.h"
#include "app/export.h"
#include "app/folder_picker.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "app/picture_jobs.h"
#include "base/failure.h"
#include "base/number_text.h"
#include "io/file_output.h"
#include "io/image_file.h"
#include "model/helix.h"
#include "model/series.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace torvisk {

namespace {

const Fl_Color kRed = ToFlColor(clRed);

bool IsRed(const Fl_Widget* box) { return box->color() == kRed; }

void MarkRed(Fl_Widget* box) {
  box->color(kRed);
  box->redraw();
}

constexpr const char* kSeriesCaption = "Save all pictures (bmp)";

// Under the series button, fitted to its place (the label keeps it whole,
// as its tooltip does), and in the status strip on one line.
void ShowProgress(TForm1& form, const std::string& text) {
  PicturesPage& pic = form.Pictures();
  pic.LabelProgress->copy_label(text.c_str());
  pic.LabelProgress->copy_tooltip(text.empty() ? nullptr : text.c_str());
  pic.LabelProgress->redraw();
  std::string line = text;
  for (std::string::size_type nl; (nl = line.find('\n')) != std::string::npos;) line.replace(nl, 1, "   ");
  form.StatusBar1->SetMessage(TStatusBar::kSeries, line);
}

// The series button reads "Stop" while the series runs, and is released
// however the series ends.
class SeriesRun {
 public:
  explicit SeriesRun(TForm1& form) : form_(form) { form.Pictures().SeriesRunning = true; }
  ~SeriesRun() {
    form_.Pictures().SeriesRunning = false;
    if (!form_.Destroyed()) {
      form_.Pictures().SButtonSave->label(kSeriesCaption);
      form_.Pictures().SButtonSave->value(0);
      form_.Pictures().SButtonSave->redraw();
    }
  }
  SeriesRun(const SeriesRun&) = delete;
  SeriesRun& operator=(const SeriesRun&) = delete;

 private:
  TForm1& form_;
};

}  // namespace

FolderPicker& PictureFolders(TForm1& form) { return *form.Pictures().Folders; }

void TForm1::InitPictureFolders() {
  PicturesPage& pic = Pictures();
  pic.Folders = std::make_unique<FolderPicker>();
  pic.Folders->OnChange = [this](const std::string& folder) { CurrentDirectory = folder; };
  pic.Folders->Bind(pic.DriveComboBox1, pic.DirectoryListBox1, pic.LabelDIR);
}

void TForm1::DriveComboBox1Change(Fl_Widget*) { Pictures().Folders->PlaceChosen(); }

void TForm1::DirectoryListBox1ContextMenu(Fl_Widget*) {
  static const char* const items[] = {kNewFolderItem};
  const char* picked = Dialogs.popUpMenu(items, 1);
  if (!picked || std::string(picked) != kNewFolderItem) return;
  FolderPicker& folders = *Pictures().Folders;
  std::string name;
  const std::string question = "Name of the new folder in " + folders.Folder() + ":";
  if (!Dialogs.askText("New folder", question.c_str(), &name)) return;
  std::string error;
  if (!folders.MakeFolder(name, &error)) ReportError(error.c_str());
}

void TForm1::DirectoryListBox1Change(Fl_Widget*) {
  const bool enter = (Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) ||
                     ((Fl::event() == FL_PUSH || Fl::event() == FL_RELEASE) && Fl::event_clicks() != 0);
  Pictures().Folders->ListClicked(enter);
}

void TForm1::SButtonSaveClick(Fl_Widget*) {
  PicturesPage& pic = Pictures();
  if (!pic.SButtonSave->value()) {
    // The click that releases the button stops a series drawn on its thread;
    // one on the event loop sees the button up after its picture.
    if (seriesJob_) seriesJob_->Stop();
    return;
  }
  if (pic.SeriesRunning || seriesJob_) return;

  SeriesFields fields{App.SeriesWStart, App.SeriesWEnd, App.SeriesCount};
  SeriesMarks marks{IsRed(pic.EditWpocz), IsRed(pic.EditWkonc), IsRed(pic.EditWN)};
  SeriesPlan plan;
  const bool runs =
      PrepareSeries(pic.EditWpocz->value(), pic.EditWkonc->value(), pic.EditWN->value(), fields, marks, &plan);
  App.SeriesWStart = fields.start;
  App.SeriesWEnd = fields.end;
  App.SeriesCount = fields.count;
  // Each box refused says why in its tooltip, as when it is left.
  const std::pair<bool, Fl_Widget*> refused[] = {
      {marks.start, pic.EditWpocz}, {marks.end, pic.EditWkonc}, {marks.count, pic.EditWN}};
  for (const auto& [mark, box] : refused) {
    if (!mark || IsRed(box)) continue;
    EditBoxLeave(box);
    if (!IsRed(box)) MarkRed(box);
  }

  if (!runs) {
    SeriesRun released(*this);
    return;
  }
  const std::string prefix = pic.EditNameFiles->value();
  std::vector<double> ws;
  std::vector<std::string> files;
  for (std::int32_t j = 0; j <= plan.count; ++j) {
    ws.push_back(plan.w(j));
    files.push_back(SeriesFileName(CurrentDirectory, prefix, plan.number(j), ".bmp"));
  }
  if (!MayReplaceSeries(files)) {
    SeriesRun released(*this);
    return;
  }
  if (DrawSavesOnThread && StartSeriesJob(ws, files)) return;

  SeriesRun run(*this);
  // The window comes back to its own w when the series is over.
  const double wBefore = App.w;
  const long long total = static_cast<long long>(plan.count) + 1;
  long long written = 0;
  pic.SButtonSave->label("Stop");
  pic.SButtonSave->redraw();
  const std::string totalText = std::to_string(total);
  std::string lastFile;
  for (std::int32_t j = 0; j <= plan.count; ++j) {
    const std::string number = plan.number(j);
    App.w = plan.w(j);
    const std::string progress = "picture " + std::to_string(j + 1) + " of " + totalText;
    // With the last file written under it.
    ShowProgress(*this, lastFile.empty() ? progress : progress + "\n" + lastFile);
    SBarWsrChange(pic.SButtonSave);
    // The repaint that follows the chain is the frame that is saved.
    const RgbImage picture = CapturePanel(*this, pic.SButtonSave);
    const std::string file = prefix + number + ".bmp";
    const std::string& name = files[static_cast<std::size_t>(j)];
    try {
      WriteImageFile(name, picture);
    } catch (const Failure& f) {
      // The pictures written so far stay; the button comes up before the
      // message shows.
      pic.SButtonSave->value(0);
      pic.SButtonSave->label(kSeriesCaption);
      pic.SButtonSave->redraw();
      FinishSeries(wBefore, written, total, true);
      ReportError(f.what());
      return;
    }
    ++written;
    lastFile = file;
    ShowProgress(*this, progress + "\n" + lastFile);
    Dialogs.seriesEvents(*this);
    if (Destroyed() || App.GlContext.Initialized != 1 || !pic.SButtonSave->value()) break;
  }
  if (!Destroyed()) FinishSeries(wBefore, written, total, written < total);
}

void TForm1::FinishSeries(double wBefore, long long written, long long total, bool stopped) {
  ShowSeriesResult(written, total, stopped);
  App.w = wBefore;
  SBarWsrChange(this);
}

void TForm1::ShowSeriesResult(long long written, long long total, bool stopped) {
  PicturesPage& pic = Pictures();
  ShowProgress(*this, std::to_string(written) + " of " + std::to_string(total) + " pictures written to " +
                        (CurrentDirectory.empty() ? std::string(".") : CurrentDirectory) + (stopped ? "; stopped" : ""));
  // The folder list shows what the series made.
  pic.Folders->Refresh();
}

bool TForm1::MayReplaceSeries(const std::vector<std::string>& files) {
  std::vector<const std::string*> there;
  int readOnly = 0;
  for (const std::string& f : files) {
    struct stat st {};
    if (::stat(f.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    there.push_back(&f);
    if (IsReadOnlyFile(f)) ++readOnly;
  }
  if (there.empty()) return true;
  if (there.size() == 1) return MayReplace(*there.front());
  const std::string first = *there.front();
  const std::string::size_type slash = first.rfind('/');
  std::string question = std::to_string(there.size()) + " pictures named " +
                         (slash == std::string::npos ? first : first.substr(slash + 1)) + " ... are in this folder";
  if (readOnly > 0) question += "; " + std::to_string(readOnly) + (readOnly == 1 ? " is" : " are") + " read-only";
  question += ". Replace them?";
  return Dialogs.confirmReplace(question.c_str());
}

bool TForm1::StartSeriesJob(const std::vector<double>& w, const std::vector<std::string>& files) {
  PicturesPage& pic = Pictures();
  GraphicsPage& gr = Graphics();
  SeriesRopes ropes;
  ropes.rope.strandCount = App.StrandCount;
  // The rope and density each picture's apply step would read from the
  // boxes, within the limits it puts them in.
  const auto typedRope = TextToFloat(gr.EditLRazem->value());
  const auto typedDensity = TextToInt(gr.EditNaObw->value());
  const double rope = typedRope ? *typedRope : App.RopeLength;
  ropes.rope.ropeLength = !(rope >= kMinRopeLength) ? kMinRopeLength : (rope > kMaxRopeLength ? kMaxRopeLength : rope);
  ropes.rope.gridDensity = ClampGridDensity(typedDensity ? *typedDensity : 10);
  ropes.w = w;
  ropes.files = files;
  const long long total = static_cast<long long>(w.size());
  // "Stop" and the first picture's number from the first moment.
  pic.SButtonSave->label("Stop");
  pic.SButtonSave->redraw();
  ShowProgress(*this, "picture 1 of " + std::to_string(total));
  auto job = PictureJob::Series(CurrentViewPicture(), std::move(ropes));
  if (!job->WaitForContext()) return false;
  seriesJob_ = std::move(job);
  StartSavePoll();
  return true;
}

bool TForm1::PollSeries() {
  if (!seriesJob_) return false;
  PicturesPage& pic = Pictures();
  const PictureJob::Progress s = seriesJob_->Poll();
  if (!s.finished) {
    const long long k = std::min(s.written + 1, s.total);
    const std::string progress = "picture " + std::to_string(k) + " of " + std::to_string(s.total);
    ShowProgress(*this, s.lastFile.empty() ? progress : progress + "\n" + s.lastFile);
    return true;
  }
  seriesJob_.reset();
  pic.SButtonSave->value(0);
  pic.SButtonSave->label(kSeriesCaption);
  pic.SButtonSave->redraw();
  ShowSeriesResult(s.written, s.total, s.stopped || !s.error.empty());
  // The pictures written so far stay; the button is up before the message shows.
  if (!s.error.empty()) ReportError(s.error.c_str());
  return false;
}

void TForm1::EditNaBialo(Fl_Widget* Sender) {
  if (!Sender) return;
  // The w box keeps its tooltip colour; every box its own tooltip.
  const bool marked = IsRefused(Sender);
  Sender->color(NormalBoxColor(Sender));
  if (marked) Sender->tooltip(DefaultTooltip(Sender));
  Sender->redraw();
}

}  // namespace torvisk
