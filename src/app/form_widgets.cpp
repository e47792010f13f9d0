// The window's widget kinds: the toolkit's events become handler calls.
// Fl_X (for a window of the OpenGL visual) is seen only with FL_INTERNALS,
// before any toolkit header.
#define FL_INTERNALS
#include <FL/x.H>

#include "app/form_widgets.h"

#include "app/dispatch.h"
#include "app/form.h"
#include "model/picture_settings.h"
#include "render/opengl.h"

#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace torvisk {

// Red comes from the lowest byte: clInfoBk, 0xE1FFFF, gives fl_rgb_color(255, 255, 225). Bits
// above the lowest 24 are ignored.
Fl_Color ToFlColor(TColor c) { return fl_rgb_color(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

void SetSlotColor(float slot[4], TColor c) {
  slot[0] = ChannelFromByte(static_cast<int>(c & 255));
  slot[1] = ChannelFromByte(static_cast<int>((c >> 8) & 255));
  slot[2] = ChannelFromByte(static_cast<int>((c >> 16) & 255));
  slot[3] = 1.0f;
}

// Alpha is not read, so a colour put in by SetSlotColor comes back without it. The lambda returns
// unsigned because RgbColor shifts its arguments into place.
TColor SlotColor(const float slot[4]) {
  const auto byte = [](float f) { return static_cast<unsigned>(ByteFromChannel(f)); };
  return RgbColor(byte(slot[0]), byte(slot[1]), byte(slot[2]));
}

TPanel3D::TPanel3D(TForm1* form, int x, int y, int w, int h) : Fl_Window(x, y, w, h), form_(form) {}

TPanel3D::~TPanel3D() {
  // The window goes first, then the colormap made for it.
  hide();
  // Zero unless show() needed a visual other than the toolkit's, so the toolkit's shared
  // fl_colormap is not freed here.
  if (colormap_ && fl_display) XFreeColormap(fl_display, colormap_);
}

// The X window is made here, before the base show(), because the base would otherwise create it
// with the toolkit's default visual. Once make_xid has run, the base call finds the window made
// and only brings it up.
void TPanel3D::show() {
  if (!shown()) {
    fl_open_display();
    XVisualInfo* visual = OPENGL::ChooseVisual(fl_display);
    if (visual) {
      // X refuses a window whose colormap belongs to a different visual, so the toolkit's colormap
      // serves only when the visuals are the same.
      if (visual->visualid == fl_visual->visualid) {
        Fl_X::make_xid(this, visual, fl_colormap);
      } else {
        // Kept across a hide and a new show, so one panel makes at most one colormap.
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

void TPanel3D::flush() {
  // Only uncovered by the window system: the picture may still be the one
  // last presented.
  if ((damage() & ~FL_DAMAGE_EXPOSE) == 0 && form_->Created() && !form_->Destroyed()) {
    Dispatch(*form_, [&] { form_->PaintBoxExposed(); });
    return;
  }
  draw();
}

void TPanel3D::draw() {
  if (!form_->Created() || form_->Destroyed()) return;
  Dispatch(*form_, [&] { form_->PaintBoxPaint(form_->PaintBox); });
}

int TPanel3D::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      // A click gives the view the keyboard, for its keys.
      if (Fl::focus() != this) take_focus();
      const int button = Fl::event_button(), state = Fl::event_state();
      const int x = Fl::event_x(), y = Fl::event_y();
      // The toolkit drops a pointer move that a press follows before the
      // move is handled: the move to the press comes first, as it came, so
      // that a drag turns from where the button went down.
      if (x != App.LastMouseX || y != App.LastMouseY)
        Dispatch(*form_, [&] { form_->PaintBoxMouseMove(form_->PaintBox, state & ~FL_BUTTON(button), x, y); });
      Dispatch(*form_, [&] { form_->PaintBoxMouseDown(form_->PaintBox, button, state, x, y); });
      return 1;
    }
    case FL_FOCUS:
    case FL_UNFOCUS:
      Dispatch(*form_, [&] { form_->ViewFocusChanged(event == FL_FOCUS); });
      return 1;
    case FL_KEYBOARD: {
      const int key = Fl::event_key(), state = Fl::event_state();
      const char* text = Fl::event_text();
      bool used = false;
      Dispatch(*form_, [&] { used = form_->PaintBoxKeyDown(form_->PaintBox, key, state, text); });
      return used ? 1 : 0;
    }
    case FL_ENTER:  // the pointer's first position over the view counts as a move
    case FL_DRAG:
    case FL_MOVE: {
      const int state = Fl::event_state(), x = Fl::event_x(), y = Fl::event_y();
      Dispatch(*form_, [&] { form_->PaintBoxMouseMove(form_->PaintBox, state, x, y); });
      return 1;
    }
    case FL_MOUSEWHEEL: {
      const int dy = Fl::event_dy(), x = Fl::event_x(), y = Fl::event_y();
      Dispatch(*form_, [&] { form_->PaintBoxMouseWheel(form_->PaintBox, dy, x, y); });
      return 1;
    }
    case FL_RELEASE: {
      const int button = Fl::event_button(), state = Fl::event_state();
      const int x = Fl::event_x(), y = Fl::event_y();
      Dispatch(*form_, [&] { form_->PaintBoxMouseUp(form_->PaintBox, button, state, x, y); });
      return 1;
    }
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
    Dispatch(*form_, [&] { form_->PanelResize(this); });
    redraw();
  }
}

int TEditWsr::handle(int event) {
  if (event == FL_KEYDOWN) {
    const int key = Fl::event_key();
    std::uint16_t code = (key == FL_Enter || key == FL_KP_Enter) ? 13 : static_cast<std::uint16_t>(key & 0xffff);
    const int state = Fl::event_state();
    Dispatch(*form_, [&] { form_->EditWsrKeyDown(this, code, state); });
    if (code == 13) return 1;
  }
  const int used = Fl_Input::handle(event);
  if (event == FL_UNFOCUS) Dispatch(*form_, [&] { form_->EditWsrLeave(this); });
  return used;
}

namespace {

// An edit box's event: with enterApplies, Enter (on the keyboard or its
// keypad) runs enter and is used up; leaving the box runs leave. The box
// handles the rest as any input box does.
template <class Enter, class Leave>
int editBoxEvent(Fl_Input& box, int event, bool enterApplies, Enter enter, Leave leave) {
  if (event == FL_KEYBOARD && enterApplies && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
    enter();
    return 1;
  }
  const int used = box.Fl_Input::handle(event);
  if (event == FL_UNFOCUS) leave();
  return used;
}

}  // namespace

int TEditChecked::handle(int event) {
  return editBoxEvent(
      *this, event, enterApplies_, [&] { Dispatch(*form_, [&] { form_->Button1Click(this); }); },
      [&] { Dispatch(*form_, [&] { form_->EditBoxLeave(this); }); });
}

int TEditCore::handle(int event) {
  const auto change = [&] { Dispatch(*form_, [&] { form_->EditCoreChange(this); }); };
  return editBoxEvent(*this, event, true, change, change);
}

int TEditDblClick::handle(int event) {
  const int used = TEditChecked::handle(event);
  if (event == FL_PUSH && Fl::event_clicks() > 0) {
    Dispatch(*form_, [&] { form_->Button1Click(this); });
    return 1;
  }
  return used;
}

TShape::TShape(TForm1* form, TColor brush, int x, int y, int w, int h)
    : Fl_Box(x, y, w, h), form_(form), brush_(brush) {
  box(FL_BORDER_BOX);
  color(ToFlColor(brush));
}

// With x = 10 and w = 20 the focus frame starts at 8 and is 24 wide, 2 pixels out on each side.
void TShape::draw() {
  Fl_Box::draw();
  if (Fl::focus() == this) {
    // A dotted frame just outside the swatch shows the keyboard is on it.
    fl_color(FL_BLACK);
    fl_line_style(FL_DOT);
    fl_rect(x() - 2, y() - 2, w() + 4, h() + 4);
    // The line style is shared drawing state; left dotted, it would carry over to whatever is
    // drawn next.
    fl_line_style(0);
  }
}

void TShape::SetBrush(TColor c) {
  brush_ = c;
  color(ToFlColor(c));
  // Setting color() does not repaint by itself.
  redraw();
}

int TShape::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      // The mark lies just outside the swatch: the window draws that band again.
      if (window()) window()->damage(FL_DAMAGE_ALL, x() - 3, y() - 3, w() + 6, h() + 6);
      redraw();
      return 1;
    case FL_KEYBOARD:
      // Space opens the colour chooser, as a click does.
      if (Fl::event_key() != ' ') return 0;
      Dispatch(*form_, [&] { form_->ShapeMouseDown(this, FL_LEFT_MOUSE, Fl::event_state(), 0, 0); });
      return 1;
    default:
      break;
  }
  if (event == FL_PUSH) {
    const int button = Fl::event_button(), state = Fl::event_state();
    const int x = Fl::event_x() - this->x(), y = Fl::event_y() - this->y();
    Dispatch(*form_, [&] { form_->ShapeMouseDown(this, button, state, x, y); });
    return 1;
  }
  return Fl_Box::handle(event);
}

void TChartBox::draw() {
  Dispatch(*form_, [&] { form_->PaintBoxWykPaint(this); });
}

int TChartBox::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      const int button = Fl::event_button();
      if (button == FL_RIGHT_MOUSE) {
        Dispatch(*form_, [&] { form_->PaintBoxWykContextMenu(this); });
        return 1;
      }
      if (button != FL_LEFT_MOUSE) return 0;
      const int state = Fl::event_state(), x = Fl::event_x() - this->x(), y = Fl::event_y() - this->y();
      Dispatch(*form_, [&] { form_->PaintBoxWykMouseDown(this, button, state, x, y); });
      return 1;  // the drags that follow come here too
    }
    case FL_DRAG: {
      const int state = Fl::event_state(), x = Fl::event_x() - this->x(), y = Fl::event_y() - this->y();
      Dispatch(*form_, [&] { form_->PaintBoxWykMouseMove(this, state, x, y); });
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
      // During a drag the pointer can run ahead of the bar; the resize cursor stays until the
      // button is released, and FL_RELEASE then resets it if the pointer is outside.
      if (!Fl::pushed()) window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_PUSH:
      // The press fixes both references, and each drag is computed from them, not from the
      // previous step, so errors do not add up.
      startY_ = Fl::event_y_root();
      startHeight_ = form_->PanelDolHeight();
      return 1;
    case FL_DRAG:
      // Screen y grows downwards, so moving up enlarges the height: pressed at 500 with height
      // 200, a drag to 470 asks for 230.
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
  // draw_child paints the widget whole even if it has no damage of its own, which is needed
  // because the group may just have painted over it.
  if (onTop && onTop->visible()) draw_child(*onTop);
}

namespace {

// text with characters taken from its middle until "..." and the rest fit
// width in the current font.
std::string ElideMiddle(const std::string& text, int width) {
  if (fl_width(text.c_str()) <= width) return text;
  std::vector<std::size_t> starts;  // of each character
  for (std::size_t i = 0; i < text.size(); i += static_cast<std::size_t>(fl_utf8len1(text[i]))) starts.push_back(i);
  for (std::size_t cut = 1; cut < starts.size(); ++cut) {
    const std::size_t keep = starts.size() - cut;
    const std::size_t front = (keep + 1) / 2, back = keep - front;
    const std::string shown =
        text.substr(0, starts[front]) + "..." + text.substr(back == 0 ? text.size() : starts[starts.size() - back]);
    if (fl_width(shown.c_str()) <= width) return shown;
  }
  return "...";
}

// The lines of text at width in the current font: its own lines, wrapped
// at spaces, each word too long elided in its middle.
std::vector<std::string> WrapLines(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t nl = std::min(text.find('\n', from), text.size());
    std::string line;
    std::size_t at = from;
    while (at < nl) {
      const std::size_t space = std::min(text.find(' ', at), nl);
      std::string word = text.substr(at, space - at);
      const std::string joined = line.empty() ? word : line + " " + word;
      if (fl_width(joined.c_str()) <= width) {
        line = joined;
      } else {
        if (!line.empty()) lines.push_back(line);
        line = ElideMiddle(word, width);
      }
      at = space + 1;
    }
    lines.push_back(line);
    from = nl + 1;
  }
  return lines;
}

// The largest size from size down to 8 at which text's lines fit the box.
int FittingSize(const std::string& text, Fl_Font font, int size, int width, int height,
                std::vector<std::string>* lines) {
  for (int s = size; s >= 8; --s) {
    fl_font(font, s);
    *lines = WrapLines(text, width);
    if (static_cast<int>(lines->size()) * fl_height() <= height || s == 8) return s;
  }
  return 8;
}

}  // namespace

int TLabel::ShownSize() const {
  if (!fit || !label()) return labelsize();
  std::vector<std::string> lines;
  return FittingSize(label(), labelfont(), labelsize(), w(), h(), &lines);
}

std::string TLabel::Shown() const {
  const char* text = label();
  if (!text) return {};
  if (fit) {
    std::vector<std::string> lines;
    FittingSize(text, labelfont(), labelsize(), w(), h(), &lines);
    std::string shown;
    for (const std::string& l : lines) shown += (shown.empty() ? "" : "\n") + l;
    return shown;
  }
  fl_font(labelfont(), labelsize());
  if (!elideFront || fl_width(text) <= w()) return text;
  // Drop whole characters from the front until "..." and the rest fit.
  const char* end = text + std::strlen(text);
  for (const char* p = text; p < end; p += fl_utf8len1(*p)) {
    const std::string shown = std::string("...") + p;
    if (fl_width(shown.c_str()) <= w()) return shown;
  }
  return "...";
}

void TLabel::draw() {
  draw_box();
  const std::string text = Shown();
  if (text.empty()) return;
  fl_push_clip(x(), y(), w(), h());
  fl_font(labelfont(), ShownSize());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  fl_draw(text.c_str(), x(), y(), w(), h(),
          FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | (wrap && !fit ? FL_ALIGN_WRAP : 0), nullptr, 0);
  fl_pop_clip();
}

std::string TStatusBar::Messages() const {
  std::string all;
  for (const std::string& m : messages_) {
    if (m.empty()) continue;
    if (!all.empty()) all += "    ";
    all += m;
  }
  return all;
}

void TStatusBar::SetMessage(Slot slot, const std::string& text) {
  if (messages_[slot] == text) return;
  messages_[slot] = text;
  tip_ = Messages();
  tooltip(tip_.empty() ? nullptr : tip_.c_str());
  redraw();
}

void TStatusBar::draw() {
  Fl_Box::draw();
  const std::string all = Messages();
  if (all.empty()) return;
  fl_font(labelfont(), labelsize());
  const int gap = 24;
  const int from = x() + Fl::box_dx(box()) + 3 + static_cast<int>(label() ? fl_width(label()) : 0) + gap;
  fl_push_clip(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()), h() - Fl::box_dh(box()));
  fl_color(labelcolor());
  fl_draw(all.c_str(), from, y(), x() + w() - from, h(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT, nullptr, 0);
  fl_pop_clip();
}

int TSBarWsr::handle(int event) {
  const int v = static_cast<int>(value());
  int target = v;
  switch (event) {
    case FL_KEYBOARD:
      switch (Fl::event_key()) {
        case FL_Left:
        case FL_Up:
          target = v - 1;
          break;
        case FL_Right:
        case FL_Down:
          target = v + 1;
          break;
        case FL_Page_Up:
          target = v - 10;
          break;
        case FL_Page_Down:
          target = v + 10;
          break;
        case FL_Home:
          target = static_cast<int>(minimum());
          break;
        case FL_End:
          target = static_cast<int>(maximum());
          break;
        default:
          return 0;
      }
      break;
    case FL_MOUSEWHEEL: {
      // Down or right moves right; the vertical wheel counts too.
      const int d = Fl::event_dy() != 0 ? Fl::event_dy() : Fl::event_dx();
      if (d == 0) return 0;
      target = v + d;
      break;
    }
    case FL_FOCUS:
    case FL_UNFOCUS:
      redraw();
      return 1;
    default:
      return Fl_Scrollbar::handle(event);
  }
  Dispatch(*form_, [&] { form_->SetSBarWsrPosition(target); });
  return 1;
}

int TDirectoryList::handle(int event) {
  if ((event == FL_PUSH || event == FL_RELEASE || event == FL_DRAG) && Fl::event_button() == FL_RIGHT_MOUSE) {
    // The right button is the menu's alone: it never selects, nor makes a
    // double click with the next.
    if (event == FL_PUSH) Dispatch(*form_, [&] { form_->DirectoryListBox1ContextMenu(this); });
    return 1;
  }
  if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
    // The callback sees a keyboard Enter and enters the selected line.
    do_callback();
    return 1;
  }
  const int used = Fl_Hold_Browser::handle(event);
  if (event == FL_FOCUS) {
    // The keyboard arrives on a line, shown selected, that Enter enters.
    if (value() == 0 && size() > 0) select(1);
    redraw();
    return 1;
  }
  if (event == FL_UNFOCUS) {
    redraw();
    return 1;
  }
  return used;
}

// The focus frame comes after the browser's own drawing, which would otherwise cover it.
void TDirectoryList::draw() {
  Fl_Hold_Browser::draw();
  // The list's frame shows that it has the keyboard.
  if (Fl::focus() == this) draw_focus(box(), x(), y(), w(), h());
}

}  // namespace torvisk
