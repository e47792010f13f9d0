#pragma once
// The help window of F1: the window's keys, its menus and what each box
// takes, in one page the user can scroll and leave with Escape.
#include <FL/Fl_Window.H>

#include <memory>

namespace torvisk {

// The page, as the toolkit's help view shows it (a little HTML).
const char* HelpText();

// A window holding it, not yet shown.
std::unique_ptr<Fl_Window> MakeHelpWindow();

}  // namespace torvisk
