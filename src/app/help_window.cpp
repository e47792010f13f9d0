/*
 * Holds the text of the help page as one fixed string and builds the window that shows it. The
 * window builder hands the string to the toolkit's help view, which lays it out and scrolls it. No
 * state is kept between calls, so each call builds a fresh window.
 */
#include "app/help_window.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>

namespace torvisk {

// The pointer leads to a string literal: it stays valid for the whole run, and a caller must not
// free it.
const char* HelpText() {
  // The raw string ends at the first closing parenthesis directly followed by a double quote, so
  // the page may hold parentheses and line breaks unescaped, but not that pair. Keys and limits
  // are written out by hand and nothing here ties them to the code that applies them: a changed
  // range or shortcut has to be changed here as well. For N pictures = 2 the page promises three
  // pictures, numbered 0, 1 and 2.
  return R"(<html><body>
<h2>Keys</h2>
<p><b>Anywhere in the window</b></p>
<table>
<tr><td><tt>Tab</tt>, <tt>Shift+Tab</tt></td><td>the next or previous control of the page shown, then the tabs, the w scroll bar and the 3D view</td></tr>
<tr><td><tt>Menu</tt>, <tt>Shift+F10</tt></td><td>the 3D view's menu</td></tr>
<tr><td><tt>F1</tt></td><td>this help</td></tr>
<tr><td><tt>Ctrl+S</tt>, <tt>Ctrl+O</tt></td><td>save the view to a file, open one</td></tr>
<tr><td><tt>Ctrl+Q</tt></td><td>close the window</td></tr>
<tr><td><tt>Escape</tt></td><td>stop a series and the pictures being saved</td></tr>
<tr><td><tt>Space</tt></td><td>press the button or check box with the focus; on a colour swatch, open the colour chooser</td></tr>
</table>
<p><b>On the 3D view</b> (click it first, or Tab to it: a dotted frame shows it has the keys)</p>
<table>
<tr><td><tt>Left</tt>, <tt>Right</tt>, <tt>Up</tt>, <tt>Down</tt></td><td>turn, as a drag of 10 pixels</td></tr>
<tr><td><tt>Shift</tt> + arrows</td><td>pan, as a right drag of 10 pixels</td></tr>
<tr><td><tt>+</tt>, <tt>-</tt></td><td>zoom in and out by one notch of the wheel</td></tr>
<tr><td><tt>Home</tt></td><td>the start-up view</td></tr>
<tr><td><tt>F</tt></td><td>fit: the whole scene centred, at one scale</td></tr>
<tr><td><tt>P</tt></td><td>keep proportions, on and off</td></tr>
<tr><td><tt>1</tt>, <tt>2</tt>, <tt>3</tt>, <tt>4</tt></td><td>the start, side, end and oblique looks, fitted</td></tr>
<tr><td><tt>C</tt></td><td>the chart in a window of its own</td></tr>
</table>
<p>After a fit or a look, turns and zooms keep the middle of the framed scene where it is; a pan moves it.</p>
<p><b>The mouse on the 3D view:</b> drag to turn; Ctrl and drag to stretch each axis; right drag to pan; the wheel zooms about the pointer; a right click opens the view's menu.</p>
<p><b>On the w scroll bar:</b> arrows step w by 0.001, <tt>PageUp</tt> and <tt>PageDown</tt> by 0.01, <tt>Home</tt> and <tt>End</tt> go to 0.001 and 0.999.</p>
<p><b>In the folder list:</b> the arrows choose a line, <tt>Enter</tt> or a double click enters it (<tt>..</tt> goes up); a right click offers New folder.</p>
<h2>Menus</h2>
<p><b>The 3D view's menu</b> (a right click on the view, the Menu key or Shift+F10): Reset view (Home), Fit (F), Keep proportions (P), Start look, Side look, End look, Oblique look (1 to 4), Save picture..., Save chart..., Chart window (C).</p>
<p><b>The chart's menu</b> (a right click on the chart, in the window or in its own): Save chart... (SVG, PDF or PNG by the name's ending). A click or drag on the chart beside the pages sets w.</p>
<p><b>The folder list's menu:</b> New folder... makes a folder in the folder listed.</p>
<h2>What each box takes</h2>
<table>
<tr><td><b>w =</b></td><td>a number between 0 and 1; applied by Enter or when the box is left. Outside the range the box turns red and 0.000001 or 0.999999 is used; a text that is no number leaves w as it was.</td></tr>
<tr><td><b>strands =</b></td><td>2 to 8 strands.</td></tr>
<tr><td><b>Lenght used rope</b></td><td>the length of rope drawn, 0.01 to 100000; applied by Enter, a double click or Apply. A high density may draw a shorter rope: the length used is then in the status strip and the box's tooltip.</td></tr>
<tr><td><b>Density grid</b></td><td>the sides of each tube's grid, a whole number from 3 to 1000; applied by Enter or Apply.</td></tr>
<tr><td><b>W start =</b>, <b>W end =</b></td><td>the first and last w of a series, from 0 to 1.</td></tr>
<tr><td><b>N pictures =</b></td><td>the steps of a series, a whole number from 2 to 9000: N + 1 pictures are written, numbered 0 to N.</td></tr>
<tr><td><b>Name files =</b></td><td>the start of each picture's name; the number and .bmp follow.</td></tr>
</table>
<p>A value a box cannot use turns it red, and its tooltip says why and what was used, until the box is edited.</p>
<h2>Saving</h2>
<p>Pictures and series are drawn away from the window, which goes on answering; how far they are shows on their page and in the status strip under the view (drag the line under the view up to open it). Escape stops them. Every save asks before it replaces a file.</p>
</body></html>)";
}

std::unique_ptr<Fl_Window> MakeHelpWindow() {
  // The window's constructor makes it the toolkit's current group, so widgets created before end()
  // become its children.
  auto window = std::make_unique<Fl_Double_Window>(560, 600, "Torvisk help");
  // As a child, the view belongs to the window and is deleted with it, so this plain new needs no
  // delete.
  auto* view = new Fl_Help_View(0, 0, 560, 600);
  // Set before the text, so that the page is laid out in this size when it arrives.
  view->textsize(12);
  view->value(HelpText());
  // Closes the group; otherwise widgets created later elsewhere could land in this window.
  window->end();
  // The view covers the whole window and takes all of a resize: in a window of 700 by 650 it is
  // 700 by 650 too.
  window->resizable(view);
  // Only a least size is given; growth is left open.
  window->size_range(300, 200);
  return window;
}

}  // namespace torvisk
