#pragma once
// Real input for the window's tests: keys and pointer events sent through
// the X server (XTest), and waiting, while the window handles its events,
// for what they should bring about; never a fixed delay.
#include "form_fixture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>

// Waits, handling the window's events, until done() holds (10 s at most).
inline bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Fl::wait(0.05);
  }
  return true;
}

// Gives the main window the X server's keyboard focus.
inline void FocusWindow(TForm1* form) {
  XSetInputFocus(fl_display, fl_xid(form), RevertToParent, CurrentTime);
  XSync(fl_display, False);
}

// A key pressed and released on the X server, with Shift or Ctrl held if
// asked.
inline void SendKey(KeySym sym, bool shift = false, bool ctrl = false) {
  Display* d = fl_display;
  const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L), ctrlCode = XKeysymToKeycode(d, XK_Control_L);
  if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
  if (ctrl) XTestFakeKeyEvent(d, ctrlCode, True, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), True, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), False, CurrentTime);
  if (ctrl) XTestFakeKeyEvent(d, ctrlCode, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
  XFlush(d);
}

// Types text on the X server: letters, digits and . / - _ as a US keyboard
// gives them.
inline void SendText(const std::string& text) {
  for (const char c : text) {
    KeySym sym = static_cast<unsigned char>(c);
    if (c == '/') sym = XK_slash;
    if (c == '.') sym = XK_period;
    if (c == '-') sym = XK_minus;
    if (c == '_') sym = XK_underscore;
    SendKey(sym, (c >= 'A' && c <= 'Z') || c == '_');
  }
}

// A click of a pointer button on the X server at (x, y) of widget w, given in
// the coordinates of the window w lies in (the toolkit's own).
inline void ClickAt(Fl_Widget* w, int x, int y, unsigned button = 1) {
  Fl_Window* win = w->as_window() ? w->as_window() : w->window();
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(fl_display, fl_xid(win), RootWindow(fl_display, fl_screen), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(fl_display, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(fl_display, button, True, CurrentTime);
  XTestFakeButtonEvent(fl_display, button, False, CurrentTime);
  XFlush(fl_display);
}

// A click in the middle of widget w.
inline void ClickOn(Fl_Widget* w, unsigned button = 1) {
  const bool own = w->as_window() != nullptr;
  ClickAt(w, (own ? 0 : w->x()) + w->w() / 2, (own ? 0 : w->y()) + w->h() / 2, button);
}

// A click on the header of page of the form's page control.
inline bool ClickTab(TForm1* form, Fl_Widget* page) {
  Fl_Tabs* tabs = form->PageControl1;
  for (int y = tabs->y() + 2; y < tabs->y() + 24; ++y)
    for (int x = tabs->x(); x < tabs->x() + tabs->w(); ++x)
      if (tabs->which(x, y) == page) {
        ClickAt(tabs, x + 4, y + 2);
        return true;
      }
  return false;
}
