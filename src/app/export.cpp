// Saving pictures: one picture to a chosen file, or a numbered series into
// the folder of the Pictures page.
#include "app/export.h"

#include "app/dispatch.h"
#include "app/folder_picker.h"
#include "app/form.h"
#include "model/series.h"
#include "render/read_back.h"

#include <FL/Fl_Native_File_Chooser.H>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace {

bool NativeSaveDialog(const char* title, const char* filter, std::string* name) {
  Fl_Native_File_Chooser chooser;
  chooser.title(title);
  chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
  chooser.filter(filter);
  // No overwrite prompt and no default extension: the name is used as typed.
  chooser.options(Fl_Native_File_Chooser::NO_OPTIONS);
  if (chooser.show() != 0) return false;
  const char* chosen = chooser.filename();
  if (!chosen || !*chosen) return false;
  *name = chosen;
  return true;
}

void CheckEvents(TForm1&) { Fl::check(); }

const Fl_Color kRed = ToFlColor(RgbColor(255, 0, 0));

bool IsRed(const Fl_Widget* box) { return box->color() == kRed; }

void MarkRed(Fl_Widget* box) {
  box->color(kRed);
  box->redraw();
}

// One picker a form; a form built later at the same address replaces it.
std::map<const TForm1*, std::unique_ptr<FolderPicker>>& Pickers() {
  static std::map<const TForm1*, std::unique_ptr<FolderPicker>> pickers;
  return pickers;
}

// Forms with a series in hand: a press of the button while its events are
// processed must not start a second series inside the first.
std::set<const TForm1*>& RunningSeries() {
  static std::set<const TForm1*> running;
  return running;
}

// Releases the series button however the series ends.
class SeriesRun {
 public:
  explicit SeriesRun(TForm1& form) : form_(form) { RunningSeries().insert(&form); }
  ~SeriesRun() {
    RunningSeries().erase(&form_);
    if (!form_.Destroyed()) {
      form_.SButtonSave->value(0);
      form_.SButtonSave->redraw();
    }
  }
  SeriesRun(const SeriesRun&) = delete;
  SeriesRun& operator=(const SeriesRun&) = delete;

 private:
  TForm1& form_;
};

}  // namespace

SaveDialogFn SaveBitmapDialog = NativeSaveDialog;
SeriesEventsFn ProcessSeriesEvents = CheckEvents;

RgbImage CapturePanel(TForm1& form, Fl_Widget* sender) {
  if (App.GlContext.Initialized != 1) throw TextError("CapturePanel: the 3D view has no OpenGL context");
  RgbImage image;
  std::function<void()> saved = std::move(form.BeforePresent);
  struct Restore {
    TForm1& form;
    std::function<void()>& saved;
    ~Restore() { form.BeforePresent = std::move(saved); }
  } restore{form, saved};
  form.BeforePresent = [&] {
    if (saved) saved();
    image = ReadBackBuffer(form.Panel->w(), form.Panel->h());
  };
  form.PaintBoxPaint(sender);
  if (image.rgb.empty()) throw TextError("CapturePanel: the 3D view drew no frame");
  return image;
}

FolderPicker& PictureFolders(TForm1& form) {
  std::unique_ptr<FolderPicker>& p = Pickers()[&form];
  if (!p) p = std::make_unique<FolderPicker>();
  return *p;
}

void TForm1::InitPictureFolders() {
  std::unique_ptr<FolderPicker>& p = Pickers()[this];
  p = std::make_unique<FolderPicker>();
  p->OnChange = [this](const std::string& folder) { CurrentDirectory = folder; };
  p->Bind(DriveComboBox1, DirectoryListBox1, LabelDIR);
}

void TForm1::DriveComboBox1Change(Fl_Widget*) { PictureFolders(*this).PlaceChosen(); }

void TForm1::DirectoryListBox1Change(Fl_Widget*) {
  const bool enter = (Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) ||
                     ((Fl::event() == FL_PUSH || Fl::event() == FL_RELEASE) && Fl::event_clicks() != 0);
  PictureFolders(*this).ListClicked(enter);
}

void TForm1::Button5Click(Fl_Widget* Sender) {
  // Taken before the dialog opens; the state does not change meanwhile.
  const RgbImage picture = CapturePanel(*this, Sender);
  std::string name;
  if (!SaveBitmapDialog("Zapis bitmapy", "bmp\t*.bmp\nall\t*.*", &name)) return;
  std::string error;
  if (!WriteImageFile(name, picture, &error)) ReportError(error.c_str());
}

void TForm1::SButtonSaveClick(Fl_Widget*) {
  if (!SButtonSave->value()) return;
  if (RunningSeries().count(this)) return;

  SeriesFields fields{App.SeriesWStart, App.SeriesWEnd, App.SeriesCount};
  SeriesMarks marks{IsRed(EditWpocz), IsRed(EditWkonc), IsRed(EditWN)};
  SeriesPlan plan;
  const bool runs = PrepareSeries(EditWpocz->value(), EditWkonc->value(), EditWN->value(), fields, marks, &plan);
  App.SeriesWStart = fields.start;
  App.SeriesWEnd = fields.end;
  App.SeriesCount = fields.count;
  if (marks.start && !IsRed(EditWpocz)) MarkRed(EditWpocz);
  if (marks.end && !IsRed(EditWkonc)) MarkRed(EditWkonc);
  if (marks.count && !IsRed(EditWN)) MarkRed(EditWN);

  SeriesRun run(*this);
  if (!runs) return;
  for (std::int32_t j = 0; j <= plan.count; ++j) {
    const std::string number = plan.number(j);
    App.w = plan.w(j);
    SBarWsrChange(SButtonSave);
    // The repaint that follows the chain is the frame that is saved.
    const RgbImage picture = CapturePanel(*this, SButtonSave);
    const std::string name = SeriesFileName(CurrentDirectory, EditNameFiles->value(), number, ".bmp");
    std::string error;
    if (!WriteImageFile(name, picture, &error)) {
      // The pictures written so far stay; the button comes up before the
      // message shows.
      SButtonSave->value(0);
      SButtonSave->redraw();
      ReportError(error.c_str());
      return;
    }
    ProcessSeriesEvents(*this);
    if (Destroyed() || App.GlContext.Initialized != 1 || !SButtonSave->value()) break;
  }
}
