#pragma once
// The window's own widget kinds: each turns the toolkit's events into calls
// of the TForm1 handler named after control and event, through Dispatch.
#include "view2d/grafvcl.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace torvisk {

class TForm1;

// The toolkit's 32-bit colour value: red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;
constexpr TColor RgbColor(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
Fl_Color ToFlColor(TColor c);
// A swatch's colour as a scene colour slot: each byte / 255, alpha 1.
void SetSlotColor(float slot[4], TColor c);
// A scene colour slot as the nearest swatch colour, each channel clamped to 0..255.
TColor SlotColor(const float slot[4]);

// The system colours the layout is given in.
inline constexpr TColor clBtnFace = RgbColor(240, 240, 240);
inline constexpr TColor clInfoBk = RgbColor(255, 255, 225);
inline constexpr TColor clWindow = RgbColor(255, 255, 255);
inline constexpr TColor clScrollBar = RgbColor(200, 200, 200);
inline constexpr TColor clRed = RgbColor(255, 0, 0);
inline constexpr TColor clMaroon = RgbColor(128, 0, 0);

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

// An input box whose value is checked when the box is left; where
// enterApplies, Enter runs the apply step.
class TEditChecked : public Fl_Input {
 public:
  TEditChecked(TForm1* form, int x, int y, int w, int h) : TEditChecked(form, false, x, y, w, h) {}
  TEditChecked(TForm1* form, bool enterApplies, int x, int y, int w, int h)
      : Fl_Input(x, y, w, h), form_(form), enterApplies_(enterApplies) {}
  int handle(int event) override;

 protected:
  TForm1* form_;

 private:
  bool enterApplies_;
};

// The core box: Enter, or leaving the box, takes the core typed.
class TEditCore : public Fl_Input {
 public:
  TEditCore(TForm1* form, int x, int y, int w, int h) : Fl_Input(x, y, w, h), form_(form) {}
  int handle(int event) override;

 private:
  TForm1* form_;
};

// The rope-length box: Enter or a double click runs the apply step.
class TEditDblClick : public TEditChecked {
 public:
  TEditDblClick(TForm1* form, int x, int y, int w, int h) : TEditChecked(form, true, x, y, w, h) {}
  int handle(int event) override;
};

// A colour swatch: a rectangle filled with its brush colour.
class TShape : public Fl_Box {
 public:
  TShape(TForm1* form, TColor brush, int x, int y, int w, int h);
  TColor Brush() const { return brush_; }
  void SetBrush(TColor c);
  int handle(int event) override;
  void draw() override;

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

// A label: its text is drawn from its own top left corner, clipped to its
// own box over a background of its own, so that no text lands outside it
// and a repaint leaves no marks. The toolkit's own labels are inset by 3 px
// and not clipped.
class TLabel : public Fl_Box {
 public:
  TLabel(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  void draw() override;
  // A path too long for the box keeps its end: the front gives way to "...".
  bool elideFront = false;
  // The text wraps at spaces to the box's width.
  bool wrap = false;
  // The text is laid out in the box: broken at its newlines and wrapped at
  // spaces to the box's width, in a smaller type (down to 8 px) until its
  // lines fit the box's height; a word too long for a line (a folder's
  // path) gives up its middle to "...". The label keeps the whole text.
  bool fit = false;
  // The text as drawn at the box's width, and in what size of type.
  std::string Shown() const;
  int ShownSize() const;
};

// The status strip under the 3D view: its text (the view's size, as the
// layout gives it), and after it the window's messages (the rope length
// drawn when a density forces a shorter rope, the last series' result, a
// picture being saved), one after another; the messages whole in its
// tooltip.
class TStatusBar : public Fl_Box {
 public:
  TStatusBar(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  void draw() override;
  enum Slot { kRope, kSeries, kSaving, kSlots };
  void SetMessage(Slot slot, const std::string& text);
  // The messages as drawn, joined.
  std::string Messages() const;

 private:
  std::string messages_[kSlots];
  std::string tip_;
};

// The w scroll bar: besides clicks and drags, arrows, PageUp/PageDown,
// Home/End and either wheel move it, each through the form's one way of
// moving it, so that the change chain runs as for a click.
class TSBarWsr : public Fl_Scrollbar {
 public:
  TSBarWsr(TForm1* form, int x, int y, int w, int h) : Fl_Scrollbar(x, y, w, h), form_(form) {}
  int handle(int event) override;

 private:
  TForm1* form_;
};

// The folder list: Enter enters the selected folder, as a double click does;
// with the keyboard on it, a line is selected and its frame shows the focus;
// the right button opens its menu.
class TDirectoryList : public Fl_Hold_Browser {
 public:
  TDirectoryList(TForm1* form, int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h), form_(form) {}
  int handle(int event) override;
  void draw() override;

 private:
  TForm1* form_;
};

// The control column. The w scroll bar lies over the page control and must
// stay on top whenever the page control repaints under it.
class TPulpit : public Fl_Group {
 public:
  TPulpit(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {}
  void draw() override;
  Fl_Widget* onTop = nullptr;
};

}  // namespace torvisk
