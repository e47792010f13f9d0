#include "app/form.h"

#include "app/chart.h"
#include "app/dispatch.h"
#include "model/helix.h"
#include "base/number_text.h"
#include "render/view_rotation.h"

#define FL_INTERNALS
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cmath>
#include <string>

namespace {
constexpr int kFontSize = 11;
const TColor clBtnFace = RgbColor(240, 240, 240);
const TColor clInfoBk = RgbColor(255, 255, 225);
const TColor clWindow = RgbColor(255, 255, 255);
const TColor clScrollBar = RgbColor(200, 200, 200);
const TColor clRed = RgbColor(255, 0, 0);
const TColor clMaroon = RgbColor(128, 0, 0);

int DefaultColorChooser(const char* title, unsigned char& r, unsigned char& g, unsigned char& b) {
  return fl_color_chooser(title, r, g, b, -1);
}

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

// Labels grow to fit their text, so that none draws outside its own area
// (the font here is wider than the one the layout was made for).
void FitLabel(Fl_Widget* label) {
  if (!label->label()) return;
  fl_font(label->labelfont(), label->labelsize());
  int tw = 0, th = 0;
  fl_measure(label->label(), tw, th, 0);
  if (tw + 1 > label->w()) label->size(tw + 1, label->h());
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

Fl_Box* MakeLabel(Builder& b, int x, int y, int w, int h, const char* text) {
  Fl_Box* label = b.Make<Fl_Box>(x, y, w, h);
  label->label(text);
  label->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
  label->box(FL_NO_BOX);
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
  Dispatch([&] { (static_cast<TForm1*>(form)->*Handler)(sender); });
}

Fl_Group* MakeSheet(Builder& b, int x, int y, int w, int h, const char* caption) {
  Fl_Group* sheet = b.Make<Fl_Group>(x, y, w, h);
  sheet->label(caption);
  sheet->box(FL_NO_BOX);
  sheet->color(ToFlColor(clBtnFace));
  sheet->selection_color(ToFlColor(clBtnFace));
  return sheet;
}
}  // namespace

ColorChooserFn ChooseColorDialog = DefaultColorChooser;

Fl_Color ToFlColor(TColor c) { return fl_rgb_color(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

// ---------------------------------------------------------------- widgets

TPanel3D::TPanel3D(TForm1* form, int x, int y, int w, int h) : Fl_Window(x, y, w, h), form_(form) {}

TPanel3D::~TPanel3D() {
  // The window goes first, then the colormap made for it.
  hide();
  if (colormap_ && fl_display) XFreeColormap(fl_display, colormap_);
}

void TPanel3D::show() {
  if (!shown()) {
    fl_open_display();
    XVisualInfo* visual = OPENGL::ChooseVisual(fl_display);
    if (visual) {
      if (visual->visualid == fl_visual->visualid) {
        Fl_X::make_xid(this, visual, fl_colormap);
      } else {
        if (!colormap_)
          colormap_ = XCreateColormap(fl_display, RootWindow(fl_display, fl_screen), visual->visual, AllocNone);
        Fl_X::make_xid(this, visual, colormap_);
      }
    }
    // No matching visual: the window gets the default one, and the binding
    // reports in its own boxes that it cannot draw there.
  }
  Fl_Window::show();
}

void TPanel3D::flush() { draw(); }

void TPanel3D::draw() {
  if (!form_->Created() || form_->Destroyed()) return;
  Dispatch([&] { form_->PaintBoxPaint(form_->PaintBox); });
}

int TPanel3D::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      const int button = Fl::event_button(), state = Fl::event_state();
      const int x = Fl::event_x(), y = Fl::event_y();
      Dispatch([&] { form_->PaintBoxMouseDown(form_->PaintBox, button, state, x, y); });
      return 1;
    }
    case FL_ENTER:  // the pointer's first position over the view counts as a move
    case FL_DRAG:
    case FL_MOVE: {
      const int state = Fl::event_state(), x = Fl::event_x(), y = Fl::event_y();
      Dispatch([&] { form_->PaintBoxMouseMove(form_->PaintBox, state, x, y); });
      return 1;
    }
    case FL_RELEASE:
    case FL_LEAVE:
      return 1;
    default:
      return Fl_Window::handle(event);
  }
}

void TPanel3D::resize(int x, int y, int w, int h) {
  const bool sized = w != this->w() || h != this->h();
  Fl_Window::resize(x, y, w, h);
  if (sized) {
    Dispatch([&] { form_->PanelResize(this); });
    redraw();
  }
}

int TEditWsr::handle(int event) {
  if (event == FL_KEYDOWN) {
    const int key = Fl::event_key();
    std::uint16_t code = (key == FL_Enter || key == FL_KP_Enter) ? 13 : static_cast<std::uint16_t>(key & 0xffff);
    const int state = Fl::event_state();
    Dispatch([&] { form_->EditWsrKeyDown(this, code, state); });
    if (code == 13) return 1;
  }
  return Fl_Input::handle(event);
}

int TEditDblClick::handle(int event) {
  const int used = Fl_Input::handle(event);
  if (event == FL_PUSH && Fl::event_clicks() > 0) {
    Dispatch([&] { form_->Button1Click(this); });
    return 1;
  }
  return used;
}

TShape::TShape(TForm1* form, TColor brush, int x, int y, int w, int h) : Fl_Box(x, y, w, h), form_(form), brush_(brush) {
  box(FL_BORDER_BOX);
  color(ToFlColor(brush));
}

void TShape::SetBrush(TColor c) {
  brush_ = c;
  color(ToFlColor(c));
  redraw();
}

int TShape::handle(int event) {
  if (event == FL_PUSH) {
    const int button = Fl::event_button(), state = Fl::event_state();
    const int x = Fl::event_x() - this->x(), y = Fl::event_y() - this->y();
    Dispatch([&] { form_->ShapeMouseDown(this, button, state, x, y); });
    return 1;
  }
  return Fl_Box::handle(event);
}

void TChartBox::draw() {
  Dispatch([&] { form_->PaintBoxWykPaint(this); });
}

int TChartBox::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      const int button = Fl::event_button();
      if (button != FL_LEFT_MOUSE) return 0;
      const int state = Fl::event_state(), x = Fl::event_x() - this->x(), y = Fl::event_y() - this->y();
      Dispatch([&] { form_->PaintBoxWykMouseDown(this, button, state, x, y); });
      return 1;  // the drags that follow come here too
    }
    case FL_DRAG: {
      const int state = Fl::event_state(), x = Fl::event_x() - this->x(), y = Fl::event_y() - this->y();
      Dispatch([&] { form_->PaintBoxWykMouseMove(this, state, x, y); });
      return 1;
    }
    case FL_RELEASE:
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

int TSplitter::handle(int event) {
  switch (event) {
    case FL_ENTER:
      window()->cursor(FL_CURSOR_NS);
      return 1;
    case FL_LEAVE:
      if (!Fl::pushed()) window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_PUSH:
      startY_ = Fl::event_y_root();
      startHeight_ = form_->PanelDolHeight();
      return 1;
    case FL_DRAG:
      form_->SetPanelDolHeight(startHeight_ + (startY_ - Fl::event_y_root()));
      return 1;
    case FL_RELEASE:
      if (!Fl::event_inside(this)) window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    default:
      return Fl_Box::handle(event);
  }
}

void TPulpit::draw() {
  Fl_Group::draw();
  if (onTop && onTop->visible()) draw_child(*onTop);
}

// ---------------------------------------------------------------- the form

TForm1::TForm1() : Fl_Double_Window(579, 131, 551, 485) {
  BuildControls();
  // Closing the window destroys the form's state while its windows still
  // exist; Escape, which the toolkit takes for a close, does nothing here.
  callback(
      [](Fl_Widget* w, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        auto* form = static_cast<TForm1*>(w);
        if (!form->Destroyed()) Dispatch([&] { form->FormDestroy(form); });
        form->hide();
      },
      nullptr);
  Dispatch([&] { FormCreate(this); });
}

TForm1::~TForm1() {
  if (!destroyed_) Dispatch([&] { FormDestroy(this); });
  hide();
}

void TForm1::BuildControls() {
  fl_open_display();  // text is measured while the controls are made
  // Helvetica's own metrics are the nearest here to the layout's original
  // narrow sans; fontconfig falls back to another sans where it is missing.
  Fl::set_font(FL_HELVETICA, " Nimbus Sans");
  Fl::set_font(FL_HELVETICA_BOLD, "BNimbus Sans");
  FL_NORMAL_SIZE = kFontSize;
  Fl_Tooltip::size(kFontSize);
  Fl::background(240, 240, 240);
  copy_label("View helices; author: Quillmarn");
  color(ToFlColor(clBtnFace));
  labelsize(kFontSize);
  begin();

  Builder form;
  PanelPulpit = form.Make<TPulpit>(0, 0, 302, 485);
  PanelPulpit->box(FL_FLAT_BOX);
  PanelPulpit->color(ToFlColor(clBtnFace));
  {
    Builder pulpit = form.Inside(0, 0);
    PageControl1 = pulpit.Make<Fl_Tabs>(0, -1, 303, 262);
    PageControl1->color(ToFlColor(clBtnFace));
    PageControl1->selection_color(ToFlColor(clBtnFace));
    {
      // A tab sheet's client area starts 4 px right of and 24 px below the
      // page control's origin.
      Builder sheet = pulpit.Inside(0 + 4, -1 + 24);
      const int sw = 303 - 8, sh = 262 - 28;

      TabSheet1 = MakeSheet(sheet, 0, 0, sw, sh, "Parameters");
      {
        Label1 = MakeLabel(sheet, 19, 5, 17, 13, "w =");
        Label5 = MakeLabel(sheet, 19, 29, 17, 13, "w =");
        EditWsr = sheet.Make<TEditWsr>(40, 26, 109, 21, this);
        SetupEdit(EditWsr, FormatNumber(0.707107));
        EditWsr->color(ToFlColor(clInfoBk));
        EditWsr->tooltip("Entering data - Enter");
        Label16 = MakeBoldLabel(sheet, 174, 26, 75, 20, "w=H/Lav", RgbColor(0, 0, 0), 16);
        Label2 = MakeBoldLabel(sheet, 79, 120, 21, 13, " R=", clRed);
        EditRz = sheet.Make<Fl_Input>(103, 116, 70, 21);
        SetupReadOnly(EditRz, "EditRz", "external radius vector");
        Label4 = MakeBoldLabel(sheet, 85, 142, 17, 13, "H=", clMaroon);
        EditH = sheet.Make<Fl_Input>(103, 138, 70, 21);
        SetupReadOnly(EditH, "EditH", "pitch");
        Label7 = MakeBoldLabel(sheet, 71, 164, 29, 13, "Lav=", RgbColor(119, 30, 172));
        EditLsr = sheet.Make<Fl_Input>(103, 161, 70, 21);
        SetupReadOnly(EditLsr, "EditLsr", "average lenght");
        Label9 = MakeBoldLabel(sheet, 83, 188, 16, 13, "K=", RgbColor(0, 198, 0));
        EditKz = sheet.Make<Fl_Input>(103, 184, 70, 21);
        SetupReadOnly(EditKz, "EditKz", "external curvature");
      }
      TabSheet1->end();
      TabSheet1->resizable(nullptr);

      TabSheet2 = MakeSheet(sheet, 0, 0, sw, sh, "Graphics");
      {
        // Frames first, so that what they frame is drawn over them.
        Bevel3 = sheet.Make<Fl_Box>(191, 40, 90, 113);
        Bevel3->box(FL_ENGRAVED_FRAME);
        Bevel1 = sheet.Make<Fl_Box>(191, 160, 90, 65);
        Bevel1->box(FL_ENGRAVED_FRAME);

        // In tab order.
        EditNaObw = sheet.Make<Fl_Input>(8, 55, 33, 21);
        SetupEdit(EditNaObw, "40");
        Button1 = sheet.Make<Fl_Button>(10, 76, 118, 17);
        Button1->label("Apply");
        Button1->callback(Forward<&TForm1::Button1Click>, this);
        EditLRazem = sheet.Make<TEditDblClick>(8, 34, 33, 21, this);
        SetupEdit(EditLRazem, "40");
        Button5 = sheet.Make<Fl_Button>(15, 150, 122, 23);
        Button5->label("Save picture to file (bmp)");
        Button5->callback(Forward<&TForm1::Button5Click>, this);
        ChBoxGrid = sheet.Make<Fl_Check_Button>(8, 104, 97, 17);
        ChBoxGrid->label("View grid");
        ChBoxAkum = sheet.Make<Fl_Check_Button>(8, 120, 49, 17);
        ChBoxAkum->label("quality");
        ChBoxH2 = sheet.Make<Fl_Check_Button>(203, 168, 55, 17);
        ChBoxH2->label("helix 2");
        ChBoxKoncowke = sheet.Make<Fl_Check_Button>(203, 184, 55, 17);
        ChBoxKoncowke->label("tip");
        ChBoxLine = sheet.Make<Fl_Check_Button>(203, 200, 55, 17);
        ChBoxLine->label("line");
        for (Fl_Check_Button* box : {ChBoxGrid, ChBoxAkum, ChBoxH2, ChBoxKoncowke, ChBoxLine})
          box->callback(Forward<&TForm1::PaintBoxPaint>, this);

        Label23 = MakeLabel(sheet, 16, 5, 17, 13, "w =");
        Label10 = MakeLabel(sheet, 44, 38, 86, 13, "Lenght used  rope");
        Label14 = MakeLabel(sheet, 46, 57, 55, 13, "Density grid");
        Label15 = MakeLabel(sheet, 11, 181, 140, 13, "MouseDown + Move - Rotate");
        Label12 = MakeLabel(sheet, 9, 197, 150, 13, "Ctrl+MouseDown+Move - Scale");
        // These two sit on their frame's top edge and hide it behind them.
        Label17 = MakeLabel(sheet, 199, 32, 29, 13, "Colors");
        Label17->box(FL_FLAT_BOX);
        Label17->color(ToFlColor(clBtnFace));
        Label26 = MakeLabel(sheet, 199, 154, 22, 13, "Hide");
        Label26->box(FL_FLAT_BOX);
        Label26->color(ToFlColor(clBtnFace));

        Shape0 = sheet.Make<TShape>(201, 47, 20, 14, this, RgbColor(222, 80, 119));
        Shape1 = sheet.Make<TShape>(201, 64, 20, 14, this, RgbColor(0, 128, 0));
        Shape2 = sheet.Make<TShape>(201, 82, 20, 13, this, RgbColor(249, 88, 19));
        Shape3 = sheet.Make<TShape>(201, 98, 20, 14, this, RgbColor(61, 148, 173));
        Shape4 = sheet.Make<TShape>(201, 114, 20, 14, this, RgbColor(255, 0, 255));
        Shape5 = sheet.Make<TShape>(201, 130, 20, 13, this, RgbColor(255, 0, 0));
        Label19 = MakeLabel(sheet, 224, 48, 17, 13, "box");
        Label18 = MakeLabel(sheet, 224, 64, 31, 15, "helix 1");
        Label20 = MakeLabel(sheet, 224, 82, 30, 13, "helix 2");
        Label6 = MakeLabel(sheet, 225, 98, 32, 13, "handle");
        Label21 = MakeLabel(sheet, 224, 115, 36, 13, "cylinder");
        Label3 = MakeLabel(sheet, 227, 129, 26, 13, "arrow");
      }
      TabSheet2->end();
      TabSheet2->resizable(nullptr);

      TabSheet3 = MakeSheet(sheet, 0, 0, sw, sh, "Pictures");
      {
        EditWpocz = sheet.Make<Fl_Input>(72, 32, 65, 21);
        SetupEdit(EditWpocz, LocalizeDecimal("0.3"));
        EditWkonc = sheet.Make<Fl_Input>(72, 56, 65, 21);
        SetupEdit(EditWkonc, "1");
        EditWN = sheet.Make<Fl_Input>(72, 80, 65, 21);
        SetupEdit(EditWN, "50");
        EditNameFiles = sheet.Make<Fl_Input>(72, 104, 65, 21);
        SetupEdit(EditNameFiles, "helixes");
        for (Fl_Input* edit : {EditWpocz, EditWkonc, EditWN, EditNameFiles}) {
          edit->when(FL_WHEN_CHANGED);
          edit->callback(Forward<&TForm1::EditNaBialo>, this);
        }
        DriveComboBox1 = sheet.Make<Fl_Choice>(144, 48, 145, 19);
        DriveComboBox1->textsize(kFontSize);
        DriveComboBox1->callback(Forward<&TForm1::DriveComboBox1Change>, this);
        DirectoryListBox1 = sheet.Make<Fl_Hold_Browser>(144, 72, 145, 121);
        DirectoryListBox1->textsize(kFontSize);
        DirectoryListBox1->callback(Forward<&TForm1::DirectoryListBox1Change>, this);
        SButtonSave = sheet.Make<Fl_Toggle_Button>(8, 144, 129, 25);
        SButtonSave->label("Save all pictures (bmp)");
        SButtonSave->visible_focus(0);  // a speed button takes no focus
        SButtonSave->callback(Forward<&TForm1::SButtonSaveClick>, this);

        Label8 = MakeLabel(sheet, 17, 5, 17, 13, "w =");
        Label11 = MakeLabel(sheet, 25, 35, 43, 13, "W start =");
        Label13 = MakeLabel(sheet, 27, 59, 41, 13, "W end =");
        Label22 = MakeLabel(sheet, 11, 83, 57, 13, "N pictures =");
        Label24 = MakeLabel(sheet, 11, 108, 58, 13, "Name files =");
        Label25 = MakeLabel(sheet, 144, 32, 41, 13, "Location");
        LabelDIR = MakeLabel(sheet, 16, 200, 110, 13, "");
      }
      TabSheet3->end();
      TabSheet3->resizable(nullptr);
    }
    for (Fl_Widget* button : {static_cast<Fl_Widget*>(Button1), static_cast<Fl_Widget*>(Button5),
                              static_cast<Fl_Widget*>(SButtonSave)})
      FitCaption(button);
    PageControl1->end();
    PageControl1->resizable(nullptr);
    PageControl1->value(TabSheet2);
    PageControl1->callback([](Fl_Widget*, void* form) { static_cast<TForm1*>(form)->PanelPulpit->redraw(); }, this);

    SBarWsr = pulpit.Make<Fl_Scrollbar>(43, 27, 222, 16);
    SBarWsr->type(FL_HORIZONTAL);
    SBarWsr->bounds(1, 999);
    SBarWsr->step(1);
    SBarWsr->linesize(1);
    SBarWsr->slider_size(16.0 / 190.0);
    SBarWsr->value(1);
    SBarWsr->callback(Forward<&TForm1::SBarWsrChange>, this);
    PanelPulpit->onTop = SBarWsr;

    PaintBoxWyk = pulpit.Make<TChartBox>(1, 262, 300, 300, this);
    PaintBoxWyk->color(ToFlColor(clBtnFace));
  }
  PanelPulpit->end();
  PanelPulpit->resizable(nullptr);

  PanelRight = form.Make<Fl_Group>(302, 0, 249, 485);
  PanelRight->box(FL_FLAT_BOX);
  PanelRight->color(ToFlColor(clBtnFace));
  {
    Builder right = form.Inside(302, 0);
    Image2 = right.Make<Fl_Box>(118, 96, 301, 300);
    Image2->hide();
    Panel = right.Make<TPanel3D>(0, 0, 249, 481, this);
    Panel->box(FL_NO_BOX);
    Panel->color(ToFlColor(clScrollBar));
    {
      // The panel is a window of its own: its children are placed in it.
      Builder inPanel;
      PaintBox = inPanel.Make<TPaintBox>(0, 0, 249, 481);
    }
    Panel->end();
    Panel->resizable(PaintBox);
    Splitter1 = right.Make<TSplitter>(0, 481, 249, 3, this);
    Splitter1->box(FL_FLAT_BOX);
    Splitter1->color(ToFlColor(clBtnFace));
    PanelDol = right.Make<Fl_Group>(0, 484, 249, 1);
    PanelDol->box(FL_FLAT_BOX);
    PanelDol->color(ToFlColor(clBtnFace));
    PanelDol->clip_children(1);
    StatusBar1 = right.Make<Fl_Box>(0, 484 + 1 - 19, 249, 19);
    StatusBar1->box(FL_THIN_DOWN_BOX);
    StatusBar1->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    PanelDol->end();
    PanelDol->resizable(nullptr);
  }
  PanelRight->end();
  PanelRight->resizable(nullptr);

  end();
  // Realign lays the children out itself; the toolkit must not scale them.
  resizable(nullptr);
  size_range(1, 1, 0, 0);

  ChartPicture = DrawChartPicture();
  chartImage_ = std::make_unique<Fl_RGB_Image>(ChartPicture.rgb.data(), ChartPicture.width, ChartPicture.height, 3);
  Image2->image(chartImage_.get());

  InitPictureFolders();
  lastPanelW_ = Panel->w();
  lastPanelH_ = Panel->h();
}

TShape* TForm1::Swatch(int slot) const {
  TShape* const shapes[] = {Shape0, Shape1, Shape2, Shape3, Shape4, Shape5};
  return slot >= 0 && slot < 6 ? shapes[slot] : nullptr;
}

void TForm1::resize(int x, int y, int w, int h) {
  const bool sized = w != this->w() || h != this->h();
  Fl_Double_Window::resize(x, y, w, h);
  if (!sized) return;
  Realign();
  Dispatch([&] { FormResize(this); });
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

SceneSwitches TForm1::Switches() const {
  SceneSwitches sw;
  sw.viewGrid = ChBoxGrid->value() != 0;
  sw.quality = ChBoxAkum->value() != 0;
  sw.hideHelix2 = ChBoxH2->value() != 0;
  sw.hideTip = ChBoxKoncowke->value() != 0;
  sw.hideLine = ChBoxLine->value() != 0;
  return sw;
}

int TForm1::SBarWsrPosition() const { return static_cast<int>(SBarWsr->value()); }

void TForm1::SetSBarWsrPosition(double position) {
  if (!(position >= 1.0)) position = 1.0;  // also NaN
  if (position > 999.0) position = 999.0;
  const int p = static_cast<int>(position);
  if (p == SBarWsrPosition()) return;
  SBarWsr->value(p);
  SBarWsrChange(SBarWsr);
}

// ---------------------------------------------------------------- handlers

void TForm1::FormCreate(Fl_Widget* Sender) {
  App.ViewWindow.SetPaintBox(PaintBox);
  App.ViewWindow.Scale(-3, -24, 3, 9);
  // The panel's window exists only once the form's does.
  if (!shown()) show();
  if (!Panel->shown()) Panel->show();
  App.GlContext.Inicjuj(fl_xid(Panel));
  App.GlContext.RotateView(0, 0);
  SetStartupViewMatrix();
  App.GlContext.SetupLighting();
  ShapeMouseDown(nullptr, 0, 0, 0, 0);
  created_ = true;
  SBarWsrChange(Sender);
  PanelResize(Panel);
  WyznaczTypSkretkiNaDiagramie(Sender);
}

void TForm1::FormDestroy(Fl_Widget*) {
  destroyed_ = true;
  App.GlContext.Usun();
  App.Helix1Points.reset();
  App.Helix2Points.reset();
}

void TForm1::PaintBoxMouseDown(Fl_Widget*, int, int, int X, int Y) { GRAFVCL::SetDragAnchor(X, Y); }

void TForm1::PaintBoxMouseMove(Fl_Widget* Sender, int Shift, int X, int Y) {
  const bool ctrl = (Shift & FL_CTRL) != 0;
  const bool left = (Shift & FL_BUTTON1) != 0;
  const bool right = (Shift & FL_BUTTON3) != 0;
  bool gesture = true;
  if (ctrl && left)
    App.ViewWindow.DragZoom(X, Y);
  else if (left)
    App.GlContext.RotateView(X - App.LastMouseX, Y - App.LastMouseY);
  else if (right)
    App.ViewWindow.DragPan(X, Y);
  else
    gesture = false;
  App.LastMouseX = X;
  App.LastMouseY = Y;
  if (gesture) PanelResize(Sender);
}

void TForm1::PaintBoxPaint(Fl_Widget* Sender) {
  (void)Sender;
  const GRAFVCL& vw = App.ViewWindow;
  ::PaintBoxPaint(App, App.SceneColors, Switches(), meshes_, vw.WorldWidth() / vw.PixelWidth(),
                  vw.WorldHeight() / vw.PixelHeight(), Panel->w(), Panel->h(), [this] {
                    if (BeforePresent) BeforePresent();
                    App.GlContext.SwapBuffers();
                  });
  ++FrameCount;
}

void TForm1::ScenaOpenGL(Fl_Widget*) { ::ScenaOpenGL(App, App.SceneColors, Switches(), meshes_); }

void TForm1::PanelResize(Fl_Widget* Sender) {
  const std::string status = "X= " + std::to_string(Panel->w()) + "   Y=" + std::to_string(Panel->h());
  StatusBar1->copy_label(status.c_str());
  App.ViewWindow.AdjustToPaintBox();
  if (App.GlContext.Initialized == 1) {
    const GRAFVCL& vw = App.ViewWindow;
    SetViewportAndProjection(Panel->w(), Panel->h(), vw.XMin(), vw.XMax(), vw.YMin(), vw.YMax());
  }
  if (Sender != Panel) PaintBoxPaint(Sender);
}

void TForm1::Button1Click(Fl_Widget* Sender) {
  const double K = Curvature(App.R1, App.H);
  const double Lav = AverageLength(App.R1, App.R2, App.H);
  EditRz->value(FormatNumber(App.R1).c_str());
  EditH->value(FormatNumber(App.H).c_str());
  EditLsr->value(FormatNumber(Lav).c_str());
  EditKz->value(FormatNumber(K).c_str());

  const int column = ChartX(App.w);
  ChartMarkers.clear();
  for (double v : {App.R1, -App.R2, App.H, K, Lav}) ChartMarkers.emplace_back(column, ChartY(v));
  PaintBoxWyk->redraw();

  double rope = App.RopeLength;
  if (auto r = TextToFloat(EditLRazem->value()))
    rope = *r;
  else
    EditLRazem->value(FormatGeneral(App.RopeLength).c_str());
  std::int32_t density = 10;
  if (auto g = TextToInt(EditNaObw->value())) density = *g;
  const ClampReport clamped = SetSamplingInputs(App, rope, density);
  if (clamped.gridDensityChanged) EditNaObw->value(std::to_string(App.GridDensity).c_str());
  if (clamped.ropeLengthChanged) EditLRazem->value(FormatGeneral(App.RopeLength).c_str());
  SampleStrands(App);
  PaintBoxPaint(Sender);
}

void TForm1::SBarWsrChange(Fl_Widget* Sender) {
  if (App.WChangeBusy == 1) return;
  {
    App.WChangeBusy = 1;
    // The guard must not stay set if anything below throws.
    struct Release {
      ~Release() { App.WChangeBusy = 0; }
    } release;
    if (Sender == SBarWsr) {
      App.w = SBarWsrPosition() * 0.001;
      EditWsr->value(FormatNumber(App.w).c_str());
    } else if (Sender == EditWsr) {
      if (auto typed = TextToFloat(EditWsr->value()))
        App.w = *typed;
      else
        EditWsr->value(FormatNumber(App.w).c_str());
      if (!(App.w > 0)) App.w = 0.000001;
      if (App.w >= 1) App.w = 0.999999;
      SetSBarWsrPosition(std::trunc(1000 * App.w));
    } else {
      EditWsr->value(FormatNumber(App.w).c_str());
      SetSBarWsrPosition(std::trunc(1000 * App.w));
    }
  }
  ChartMarkers.clear();
  PaintBoxWyk->redraw();
  WyznaczTypSkretkiNaDiagramie(Sender);
}

void TForm1::WyznaczTypSkretkiNaDiagramie(Fl_Widget* Sender) {
  ComputeHelixParameters(App);
  Button1Click(Sender);
}

void TForm1::PaintBoxWykPaint(Fl_Widget* Sender) {
  Fl_Widget* box = Sender ? Sender : PaintBoxWyk;
  fl_push_clip(box->x(), box->y(), box->w(), box->h());
  fl_color(box->color());
  fl_rectf(box->x(), box->y(), box->w(), box->h());
  if (chartImage_) chartImage_->draw(box->x(), box->y());
  for (const auto& [mx, my] : ChartMarkers) {
    // Markers far outside the box are skipped before their coordinates
    // could overflow the window system's 16 bits.
    if (mx < -10 || mx > box->w() + 10 || my < -10 || my > box->h() + 10) continue;
    const int x = box->x() + mx - 3, y = box->y() + my - 3;
    fl_color(box->color());
    fl_pie(x, y, 6, 6, 0, 360);
    fl_color(FL_BLACK);
    fl_arc(x, y, 6, 6, 0, 360);
  }
  fl_pop_clip();
}

void TForm1::ShapeMouseDown(Fl_Widget* Sender, int, int, int, int) {
  TShape* pressed = dynamic_cast<TShape*>(Sender);
  if (pressed) {
    const TColor c = pressed->Brush();
    unsigned char r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
    if (ChooseColorDialog("Color", r, g, b)) pressed->SetBrush(RgbColor(r, g, b));
  }
  for (int i = 0; i < 6; ++i) {
    const TColor c = Swatch(i)->Brush();
    App.SceneColors.slot[i][0] = static_cast<float>((c & 255) / 255.0);
    App.SceneColors.slot[i][1] = static_cast<float>(((c >> 8) & 255) / 255.0);
    App.SceneColors.slot[i][2] = static_cast<float>(((c >> 16) & 255) / 255.0);
  }
  if (Sender) PaintBoxPaint(Sender);
}

void TForm1::EditWsrKeyDown(Fl_Widget*, std::uint16_t& Key, int) {
  if (Key == 13) SBarWsrChange(EditWsr);
}

void TForm1::FormResize(Fl_Widget*) {
  const int c = h(), d = panelDolHeight_;
  if (c - d >= 100) return;
  panelDolHeight_ = c > 100 ? c - 100 : 1;
  Realign();
}

namespace {
// The chart's column under the pointer as w, kept inside (0, 1) as a typed
// value is.
double ChartColumnToW(int column) {
  double w = column / 300.0;
  if (!(w > 0)) w = 0.000001;
  if (w >= 1) w = 0.999999;
  return w;
}
}  // namespace

void TForm1::PaintBoxWykMouseDown(Fl_Widget* Sender, int Button, int, int X, int) {
  if (Button != FL_LEFT_MOUSE) return;
  App.w = ChartColumnToW(X);
  SBarWsrChange(Sender);
}

void TForm1::PaintBoxWykMouseMove(Fl_Widget* Sender, int Shift, int X, int) {
  if (!(Shift & FL_BUTTON1)) return;
  const double w = ChartColumnToW(X);
  // Moves within one column change nothing.
  if (w == App.w) return;
  App.w = w;
  SBarWsrChange(Sender);
}

void TForm1::EditNaBialo(Fl_Widget* Sender) {
  if (!Sender) return;
  Sender->color(ToFlColor(clWindow));
  Sender->redraw();
}
