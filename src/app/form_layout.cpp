// The window's layout: every control at its place in the layout tables, and
// the rules that lay the right-hand side out again when the window or the
// splitter moves.
#include "app/chart.h"
#include "app/dispatch.h"
#include "app/form.h"
#include "app/form_pages.h"
#include "base/number_text.h"
#include "model/strands.h"

#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>

#include <string>

namespace torvisk {

namespace {
constexpr int kFontSize = 11;

// Child positions in the toolkit are relative to the enclosing window; the
// layout is given relative to each parent's client area. Builder keeps the
// client origin of the parent being filled and is the one place that converts.
class Builder {
 public:
  explicit Builder(int ox = 0, int oy = 0) : ox_(ox), oy_(oy) {}
  template <class W, class... Extra>
  W* Make(int x, int y, int w, int h, Extra... extra) {
    W* widget = new W(extra..., ox_ + x, oy_ + y, w, h);
    widget->labelsize(kFontSize);
    return widget;
  }
  Builder Inside(int x, int y) const { return Builder(ox_ + x, oy_ + y); }

 private:
  int ox_, oy_;
};

// A label keeps its text inside its own area: where the text is wider than
// the size the layout gives it, the type steps down a size, and only a text
// still too wide widens the label.
void FitLabel(Fl_Widget* label) {
  if (!label->label() || !*label->label()) return;
  auto measure = [label](int size, int& tw, int& th) {
    fl_font(label->labelfont(), size);
    tw = th = 0;
    fl_measure(label->label(), tw, th, 0);
  };
  int tw = 0, th = 0;
  measure(label->labelsize(), tw, th);
  if (tw > label->w()) {
    int smallerW = 0, smallerH = 0;
    measure(label->labelsize() - 1, smallerW, smallerH);
    if (smallerW <= label->w()) {
      label->labelsize(label->labelsize() - 1);
      tw = smallerW;
      th = smallerH;
    }
  }
  label->size(tw > label->w() ? tw : label->w(), th > label->h() ? th : label->h());
}

// A button's caption keeps inside the button: the size steps down until it fits.
void FitCaption(Fl_Widget* button) {
  for (int size = kFontSize; size >= 8; --size) {
    button->labelsize(size);
    fl_font(button->labelfont(), size);
    int tw = 0, th = 0;
    fl_measure(button->label(), tw, th, 0);
    if (tw + 6 <= button->w()) return;
  }
}

TLabel* MakeLabel(Builder& b, int x, int y, int w, int h, const char* text) {
  TLabel* label = b.Make<TLabel>(x, y, w, h);
  label->label(text);
  label->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
  // Its own background, so that a repaint of the label alone wipes it clean.
  label->box(FL_FLAT_BOX);
  label->color(ToFlColor(clBtnFace));
  FitLabel(label);
  return label;
}

Fl_Box* MakeBoldLabel(Builder& b, int x, int y, int w, int h, const char* text, TColor color, int size = kFontSize) {
  Fl_Box* label = MakeLabel(b, x, y, w, h, text);
  label->labelfont(FL_HELVETICA_BOLD);
  label->labelsize(size);
  label->labelcolor(ToFlColor(color));
  FitLabel(label);
  return label;
}

template <class E>
void SetupEdit(E* edit, const std::string& text) {
  edit->textsize(kFontSize);
  edit->textfont(FL_HELVETICA);
  edit->value(text.c_str());
  edit->color(ToFlColor(clWindow));
}

void SetupReadOnly(Fl_Input* edit, const char* text, const char* hint) {
  SetupEdit(edit, text);
  edit->readonly(1);
  edit->tooltip(hint);
}

// Every callback goes through here: the form, the handler and the sender.
template <void (TForm1::*Handler)(Fl_Widget*)>
void Forward(Fl_Widget* sender, void* form) {
  TForm1& f = *static_cast<TForm1*>(form);
  Dispatch(f, [&] { (f.*Handler)(sender); });
}

Fl_Group* MakeSheet(Builder& b, int x, int y, int w, int h, const char* caption) {
  Fl_Group* sheet = b.Make<Fl_Group>(x, y, w, h);
  sheet->label(caption);
  sheet->box(FL_NO_BOX);
  sheet->color(ToFlColor(clBtnFace));
  sheet->selection_color(ToFlColor(clBtnFace));
  return sheet;
}

// The Parameters page's controls, placed in their sheet.
void BuildParametersPage(TForm1* form, Builder& sheet, ParametersPage& par) {
  par.Label1 = MakeLabel(sheet, 19, 5, 17, 13, "w =");
  par.Label5 = MakeLabel(sheet, 19, 29, 17, 13, "w =");
  par.EditWsr = sheet.Make<TEditWsr>(40, 26, 109, 21, form);
  SetupEdit(par.EditWsr, FormatNumber(0.707107));
  par.EditWsr->color(ToFlColor(clInfoBk));
  par.EditWsr->tooltip("Entering data - Enter");
  par.EditWsr->when(FL_WHEN_CHANGED);
  par.EditWsr->callback(Forward<&TForm1::EditNaBialo>, form);
  par.Label16 = MakeBoldLabel(sheet, 174, 26, 75, 20, "w=H/Lav", RgbColor(0, 0, 0), 16);
  par.Label2 = MakeBoldLabel(sheet, 79, 120, 21, 13, " R=", clRed);
  par.EditRz = sheet.Make<Fl_Input>(103, 116, 70, 21);
  SetupReadOnly(par.EditRz, "EditRz", "external radius vector");
  par.Label4 = MakeBoldLabel(sheet, 85, 142, 17, 13, "H=", clMaroon);
  par.EditH = sheet.Make<Fl_Input>(103, 138, 70, 21);
  SetupReadOnly(par.EditH, "EditH", "pitch");
  par.Label7 = MakeBoldLabel(sheet, 71, 164, 29, 13, "Lav=", RgbColor(119, 30, 172));
  par.EditLsr = sheet.Make<Fl_Input>(103, 161, 70, 21);
  SetupReadOnly(par.EditLsr, "EditLsr", "average lenght");
  par.Label9 = MakeBoldLabel(sheet, 83, 188, 16, 13, "K=", RgbColor(0, 198, 0));
  par.EditKz = sheet.Make<Fl_Input>(103, 184, 70, 21);
  SetupReadOnly(par.EditKz, "EditKz", "external curvature");
  // The strand count, in the free band between the w box and the values,
  // last in the tab order.
  par.LabelStrands = MakeLabel(sheet, 50, 83, 50, 13, "strands =");
  par.ComboBoxStrands = sheet.Make<Fl_Choice>(103, 79, 70, 21);
  par.ComboBoxStrands->textsize(kFontSize);
  for (int n = kMinStrandCount; n <= kMaxStrandCount; ++n) par.ComboBoxStrands->add(std::to_string(n).c_str());
  par.ComboBoxStrands->value(2 - kMinStrandCount);  // two strands at start-up
  par.ComboBoxStrands->tooltip("strands of the rope");
  par.ComboBoxStrands->callback(Forward<&TForm1::ComboBoxStrandsChange>, form);
  // The core strand above it, in the band under the w box: its box, its
  // colour and its hide switch, after the strands in the tab order.
  par.LabelCore = MakeLabel(sheet, 62, 57, 38, 13, "core =");
  par.EditCore = sheet.Make<TEditCore>(103, 53, 70, 21, form);
  SetupEdit(par.EditCore, "");
  par.EditCore->when(FL_WHEN_CHANGED);
  par.EditCore->callback(Forward<&TForm1::EditNaBialo>, form);
  par.ShapeCore = sheet.Make<TShape>(180, 57, 20, 14, form, SlotColor(DefaultSceneColors().slot[kCoreColorSlot]));
  par.ChBoxCore = sheet.Make<Fl_Check_Button>(206, 55, 55, 17);
  par.ChBoxCore->label("core");
  par.ChBoxCore->callback(Forward<&TForm1::PaintBoxPaint>, form);
  // The special ropes beside it and the derived numbers beside the values,
  // in the free space on the right, after the strands in the tab order.
  par.ButtonOptimum = sheet.Make<Fl_Menu_Button>(180, 79, 111, 21);
  par.EditDerived = sheet.Make<Fl_Multiline_Output>(180, 112, 111, 93);
  SetupRopeNumbers(form, par, kFontSize);
}

// The Graphics page's controls, placed in their sheet.
void BuildGraphicsPage(TForm1* form, Builder& sheet, GraphicsPage& gr) {
  // Frames first, so that what they frame is drawn over them.
  gr.Bevel3 = sheet.Make<Fl_Box>(191, 40, 90, 113);
  gr.Bevel3->box(FL_ENGRAVED_FRAME);
  gr.Bevel1 = sheet.Make<Fl_Box>(191, 160, 90, 65);
  gr.Bevel1->box(FL_ENGRAVED_FRAME);

  // In tab order.
  gr.EditNaObw = sheet.Make<TEditChecked>(8, 55, 33, 21, form, true);
  SetupEdit(gr.EditNaObw, "40");
  gr.Button1 = sheet.Make<Fl_Button>(10, 76, 118, 17);
  gr.Button1->label("Apply");
  gr.Button1->callback(Forward<&TForm1::Button1Click>, form);
  gr.EditLRazem = sheet.Make<TEditDblClick>(8, 34, 33, 21, form);
  SetupEdit(gr.EditLRazem, "40");
  // Editing either box clears the mark of a value it could not use.
  for (Fl_Input* edit : {gr.EditNaObw, static_cast<Fl_Input*>(gr.EditLRazem)}) {
    edit->when(FL_WHEN_CHANGED);
    edit->callback(Forward<&TForm1::EditNaBialo>, form);
  }
  gr.Button5 = sheet.Make<Fl_Button>(15, 150, 122, 23);
  gr.Button5->label("Save picture to file (bmp)");
  gr.Button5->callback(Forward<&TForm1::Button5Click>, form);
  gr.ChBoxGrid = sheet.Make<Fl_Check_Button>(8, 104, 97, 17);
  gr.ChBoxGrid->label("View grid");
  gr.ChBoxAkum = sheet.Make<Fl_Check_Button>(8, 120, 49, 17);
  gr.ChBoxAkum->label("quality");
  gr.ChBoxH2 = sheet.Make<Fl_Check_Button>(203, 168, 55, 17);
  gr.ChBoxH2->label("helix 2");
  gr.ChBoxKoncowke = sheet.Make<Fl_Check_Button>(203, 184, 55, 17);
  gr.ChBoxKoncowke->label("tip");
  gr.ChBoxLine = sheet.Make<Fl_Check_Button>(203, 200, 55, 17);
  gr.ChBoxLine->label("line");
  for (Fl_Check_Button* box : {gr.ChBoxGrid, gr.ChBoxAkum, gr.ChBoxH2, gr.ChBoxKoncowke, gr.ChBoxLine})
    box->callback(Forward<&TForm1::PaintBoxPaint>, form);

  gr.Label23 = MakeLabel(sheet, 16, 5, 17, 13, "w =");
  gr.Label10 = MakeLabel(sheet, 44, 38, 86, 13, "Lenght used  rope");
  gr.Label14 = MakeLabel(sheet, 46, 57, 55, 13, "Density grid");
  gr.Label15 = MakeLabel(sheet, 11, 181, 140, 13, "MouseDown + Move - Rotate");
  gr.Label12 = MakeLabel(sheet, 9, 197, 150, 13, "Ctrl+MouseDown+Move - Scale");
  // These two sit on their frame's top edge and hide it behind them.
  gr.Label17 = MakeLabel(sheet, 199, 32, 29, 13, "Colors");
  gr.Label26 = MakeLabel(sheet, 199, 154, 22, 13, "Hide");

  gr.Shape0 = sheet.Make<TShape>(201, 47, 20, 14, form, RgbColor(222, 80, 119));
  gr.Shape1 = sheet.Make<TShape>(201, 64, 20, 14, form, RgbColor(0, 128, 0));
  gr.Shape2 = sheet.Make<TShape>(201, 82, 20, 13, form, RgbColor(249, 88, 19));
  gr.Shape3 = sheet.Make<TShape>(201, 98, 20, 14, form, RgbColor(61, 148, 173));
  gr.Shape4 = sheet.Make<TShape>(201, 114, 20, 14, form, RgbColor(255, 0, 255));
  gr.Shape5 = sheet.Make<TShape>(201, 130, 20, 13, form, RgbColor(255, 0, 0));
  gr.Label19 = MakeLabel(sheet, 224, 48, 17, 13, "box");
  gr.Label18 = MakeLabel(sheet, 224, 64, 31, 15, "helix 1");
  gr.Label20 = MakeLabel(sheet, 224, 82, 30, 13, "helix 2");
  gr.Label6 = MakeLabel(sheet, 225, 98, 32, 13, "handle");
  gr.Label21 = MakeLabel(sheet, 224, 115, 36, 13, "cylinder");
  gr.Label3 = MakeLabel(sheet, 227, 129, 26, 13, "arrow");
  // In the free band under the gesture help.
  gr.LabelSaving = MakeLabel(sheet, 9, 214, 178, 13, "");
}

// The Pictures page's controls, placed in their sheet.
void BuildPicturesPage(TForm1* form, Builder& sheet, PicturesPage& pic) {
  pic.EditWpocz = sheet.Make<TEditChecked>(72, 32, 65, 21, form);
  SetupEdit(pic.EditWpocz, LocalizeDecimal("0.3"));
  pic.EditWkonc = sheet.Make<TEditChecked>(72, 56, 65, 21, form);
  SetupEdit(pic.EditWkonc, "1");
  pic.EditWN = sheet.Make<TEditChecked>(72, 80, 65, 21, form);
  SetupEdit(pic.EditWN, "50");
  pic.EditNameFiles = sheet.Make<Fl_Input>(72, 104, 65, 21);
  SetupEdit(pic.EditNameFiles, "helixes");
  for (Fl_Input* edit : {pic.EditWpocz, pic.EditWkonc, pic.EditWN, pic.EditNameFiles}) {
    edit->when(FL_WHEN_CHANGED);
    edit->callback(Forward<&TForm1::EditNaBialo>, form);
  }
  pic.DriveComboBox1 = sheet.Make<Fl_Choice>(144, 48, 145, 19);
  pic.DriveComboBox1->textsize(kFontSize);
  pic.DriveComboBox1->callback(Forward<&TForm1::DriveComboBox1Change>, form);
  pic.DirectoryListBox1 = sheet.Make<TDirectoryList>(144, 72, 145, 121, form);
  pic.DirectoryListBox1->textsize(kFontSize);
  pic.DirectoryListBox1->callback(Forward<&TForm1::DirectoryListBox1Change>, form);
  pic.SButtonSave = sheet.Make<Fl_Toggle_Button>(8, 144, 129, 25);
  pic.SButtonSave->label("Save all pictures (bmp)");
  pic.SButtonSave->callback(Forward<&TForm1::SButtonSaveClick>, form);
  // Pressed, it looks pressed: sunk and darker.
  pic.SButtonSave->down_box(FL_DOWN_BOX);
  pic.SButtonSave->selection_color(fl_rgb_color(170, 185, 205));

  pic.Label8 = MakeLabel(sheet, 17, 5, 17, 13, "w =");
  pic.Label11 = MakeLabel(sheet, 25, 35, 43, 13, "W start =");
  pic.Label13 = MakeLabel(sheet, 27, 59, 41, 13, "W end =");
  pic.Label22 = MakeLabel(sheet, 11, 83, 57, 13, "N pictures =");
  pic.Label24 = MakeLabel(sheet, 11, 108, 58, 13, "Name files =");
  pic.Label25 = MakeLabel(sheet, 144, 32, 41, 13, "Location");
  // A long path shows its end, the folder itself; the whole path is its tooltip.
  pic.LabelDIR = MakeLabel(sheet, 16, 200, 110, 13, "");
  static_cast<TLabel*>(pic.LabelDIR)->elideFront = true;
  // Where a running series says how far it is; empty otherwise.
  // Two lines: "picture k of n" and the last file written; at the end what
  // was written, wrapped.
  pic.LabelProgress = MakeLabel(sheet, 8, 172, 132, 27, "");
  static_cast<TLabel*>(pic.LabelProgress)->fit = true;
}

// The window's fonts, colours and caption.
void SetUpLook(TForm1& form) {
  fl_open_display();  // text is measured while the controls are made
  // The layout's sizes are measured with Nimbus Sans (Helvetica's metrics);
  // fontconfig falls back to another sans where it is missing.
  Fl::set_font(FL_HELVETICA, " Nimbus Sans");
  Fl::set_font(FL_HELVETICA_BOLD, "BNimbus Sans");
  FL_NORMAL_SIZE = kFontSize;
  Fl_Tooltip::size(kFontSize);
  Fl::background(240, 240, 240);
  form.copy_label("View helices; author: Quillmarn");
  form.color(ToFlColor(clBtnFace));
  form.labelsize(kFontSize);
}

// The page control with its three pages, as PageControl1 in the control column.
void BuildPageControl(TForm1& form, Builder& pulpit) {
  GraphicsPage& gr = form.Graphics();
  PicturesPage& pic = form.Pictures();
  form.PageControl1 = pulpit.Make<Fl_Tabs>(0, -1, 303, 262);
  form.PageControl1->color(ToFlColor(clBtnFace));
  form.PageControl1->selection_color(ToFlColor(clBtnFace));
  {
    // A tab sheet's client area starts 4 px right of and 24 px below the
    // page control's origin.
    Builder sheet = pulpit.Inside(0 + 4, -1 + 24);
    const int sw = 303 - 8, sh = 262 - 28;

    form.TabSheet1 = MakeSheet(sheet, 0, 0, sw, sh, "Parameters");
    BuildParametersPage(&form, sheet, form.Parameters());
    form.TabSheet1->end();
    form.TabSheet1->resizable(nullptr);

    form.TabSheet2 = MakeSheet(sheet, 0, 0, sw, sh, "Graphics");
    BuildGraphicsPage(&form, sheet, gr);
    form.TabSheet2->end();
    form.TabSheet2->resizable(nullptr);

    form.TabSheet3 = MakeSheet(sheet, 0, 0, sw, sh, "Pictures");
    BuildPicturesPage(&form, sheet, pic);
    form.TabSheet3->end();
    form.TabSheet3->resizable(nullptr);
  }
  for (Fl_Widget* button : {static_cast<Fl_Widget*>(gr.Button1), static_cast<Fl_Widget*>(gr.Button5),
                            static_cast<Fl_Widget*>(pic.SButtonSave)})
    FitCaption(button);
  form.PageControl1->end();
  form.PageControl1->resizable(nullptr);
  form.PageControl1->value(form.TabSheet2);
  form.PageControl1->callback(
      [](Fl_Widget*, void* f) {
        TForm1& owner = *static_cast<TForm1*>(f);
        owner.PanelPulpit->redraw();
        // The folder list is read again whenever its page is shown.
        if (owner.PageControl1->value() == owner.TabSheet3) owner.Pictures().Folders->Refresh();
      },
      &form);
}

// The left column PanelPulpit: the pages, the w scroll bar over them and the chart below.
void BuildControlColumn(TForm1& form, Builder& b) {
  form.PanelPulpit = b.Make<TPulpit>(0, 0, 302, 485);
  form.PanelPulpit->box(FL_FLAT_BOX);
  form.PanelPulpit->color(ToFlColor(clBtnFace));
  {
    Builder pulpit = b.Inside(0, 0);
    BuildPageControl(form, pulpit);

    TSBarWsr* bar = pulpit.Make<TSBarWsr>(43, 27, 222, 16, &form);
    form.SBarWsr = bar;
    bar->type(FL_HORIZONTAL);
    bar->bounds(1, 999);
    bar->step(1);
    bar->linesize(1);
    bar->slider_size(16.0 / 190.0);
    bar->value(1);
    bar->callback(Forward<&TForm1::SBarWsrChange>, &form);
    form.PanelPulpit->onTop = bar;

    form.PaintBoxWyk = pulpit.Make<TChartBox>(1, 262, 300, 300, &form);
    form.PaintBoxWyk->color(ToFlColor(clBtnFace));
  }
  form.PanelPulpit->end();
  form.PanelPulpit->resizable(nullptr);
}

// The right side PanelRight: the 3D panel with its paint box, the splitter
// and the bottom strip with the status bar.
void BuildViewSide(TForm1& form, Builder& b) {
  form.PanelRight = b.Make<Fl_Group>(302, 0, 249, 485);
  form.PanelRight->box(FL_FLAT_BOX);
  form.PanelRight->color(ToFlColor(clBtnFace));
  {
    Builder right = b.Inside(302, 0);
    form.Image2 = right.Make<Fl_Box>(118, 96, 301, 300);
    form.Image2->hide();
    form.Panel = right.Make<TPanel3D>(0, 0, 249, 481, &form);
    form.Panel->box(FL_NO_BOX);
    form.Panel->color(ToFlColor(clScrollBar));
    {
      // The panel is a window of its own: its children are placed in it.
      Builder inPanel;
      form.PaintBox = inPanel.Make<TPaintBox>(0, 0, 249, 481);
    }
    form.Panel->end();
    form.Panel->resizable(form.PaintBox);
    form.Splitter1 = right.Make<TSplitter>(0, 481, 249, 3, &form);
    form.Splitter1->box(FL_FLAT_BOX);
    form.Splitter1->color(ToFlColor(clBtnFace));
    form.PanelDol = right.Make<Fl_Group>(0, 484, 249, 1);
    form.PanelDol->box(FL_FLAT_BOX);
    form.PanelDol->color(ToFlColor(clBtnFace));
    form.PanelDol->clip_children(1);
    form.StatusBar1 = right.Make<TStatusBar>(0, 484 + 1 - 19, 249, 19);
    form.StatusBar1->box(FL_THIN_DOWN_BOX);
    form.StatusBar1->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    form.PanelDol->end();
    form.PanelDol->resizable(nullptr);
  }
  form.PanelRight->end();
  form.PanelRight->resizable(nullptr);
}

}  // namespace

void TForm1::BuildControls() {
  SetUpLook(*this);
  begin();
  Builder form;
  BuildControlColumn(*this, form);
  BuildViewSide(*this, form);
  end();
  // Realign lays the children out itself; the toolkit must not scale them.
  resizable(nullptr);
  // Smaller than this the layout does not fit: the control column and its
  // pages whole, and the 3D view at least 100 by 100 beside them (with the
  // splitter and the bottom strip under it).
  size_range(kMinWindowWidth, kMinWindowHeight, 0, 0);

  ChartPicture = DrawChartPicture();
  chartImage_ = std::make_unique<Fl_RGB_Image>(ChartPicture.rgb.data(), ChartPicture.width, ChartPicture.height, 3);
  Image2->image(chartImage_.get());

  InitPictureFolders();
  SetupTooltips();
}

void TForm1::resize(int x, int y, int w, int h) {
  const bool sized = w != this->w() || h != this->h();
  Fl_Double_Window::resize(x, y, w, h);
  if (!sized) return;
  Realign();
  Dispatch(*this, [&] { FormResize(this); });
}

void TForm1::SetPanelDolHeight(int h) {
  // The 3D panel keeps at least a sliver; the strip at least one pixel.
  const int most = this->h() - 3 - 1;
  if (h > most) h = most;
  if (h < 1) h = 1;
  if (h == panelDolHeight_) return;
  panelDolHeight_ = h;
  Realign();
}

void TForm1::Realign() {
  if (realigning_) return;
  realigning_ = true;
  const int W = w(), H = h();
  const int leftW = 302;
  const int rightW = W > leftW ? W - leftW : 1;
  PanelPulpit->resize(0, 0, leftW, H);
  PanelRight->resize(leftW, 0, rightW, H);
  const int dol = panelDolHeight_;
  const int panelH = H - dol - 3 > 1 ? H - dol - 3 : 1;
  PanelDol->resize(leftW, H - dol, rightW, dol);
  StatusBar1->resize(leftW, H - 19, rightW, 19);
  Splitter1->resize(leftW, panelH, rightW, 3);
  Panel->resize(leftW, 0, rightW, panelH);
  redraw();
  realigning_ = false;
}

void TForm1::FormResize(Fl_Widget*) {
  const int c = h(), d = panelDolHeight_;
  if (c - d >= 100) return;
  panelDolHeight_ = c > 100 ? c - 100 : 1;
  Realign();
}

}  // namespace torvisk
