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
