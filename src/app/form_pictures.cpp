// The Pictures page: the target folder, the series of pictures, and the
// red mark of a series input that could not be used.
#include "app/dispatch.h"
#include "app/export.h"
#include "app/folder_picker.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "io/image_file.h"
#include "model/series.h"

#include <memory>
#include <string>

namespace torvisk {

namespace {

const Fl_Color kRed = ToFlColor(clRed);

bool IsRed(const Fl_Widget* box) { return box->color() == kRed; }

void MarkRed(Fl_Widget* box) {
  box->color(kRed);
  box->redraw();
}

constexpr const char* kSeriesCaption = "Save all pictures (bmp)";

void ShowProgress(PicturesPage& pic, const std::string& text) {
  pic.LabelProgress->copy_label(text.c_str());
  pic.LabelProgress->copy_tooltip(text.empty() ? nullptr : text.c_str());
  pic.LabelProgress->redraw();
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

void TForm1::DirectoryListBox1Change(Fl_Widget*) {
  const bool enter = (Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) ||
                     ((Fl::event() == FL_PUSH || Fl::event() == FL_RELEASE) && Fl::event_clicks() != 0);
  Pictures().Folders->ListClicked(enter);
}

void TForm1::SButtonSaveClick(Fl_Widget*) {
  PicturesPage& pic = Pictures();
  if (!pic.SButtonSave->value()) return;
  if (pic.SeriesRunning) return;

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

  SeriesRun run(*this);
  if (!runs) return;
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
    ShowProgress(pic, lastFile.empty() ? progress : progress + "\n" + lastFile);
    SBarWsrChange(pic.SButtonSave);
    // The repaint that follows the chain is the frame that is saved.
    const RgbImage picture = CapturePanel(*this, pic.SButtonSave);
    const std::string file = std::string(pic.EditNameFiles->value()) + number + ".bmp";
    const std::string name = SeriesFileName(CurrentDirectory, pic.EditNameFiles->value(), number, ".bmp");
    std::string error;
    if (!WriteImageFile(name, picture, &error)) {
      // The pictures written so far stay; the button comes up before the
      // message shows.
      pic.SButtonSave->value(0);
      pic.SButtonSave->label(kSeriesCaption);
      pic.SButtonSave->redraw();
      FinishSeries(wBefore, written, total, true);
      ReportError(error.c_str());
      return;
    }
    ++written;
    lastFile = file;
    ShowProgress(pic, progress + "\n" + lastFile);
    Dialogs.seriesEvents(*this);
    if (Destroyed() || App.GlContext.Initialized != 1 || !pic.SButtonSave->value()) break;
  }
  if (!Destroyed()) FinishSeries(wBefore, written, total, written < total);
}

void TForm1::FinishSeries(double wBefore, long long written, long long total, bool stopped) {
  PicturesPage& pic = Pictures();
  ShowProgress(pic, std::to_string(written) + " of " + std::to_string(total) + " pictures written to " +
                        (CurrentDirectory.empty() ? std::string(".") : CurrentDirectory) + (stopped ? "; stopped" : ""));
  App.w = wBefore;
  SBarWsrChange(this);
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
