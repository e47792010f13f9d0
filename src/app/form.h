#pragma once
// TForm1: the main window. The handlers are the methods named after control
// and event; every toolkit callback reaches its handler through Dispatch
// (app/dispatch.h). The window's frame (the control column, the page
// control, the w scroll bar, the chart and the 3D view with its bottom strip)
// is here; the controls of each page are in app/form_pages.h, for the code
// of that page.
//
// Where the code lives: the widget kinds in form_widgets.cpp, the layout and
// its resize rules in form_layout.cpp, creation and destruction in form.cpp,
// the handlers by page in form_parameters.cpp, form_graphics.cpp and
// form_pictures.cpp, the 3D view in form_view.cpp (its menu, keys and Keep
// proportions in form_view_menu.cpp), the chart in form_chart.cpp, the
// window's keys (Ctrl+S, Ctrl+O, Ctrl+Q, Escape) in form_view_file.cpp, the
// tooltips and the answers of boxes in form_tooltips.cpp.
#include "app/app_state.h"
#include "app/form_widgets.h"
#include "app/window_dialogs.h"
#include "base/image.h"
#include "geometry/rotations.h"
#include "model/picture_settings.h"
#include "model/rope_core.h"
#include "render/scene.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Tabs.H>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace torvisk {

struct ViewState;
struct ViewPicture;
class PictureJob;
class TChartWindow;
struct ParametersPage;
struct GraphicsPage;
struct PicturesPage;
struct ViewFrame;

// The chart's right-click menu item, and the 3D view's menu entries
// (form_view_menu.cpp).
inline constexpr const char* kSaveChartItem = "Save chart...";
inline constexpr const char* kResetViewItem = "Reset view";
inline constexpr const char* kFitItem = "Fit";
inline constexpr const char* kKeepProportionsItem = "Keep proportions";
inline constexpr const char* kStartLookItem = "Start look";
inline constexpr const char* kSideLookItem = "Side look";
inline constexpr const char* kEndLookItem = "End look";
inline constexpr const char* kObliqueLookItem = "Oblique look";
inline constexpr const char* kSmoothEdgesItem = "Smooth edges";
inline constexpr const char* kHideBoxItem = "Hide box";
inline constexpr const char* kHideHandlesItem = "Hide handles";
inline constexpr const char* kHidePropsItem = "Hide props";
inline constexpr const char* kSavePictureItem = "Save picture...";
inline constexpr const char* kChartWindowItem = "Chart window";
inline constexpr const char* kNewFolderItem = "New folder...";

// The smallest window the layout fits in: the control column (302 wide)
// with its pages whole (262 high) and the top of the chart under them, and
// the 3D view at least 100 by 100 beside them.
inline constexpr int kMinWindowWidth = 302 + 100;
inline constexpr int kMinWindowHeight = 300;

class TForm1 : public Fl_Double_Window {
 public:
  // Builds the window and its controls, then runs FormCreate; dialogs are
  // those the window asks through (tests give recorders).
  explicit TForm1(const WindowDialogs& dialogs = WindowDialogs::Native());
  // Runs FormDestroy unless it has run already.
  ~TForm1() override;
  void resize(int x, int y, int w, int h) override;
  // Ctrl+S and Ctrl+O, whichever control has the focus.
  int handle(int event) override;

  // The window's dialogs and error report, its own to the end.
  WindowDialogs Dialogs;
  // The error that ends a handler, told as the window tells it.
  void ReportError(const char* text) const;

  // The window's view state: the model-view matrix (identity at load, the
  // start-up orientation from FormCreate on), which only RotateView turns;
  // the rotation state of the forms of obrot without one of their own; the
  // drag anchor of zooming and panning (set at every press on the view).
  double ViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  RotationState ProgramRotation;
  DragAnchor Anchor;
  // Turns ViewMatrix by a drag (GlContext's RotateView); returns it.
  double* RotateView(int dx, int dy);
  // The start-up orientation, reached through RotateView(0, 0).
  void SetStartupViewMatrix();

  // Handlers.
  void FormCreate(Fl_Widget* Sender);
  void FormDestroy(Fl_Widget* Sender);
  void PaintBoxMouseMove(Fl_Widget* Sender, int Shift, int X, int Y);
  void PaintBoxPaint(Fl_Widget* Sender);
  void PanelResize(Fl_Widget* Sender);
  // Within PanelResize, after the view window took the panel's size.
  void KeepViewProportions();
  void Button1Click(Fl_Widget* Sender);
  void SBarWsrChange(Fl_Widget* Sender);
  void WyznaczTypSkretkiNaDiagramie(Fl_Widget* Sender);
  void PaintBoxWykPaint(Fl_Widget* Sender);
  void PaintBoxMouseDown(Fl_Widget* Sender, int Button, int Shift, int X, int Y);
  // The end of a drag over the 3D view: the pointer's movement since the
  // last move handled still counts.
  void PaintBoxMouseUp(Fl_Widget* Sender, int Button, int Shift, int X, int Y);
  void Button5Click(Fl_Widget* Sender);
  void ShapeMouseDown(Fl_Widget* Sender, int Button, int Shift, int X, int Y);
  void EditWsrKeyDown(Fl_Widget* Sender, std::uint16_t& Key, int Shift);
  // Leaving the w box applies a text typed since the chain last read or
  // wrote it, as Enter does.
  void EditWsrLeave(Fl_Widget* Sender);
  // Whether the w box holds a text typed since the chain last read or wrote
  // it (leaving the box then applies it).
  bool WBoxEdited() const;
  void FormResize(Fl_Widget* Sender);
  void SButtonSaveClick(Fl_Widget* Sender);
  void EditNaBialo(Fl_Widget* Sender);
  // The end of a series drawn on the event loop: the result line, and the w
  // the window had before.
  void FinishSeries(double wBefore, long long written, long long total, bool stopped);
  // One line of what a series wrote, where its progress stood.
  void ShowSeriesResult(long long written, long long total, bool stopped);

  // Saved pictures (form_saves.cpp). A picture or a series is drawn and
  // written on a thread of its own, in an offscreen context with the view's
  // pixel format, from what the view showed when it was asked for; the
  // window answers meanwhile and says how far the saves are. Where no
  // offscreen context can be had (or DrawSavesOnThread is off) the pictures
  // are drawn on the event loop from the view's own context, as before.
  bool DrawSavesOnThread = true;
  // What the 3D view shows now, but for the rope.
  ViewPicture CurrentViewPicture() const;
  // Whether a picture or a series is being drawn or written.
  bool SavesRunning() const;
  bool SeriesRunning() const { return seriesJob_ != nullptr; }
  // Ends every save in progress (Escape): within about a second, nothing
  // more is written.
  void StopSaves();
  // Asked before name is replaced: true when it does not exist yet or the
  // user chose Replace. A read-only file is said to be one.
  bool MayReplace(const std::string& name);
  // The name a save dialog's answer stands for: itself when it has an
  // extension, else with the extension of the filter chosen (the first
  // when that one is "all").
  static std::string NameWithExtension(const std::string& name, const char* filter, int filterChosen);
  // The name a save goes to, asked with dialog (one of Dialogs' save
  // dialogs), given its extension and, when it exists, agreed to be
  // replaced; nothing when the user cancels either question.
  std::optional<std::string> AskSaveName(FileDialogFn dialog, const char* title, const char* filter);
  // The strand count of the Parameters page: the chart's curves for that
  // many strands, then the change-of-w chain.
  void ComboBoxStrandsChange(Fl_Widget* Sender);
  // The core box, on Enter or when it is left: the core typed, then (when it
  // changed) the chart's curves and the change-of-w chain.
  void EditCoreChange(Fl_Widget* Sender);
  // The core the parameter step uses: the one typed where the rope can have
  // it, none elsewhere (one strand, or a touching core where two strands
  // meet on the axis), the box saying so.
  RopeCore CoreForRope();
  // The core the chart draws its curves for: the one typed, none for one
  // strand.
  RopeCore ChartCore() const;
  // Draws the chart picture again for App.StrandCount and the core typed.
  void RedrawChartPicture();
  // The derived numbers of the rope shown, from the apply step; and the
  // "optimum" menu, which sets w to a special rope of the strand count
  // through the change-of-w chain (form_numbers.cpp).
  void ShowRopeNumbers();
  void ButtonOptimumClick(Fl_Widget* Sender);
  // The place picker and the folder list of the Pictures page.
  void DriveComboBox1Change(Fl_Widget* Sender);
  void DirectoryListBox1Change(Fl_Widget* Sender);
  // The folder list's right-click menu: "New folder..." asks for a name and
  // makes the folder in the one listed.
  void DirectoryListBox1ContextMenu(Fl_Widget* Sender);
  // The chart as an input: the column under the pointer is w (column / 300).
  void PaintBoxWykMouseDown(Fl_Widget* Sender, int Button, int Shift, int X, int Y);
  void PaintBoxWykMouseMove(Fl_Widget* Sender, int Shift, int X, int Y);
  // The right button on the chart: its menu, and the chart saved as a figure
  // (SVG, PDF or PNG by the name's extension) with the markers at the current w.
  void PaintBoxWykContextMenu(Fl_Widget* Sender);
  void SaveChartClick(Fl_Widget* Sender);
  // The chart in a window of its own (chart_window.h), from the view's
  // menu and the key C: made at the first call, then shown and raised; it
  // follows the rope's w and strand count from then on.
  void ChartWindowClick(Fl_Widget* Sender);
  TChartWindow* ChartWindow() const { return chartWindow_.get(); }
  // The wheel over the 3D view zooms about the pointer: each notch (Dy of
  // the toolkit, +1 a notch towards the user) scales both axes by the factor
  // of a Ctrl+drag of kWheelNotchPixels along x; towards the user zooms out.
  void PaintBoxMouseWheel(Fl_Widget* Sender, int Dy, int X, int Y);
  static constexpr int kWheelNotchPixels = 10;
  // Zooms both axes about the world point (cx, cy) by notches of the wheel
  // (positive: out); at the view window's limits it stops and changes nothing.
  void ZoomViewAbout(Fl_Widget* Sender, double cx, double cy, int notches);

  // The 3D view's own actions (form_view_menu.cpp), from its right-click
  // menu and its keys. Reset: the start-up orientation and world rectangle.
  // Fit: the scene centred, filling the view at one scale. A look: its
  // orientation, then fitted. Keep proportions: while on, every resize (and
  // every change of the world rectangle) keeps one scale on both axes, by
  // widening the rectangle the user set about its centre to the view's shape.
  // From the keyboard (the Menu key, Shift+F10) the menu opens over the
  // view's top left corner instead of at the pointer.
  void PaintBoxContextMenu(Fl_Widget* Sender, bool fromKeyboard = false);
  // F1: the help window, listing the keys, the menus and what each box
  // takes (help_window.h).
  void HelpClick(Fl_Widget* Sender);
  Fl_Window* HelpWindow() const;
  // A key while the view has the focus: true when it was one of the view's.
  bool PaintBoxKeyDown(Fl_Widget* Sender, int Key, int Shift, const char* Text);
  void ResetViewClick(Fl_Widget* Sender);
  void FitViewClick(Fl_Widget* Sender);
  void LookClick(Fl_Widget* Sender, ViewLook look);
  void KeepProportionsClick(Fl_Widget* Sender);
  bool KeepProportions() const { return keepProportions_; }
  // Hide box, Hide handles: the props' own switches, as the view menu keeps
  // them (Switches() gives them with the check boxes'). Hide props: the
  // box, the handles and the tip together (the "tip" box follows it); on
  // while all three are hidden.
  void HidePropsClick(Fl_Widget* Sender, const char* item);
  // Smooth edges: while on (and "quality" is not ticked), the view's frame
  // is drawn SmoothFrame::kFactor times larger each way and averaged in
  // screen space once the view rests. "quality" keeps its own meaning and
  // takes precedence.
  void SmoothEdgesClick(Fl_Widget* Sender);
  bool SmoothEdges() const { return smoothEdges_; }
  // How the view was framed: the last look or fit, while the matrix (for
  // the look) and the matrix and rectangle (for the fit) are still the ones
  // it made.
  ViewFraming CurrentFraming() const;
  // After a fit or a look (until Reset), the framed scene's centre as a
  // point of the model: turns and zooms keep its picture where it is, so
  // the rope turns about its own middle; pans move it.
  bool PivotSet() const { return pivotSet_; }
  WK3D Pivot() const { return pivot_; }
  // Where the pivot's picture lies in the view, as shares of the world
  // rectangle from its lower-left corner.
  struct PivotPlace {
    bool set = false;
    double fx = 0, fy = 0;
  };
  PivotPlace PivotPlaceNow() const;
  // Moves the world rectangle so that the pivot's picture is at place again.
  void KeepPivotAt(const PivotPlace& place);
  // Arrow keys: a drag of kKeyDragPixels, turning (or, with Shift, panning)
  // as the mouse does; the pointer's own positions are kept.
  static constexpr int kKeyDragPixels = 10;
  void KeyDrag(Fl_Widget* Sender, int dx, int dy, bool pan);
  // Tab and Shift+Tab: the controls of the page shown (in the page's tab
  // order), then the tab headers, then the scroll bar, round again.
  std::vector<Fl_Widget*> TabOrder() const;
  void FocusNext(bool backward);
  // Ctrl+S saves the view to a file, Ctrl+O loads one.
  void FormKeyDown(Fl_Widget* Sender, std::uint16_t& Key, int Shift);
  void SaveViewClick(Fl_Widget* Sender);
  void OpenViewClick(Fl_Widget* Sender);
  // Tooltips (form_tooltips.cpp): every control's, made once; the box
  // colour and tooltip of a value that cannot be used (red, saying why and
  // what was used), until the box is edited (EditNaBialo); the checks made
  // when a box is left; the four values whole in their boxes' tooltips; the
  // answer to a typed w that was not a number or was clamped.
  void SetupTooltips();
  const char* DefaultTooltip(const Fl_Widget* w) const;
  Fl_Color NormalBoxColor(const Fl_Widget* box) const;
  void MarkRefused(Fl_Widget* box, const std::string& why);
  bool IsRefused(const Fl_Widget* box) const;
  void EditBoxLeave(Fl_Widget* Sender);
  void ShowValueTooltips();
  void AnswerTypedW(const char* typed, bool isNumber);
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

  // The frame's controls.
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
  TStatusBar* StatusBar1;

  // The pages' controls (app/form_pages.h), for the code of each page and
  // for tests.
  ParametersPage& Parameters() const { return *parameters_; }
  GraphicsPage& Graphics() const { return *graphics_; }
  PicturesPage& Pictures() const { return *pictures_; }

  // The chart picture (Image2's bitmap) and the markers of the last apply,
  // kept so that every repaint of the chart shows them.
  RgbImage ChartPicture;
  std::vector<std::pair<int, int>> ChartMarkers;
  // Frames begun by PaintBoxPaint, for tests and the status of a series.
  // A frame is drawn a step at a time between events and presented when
  // complete, unless a newer one takes its place first.
  std::uint64_t FrameCount = 0;
  // Frames drawn to the end and presented.
  std::uint64_t FramesPresented = 0;
  // Frames drawn coarse while the view moved (a drag, a wheel turn, a
  // pan); a coarse frame is shown on screen only, never kept or saved.
  std::uint64_t CoarseFramesPresented = 0;
  // Whether a frame begun is not yet presented (the view is being refined).
  bool FrameRefining() const;
  // Whether the view is moving: its frames are coarse until the pointer
  // rests (a release, or no gesture for kRestSeconds).
  bool ViewMoving() const;
  static constexpr double kRestSeconds = 0.3;
  // The density of the coarse frames, and tests fixing it (0: adapted to
  // the time a coarse frame takes).
  std::int32_t CoarseDensity() const;
  void SetCoarseDensity(std::int32_t density);
  // Whether the meshes of the rope last applied are being built off the
  // event loop (the view shows the rope before it meanwhile).
  bool MeshesBuilding() const;
  // Tests set the time without gestures after which the view rests
  // (negative: kRestSeconds), counted from now for a view moving now.
  void SetRestSeconds(double seconds);
  // Draws the rest of the frame in hand at once and presents it.
  void FinishFrame();
  // Tests fix the steps a frame is drawn in: stepSeconds each (negative:
  // the window's own length), slicePieces strand pieces a slice (0: as many
  // as take about a hundredth of a second).
  void SetFrameSteps(double stepSeconds, std::int64_t slicePieces);
  // The toolkit's repaint of the view when its window was exposed: shows
  // the last frame again if the picture has not changed since.
  void PaintBoxExposed();
  // Runs just before each finished frame is presented, while it is still
  // in the back buffer (picture export reads it there).
  std::function<void()> BeforePresent;
  // The same for each coarse frame of a moving view (tests read it there).
  std::function<void()> BeforeCoarsePresent;
  // The folder the series writes into, as DirectoryListBox1 shows it.
  std::string CurrentDirectory;

  // The settings file this window read at its start and writes when it
  // closes (window_settings.h); empty for none.
  const std::string& SettingsPath() const { return settingsPath_; }

  bool Created() const { return created_; }
  bool Destroyed() const { return destroyed_; }
  TShape* Swatch(int slot) const;

 private:
  // form_layout.cpp
  void BuildControls();
  void Realign();
  // form_pictures.cpp
  void InitPictureFolders();
  // form_desktop.cpp: window class, icon, dialogs, Tab.
  void SetupDesktop();
  // form_graphics.cpp
  SceneSwitches Switches() const;
  // form_view.cpp: the frame in hand, drawn in steps.
  std::vector<double> PictureKey() const;
  void ScheduleFrameStep();
  void EndFrameSteps();
  static void FrameStepCallback(void* form);
  void BeginFrameInHand();
  void AbandonPass();
  // The view moved: coarse frames until it rests.
  void StartMoving();
  void StopMoving();
  static void RestCallback(void* form);
  void DrawCoarseFrame();
  // The rope full frames draw, ready for App's rope: true when it is; when
  // not, a build is under way (started here), unless wait, which finishes it.
  bool RopeReady(bool wait);
  static void BuildPollCallback(void* form);
  void EndRopeBuilds();
  const HelixState& CoarseRope(std::int32_t density);
  bool DrawSlices(std::chrono::steady_clock::time_point deadline, bool untilDone);
  // One step of about budgetSeconds; a negative budget draws to the end.
  void StepFrame(double budgetSeconds);
  // The smooth frame's tiles, a slice at a time, until the deadline.
  void StepSmoothFrame(std::chrono::steady_clock::time_point deadline, bool untilDone);
  void ShowRefining();
  void PresentFrame();
  // Swaps the frame drawn onto the screen, with the focus mark when the
  // view has the keyboard.
  void PresentToScreen();

 public:
  // The view took or lost the keyboard: its mark is shown or taken away.
  void ViewFocusChanged(bool focused);
  bool ViewFocused() const { return viewFocused_; }

 private:

  std::unique_ptr<ParametersPage> parameters_;
  std::unique_ptr<GraphicsPage> graphics_;
  std::unique_ptr<PicturesPage> pictures_;
  std::unique_ptr<Fl_RGB_Image> chartImage_;
  SceneMeshes meshes_;
  std::unique_ptr<ViewFrame> viewFrame_;
  std::unique_ptr<TChartWindow> chartWindow_;
  std::unique_ptr<Fl_Window> helpWindow_;
  // form_saves.cpp: the pictures being saved, the series, and their poll.
  // Shared with the click that asks the picture's name meanwhile.
  std::vector<std::shared_ptr<PictureJob>> pictureJobs_;
  std::unique_ptr<PictureJob> seriesJob_;
  bool savePolling_ = false;
  void StartSavePoll();
  static void SavePollCallback(void* form);
  void PollSaves();
  void EndSaves();
  // form_pictures.cpp: the series' progress; true while it runs.
  bool PollSeries();
  // Starts the series of plan on a thread; false when it must run on the
  // event loop instead.
  bool StartSeriesJob(const std::vector<double>& w, const std::vector<std::string>& files);
  // Asked before a series replaces the pictures of these names that exist.
  bool MayReplaceSeries(const std::vector<std::string>& files);
  // form_view_menu.cpp: the toggle, the rectangle the user set and the one
  // last shown for it; the right button's press while it may still be a
  // click; the look or fit last made, with the matrix and rectangle it
  // made, for the record of a saved view.
  std::unordered_map<const Fl_Widget*, const char*> tooltips_;
  std::string swatchTips_[6];
  bool keepProportions_ = false;
  bool hideBox_ = false, hideHandles_ = false;
  bool smoothEdges_ = false;
  double keptRect_[4] = {}, shownRect_[4] = {};
  bool rightClick_ = false;
  int rightX_ = 0, rightY_ = 0;
  ViewFraming framing_;
  bool viewFocused_ = false;
  bool pivotSet_ = false;
  WK3D pivot_;
  double framingMatrix_[16] = {};
  double framingRect_[4] = {};
  int panelDolHeight_ = 1;
  // The w box's text as the change-of-w chain last left it.
  std::string wBoxText_;
  std::string settingsPath_;
  // form.cpp: the settings of the last run put in place, and this run's kept.
  void UseSettings();
  void KeepSettings();
  bool created_ = false;
  bool destroyed_ = false;
  bool realigning_ = false;
};

// The window's entry: opens the display, builds the window, runs the loop.
int RunWindow(int argc, char** argv);

}  // namespace torvisk
