#pragma once
// TForm1: the main window. The controls are members under their own names;
// the handlers are the methods named after control and event. Every toolkit
// callback reaches its handler through Dispatch (app/dispatch.h).
#include "app/app_state.h"
#include "io/image_file.h"
#include "render/scene.h"
#include "view2d/grafvcl.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Toggle_Button.H>
#include <FL/Fl_Window.H>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// X.h names the mouse buttons Button1 to Button5; the window's controls carry
// two of those names, and nothing here needs the X constants.
#undef Button1
#undef Button5

class TForm1;
struct ViewState;

// The toolkit's 32-bit colour value: red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;
constexpr TColor RgbColor(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
Fl_Color ToFlColor(TColor c);

// The colour dialog. Returns nonzero when the user confirms; r, g, b carry the
// start colour in and the chosen one out. Tests replace it.
using ColorChooserFn = int (*)(const char* title, unsigned char& r, unsigned char& g, unsigned char& b);
extern ColorChooserFn ChooseColorDialog;

// The file dialogs of Ctrl+S and Ctrl+O: true with *name set when the user
// confirms a name. Tests replace them.
using ViewDialogFn = bool (*)(const char* title, const char* filter, std::string* name);
extern ViewDialogFn SaveViewDialog;
extern ViewDialogFn OpenViewDialog;

// The 3D paint box: fills Panel; the view window maps onto it.
class TPaintBox : public Fl_Box, public SizedBox {
 public:
  TPaintBox(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  int BoxWidth() const override { return w(); }
  int BoxHeight() const override { return h(); }
};

// The 3D panel: a native subwindow made with the visual of the OpenGL
// binding's framebuffer configuration. It draws only through PaintBoxPaint;
// the toolkit never paints it with its own GC, which belongs to another visual.
class TPanel3D : public Fl_Window {
 public:
  TPanel3D(TForm1* form, int x, int y, int w, int h);
  ~TPanel3D() override;
  void show() override;
  void flush() override;
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

 private:
  TForm1* form_;
  Colormap colormap_ = 0;
};

// The w box: Enter is seen on key-down, before the input widget acts on it.
class TEditWsr : public Fl_Input {
 public:
  TEditWsr(TForm1* form, int x, int y, int w, int h) : Fl_Input(x, y, w, h), form_(form) {}
  int handle(int event) override;

 private:
  TForm1* form_;
};

// The rope-length box: a double click runs the apply step.
class TEditDblClick : public Fl_Input {
 public:
  TEditDblClick(TForm1* form, int x, int y, int w, int h) : Fl_Input(x, y, w, h), form_(form) {}
  int handle(int event) override;

 private:
  TForm1* form_;
};

// A colour swatch: a rectangle filled with its brush colour.
class TShape : public Fl_Box {
 public:
  TShape(TForm1* form, TColor brush, int x, int y, int w, int h);
  TColor Brush() const { return brush_; }
  void SetBrush(TColor c);
  int handle(int event) override;

 private:
  TForm1* form_;
  TColor brush_;
};

// The chart's paint box; a left click or drag on it picks w.
class TChartBox : public Fl_Widget {
 public:
  TChartBox(TForm1* form, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), form_(form) {}
  void draw() override;
  int handle(int event) override;

 private:
  TForm1* form_;
};

// Drags the border between the 3D panel and the bottom strip.
class TSplitter : public Fl_Box {
 public:
  TSplitter(TForm1* form, int x, int y, int w, int h) : Fl_Box(x, y, w, h), form_(form) {}
  int handle(int event) override;

 private:
  TForm1* form_;
  int startY_ = 0;
  int startHeight_ = 0;
};

// The control column. The w scroll bar lies over the page control and must
// stay on top whenever the page control repaints under it.
class TPulpit : public Fl_Group {
 public:
  TPulpit(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {}
  void draw() override;
  Fl_Widget* onTop = nullptr;
};

class TForm1 : public Fl_Double_Window {
 public:
  // Builds the window and its controls, then runs FormCreate.
  TForm1();
  // Runs FormDestroy unless it has run already.
  ~TForm1() override;
  void resize(int x, int y, int w, int h) override;
  // Ctrl+S and Ctrl+O, whichever control has the focus.
  int handle(int event) override;

  // Handlers.
  void FormCreate(Fl_Widget* Sender);
  void FormDestroy(Fl_Widget* Sender);
  void PaintBoxMouseMove(Fl_Widget* Sender, int Shift, int X, int Y);
  void PaintBoxPaint(Fl_Widget* Sender);
  void PanelResize(Fl_Widget* Sender);
  void ScenaOpenGL(Fl_Widget* Sender);
  void Button1Click(Fl_Widget* Sender);
  void SBarWsrChange(Fl_Widget* Sender);
  void WyznaczTypSkretkiNaDiagramie(Fl_Widget* Sender);
  void PaintBoxWykPaint(Fl_Widget* Sender);
  void PaintBoxMouseDown(Fl_Widget* Sender, int Button, int Shift, int X, int Y);
  void Button5Click(Fl_Widget* Sender);
  void ShapeMouseDown(Fl_Widget* Sender, int Button, int Shift, int X, int Y);
  void EditWsrKeyDown(Fl_Widget* Sender, std::uint16_t& Key, int Shift);
  void FormResize(Fl_Widget* Sender);
  void SButtonSaveClick(Fl_Widget* Sender);
  void EditNaBialo(Fl_Widget* Sender);
  // The place picker and the folder list of the Pictures page.
  void DriveComboBox1Change(Fl_Widget* Sender);
  void DirectoryListBox1Change(Fl_Widget* Sender);
  // The chart as an input: the column under the pointer is w (column / 300).
  void PaintBoxWykMouseDown(Fl_Widget* Sender, int Button, int Shift, int X, int Y);
  void PaintBoxWykMouseMove(Fl_Widget* Sender, int Shift, int X, int Y);
  // Ctrl+S saves the view to a file, Ctrl+O loads one.
  void FormKeyDown(Fl_Widget* Sender, std::uint16_t& Key, int Shift);
  void SaveViewClick(Fl_Widget* Sender);
  void OpenViewClick(Fl_Widget* Sender);
  // What makes the picture now, and putting a loaded one in place.
  ViewState CurrentView() const;
  void ApplyView(const ViewState& view, Fl_Widget* Sender);

  // The one way the program moves the scroll bar: clamps to 1..999 and, when
  // the position really changes, fires SBarWsrChange(SBarWsr) at once.
  void SetSBarWsrPosition(double position);
  int SBarWsrPosition() const;

  // The bottom strip's height; lays the right-hand side out again.
  void SetPanelDolHeight(int h);
  int PanelDolHeight() const { return panelDolHeight_; }
  int ClientHeight() const { return h(); }

  // The controls.
  TPulpit* PanelPulpit;
  Fl_Tabs* PageControl1;
  Fl_Group* TabSheet1;
  Fl_Group* TabSheet2;
  Fl_Group* TabSheet3;
  Fl_Scrollbar* SBarWsr;
  TChartBox* PaintBoxWyk;
  Fl_Group* PanelRight;
  TPanel3D* Panel;
  TPaintBox* PaintBox;
  Fl_Box* Image2;
  TSplitter* Splitter1;
  Fl_Group* PanelDol;
  Fl_Box* StatusBar1;
  // Parameters
  Fl_Box *Label1, *Label5, *Label16, *Label2, *Label4, *Label7, *Label9;
  TEditWsr* EditWsr;
  Fl_Input *EditRz, *EditH, *EditLsr, *EditKz;
  // Graphics
  Fl_Box *Label23, *Label10, *Label14, *Label15, *Label12, *Label17, *Label26;
  Fl_Box *Label19, *Label18, *Label20, *Label6, *Label21, *Label3;
  TEditDblClick* EditLRazem;
  Fl_Input* EditNaObw;
  Fl_Button* Button1;
  Fl_Button* Button5;
  Fl_Check_Button *ChBoxGrid, *ChBoxAkum, *ChBoxH2, *ChBoxKoncowke, *ChBoxLine;
  Fl_Box *Bevel3, *Bevel1;
  TShape *Shape0, *Shape1, *Shape2, *Shape3, *Shape4, *Shape5;
  // Pictures
  Fl_Box *Label8, *Label11, *Label13, *Label22, *Label24, *Label25, *LabelDIR;
  Fl_Input *EditWpocz, *EditWkonc, *EditWN, *EditNameFiles;
  Fl_Choice* DriveComboBox1;
  Fl_Hold_Browser* DirectoryListBox1;
  Fl_Toggle_Button* SButtonSave;

  // The chart picture (Image2's bitmap) and the markers of the last apply,
  // kept so that every repaint of the chart shows them.
  RgbImage ChartPicture;
  std::vector<std::pair<int, int>> ChartMarkers;
  // Frames presented by PaintBoxPaint, for tests and the status of a series.
  std::uint64_t FrameCount = 0;
  // Runs just before each frame is presented, while the finished frame is
  // still in the back buffer (picture export reads it there).
  std::function<void()> BeforePresent;
  // The folder the series writes into, as DirectoryListBox1 shows it.
  std::string CurrentDirectory;

  bool Created() const { return created_; }
  bool Destroyed() const { return destroyed_; }
  TShape* Swatch(int slot) const;

 private:
  void BuildControls();
  void InitPictureFolders();
  void Realign();
  SceneSwitches Switches() const;

  std::unique_ptr<Fl_RGB_Image> chartImage_;
  SceneMeshes meshes_;
  int panelDolHeight_ = 1;
  bool created_ = false;
  bool destroyed_ = false;
  bool realigning_ = false;
  int lastPanelW_ = -1, lastPanelH_ = -1;
};

// The window's entry: opens the display, builds the window, runs the loop.
int RunWindow(int argc, char** argv);
