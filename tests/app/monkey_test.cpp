// A seeded random walk over the real window: thousands of user actions in
// random order, with the program's state checked after every one of them.
// TORVISK_MONKEY_SEED picks the walk, TORVISK_MONKEY_STEPS its length; a
// failure names the seed, the step and the last actions, so that the same
// walk can be run again.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "form_fixture.h"
#include "model/helix.h"
#include "io/view_file.h"
#include "model/view_rotation.h"

using namespace torvisk;

namespace {

// Walk compares each reported error with this text for equality, so it has to match the program's
// message byte for byte. A message that differs in one character counts as a fault even after a
// zoom.
constexpr const char* kScaleError = "GRAFVCL::Scale( 4x double): Zly przedzial skalowania";

// An unset or empty variable gives the fallback, and so does text with anything left over after
// the number: "12abc" stops at the a, so *end is not the terminator.
std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  // Base 0 lets the prefix choose the base, so a seed may be given in hexadecimal: "0x10" is 16
  // and "10" is 10, but "010" is octal and means 8.
  const unsigned long long v = std::strtoull(text, &end, 0);
  return end && *end == '\0' ? v : fallback;
}

// Aborts the process when one step runs for too long, naming the step: a
// hang would otherwise only show as the test runner's time-out.
class Watchdog {
 public:
  Watchdog(std::uint64_t seed, int limitSeconds) : seed_(seed), limit_(limitSeconds) {
    // Started in the body, not in the initialiser list: thread_ is declared before mutex_, wake_
    // and done_, and Watch uses those at once.
    thread_ = std::thread([this] { Watch(); });
  }
  // Runs on each way out of Walk, the early return after a failure included. Without the join the
  // destructor of a joinable std::thread would terminate the process.
  ~Watchdog() {
    {
      // The lock ends with its block. Held until the join, it would keep Watch from getting the
      // mutex back after its wait, and both threads would stand still.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Restarts the time limit. Walk calls it twice a step, so the action and the checks after it
  // have a full limit each. The name of an action is known when Act returns, so a hang within Act
  // is reported under "choosing".
  void Step(int step, const std::string& action) {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = step;
    action_ = action;
    started_ = std::chrono::steady_clock::now();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      // The wait gives up the mutex, which lets Step in. No predicate is needed: a spurious
      // wake-up just runs the two tests below once more. Waking every second means a hang is
      // noticed about a second after the limit at the latest.
      wake_.wait_for(lock, std::chrono::seconds(1));
      if (done_) break;
      if (std::chrono::steady_clock::now() - started_ > std::chrono::seconds(limit_)) {
        std::fprintf(stderr, "monkey: seed %" PRIu64 " step %d hangs for over %d s in: %s\n", seed_, step_, limit_,
                     action_.c_str());
        // Flushed by hand, since abort need not write out what is still buffered.
        std::fflush(stderr);
        std::abort();
      }
    }
  }
  std::uint64_t seed_;
  int limit_;
  std::thread thread_;
  // Guards done_, step_, action_ and started_, which both threads use. seed_ and limit_ are set
  // before the thread starts and stay as they are, so they need no lock.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  int step_ = 0;
  std::string action_ = "start";
  // Starts at the present time because Watch may look before the first Step. A default time_point
  // lies at the clock's epoch, and the time since then could pass for a hang.
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// What RandomChooser answered last. It is a free function without access to the Monkey, so its
// answer and the picked colour go through globals, and Colour reads them after the press on a
// swatch.
int g_lastChooser = 0;  // 0 cancelled, 1 confirmed
unsigned char g_pick[3];
// Points at the Monkey's own generator, set by its constructor. With one stream for actions and
// dialogs, a seed replays the dialog answers as well. It must be set before RandomChooser runs and
// is good for as long as that Monkey lives.
std::mt19937_64* g_chooserRng = nullptr;

// Stands in for the colour dialog. It takes four numbers from the stream on each call, cancelled
// or not, and cancels about one time in four.
int RandomChooser(const char*, unsigned char& r, unsigned char& g, unsigned char& b) {
  std::mt19937_64& rng = *g_chooserRng;
  g_pick[0] = static_cast<unsigned char>(rng());
  g_pick[1] = static_cast<unsigned char>(rng());
  g_pick[2] = static_cast<unsigned char>(rng());
  // A cancelled dialog may still have moved its colour; none of it may be taken.
  r = g_pick[0], g = g_pick[1], b = g_pick[2];
  g_lastChooser = rng() % 4 == 0 ? 0 : 1;
  return g_lastChooser;
}

// Each action drives the widgets, works out what the program should now show and adds any mismatch
// to faults_. Chance comes from rng_ throughout, so adding, dropping or reordering a draw changes
// the walk that a given seed stands for.
class Monkey {
 public:
  Monkey(TForm1* form, std::uint64_t seed) : form_(form), rng_(seed) { g_chooserRng = &rng_; }

  // One random action; returns its description. zoomAllowed tells whether
  // the view window's range error is a fair answer to it: to a zoom always,
  // to a pan once the rectangle is near the limits of its edges or of
  // double precision, where a shift cannot keep it valid.
  std::string Act(bool& zoomAllowed) {
    zoomAllowed = false;
    // Judged before the action, because the action itself may move the window away from the limits
    // or up to them.
    panAtLimit_ = NearLimits(App.ViewWindow);
    // The baseline for ExpectFrames. An action that checks several stages takes it afresh between
    // them.
    frames_ = form_->FrameCount;
    // Quality frames cost 25 passes: switch it off again soon.
    if (form_->Graphics().ChBoxAkum->value() && Chance(0.5)) return Toggle(form_->Graphics().ChBoxAkum, "quality");
    // The limits below are running totals in per cent: TypeW gets picks 20 to 32, so 13 steps in
    // 100. With quality on, half of the steps have already left through the line above.
    const int pick = Int(0, 99);
    if (pick < 12) return ScrollBarSet();
    if (pick < 20) return ScrollBarEvents();
    if (pick < 33) return TypeW();
    if (pick < 43) return ApplyTexts();
    if (pick < 45) return RopeDoubleClick();
    if (pick < 52) return ToggleRandomBox();
    if (pick < 68) return Drag(zoomAllowed);
    if (pick < 72) return DirectMouse(zoomAllowed);
    if (pick < 79) return Resize();
    if (pick < 84) return Splitter();
    if (pick < 89) return Colour();
    if (pick < 91) return OtherKey();
    if (pick < 92) return Tab();
    if (pick < 94) return Chart();
    if (pick < 95) return ViewFile();
    // Picks 95 to 98 with a chance of 0.04 make about 16 steps in 10000, since one such action may
    // send 300 drags. When the chance fails, the next test takes the same picks and runs
    // Fl::check.
    if (pick < 99 && Chance(0.04)) return ZoomToTheLimit(zoomAllowed);
    if (pick < 99 || !Chance(0.1)) {
      Fl::check();
      return "Fl::check";
    }
    // Reached by pick 99 with a chance of 0.1, so about one step in a thousand.
    return LargeApply();
  }

  // Checks that belong to the action just taken; empty when all hold.
  std::string& ActionFaults() { return faults_; }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  // Both ends are included and lo must not exceed hi, so callers with a computed upper end first
  // make sure that it is not below the lower one.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  void Fault(const std::string& text) { faults_ += text + "; "; }
  // Wants the exact number of frames since frames_ was taken, so a superfluous repaint is a fault
  // just as a missing one is.
  void ExpectFrames(std::uint64_t n, const char* what) {
    if (form_->FrameCount != frames_ + n)
      Fault(std::string(what) + ": " + std::to_string(form_->FrameCount - frames_) + " frames, expected " +
            std::to_string(n));
  }

  // Makes any byte string fit for one line of the log: quotes, backslashes and bytes outside
  // printable ASCII are written as \x and two digits.
  static std::string Quote(const std::string& s) {
    std::string out = "\"";
    // The bytes are read as unsigned: a signed char of 0xff would be widened to a negative int and
    // print as ffffffff instead of ff.
    for (unsigned char c : s) {
      if (c >= 32 && c < 127 && c != '"' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
      }
    }
    // The cut goes by the escaped length, while the count in brackets is that of the original
    // bytes. 400 nines come out as the opening quote, 49 nines and "...(400 bytes)".
    if (out.size() > 60) out = out.substr(0, 50) + "...(" + std::to_string(s.size()) + " bytes)";
    return out + "\"";
  }

  // The text may stand for another number than v: "%.3f" turns 0.0004 into 0.000 and 0.9996 into
  // 1.000. That is why callers work out their expectations from the text and v is not handed back.
  std::string RandomNumberText(double lo, double hi, bool comma) {
    char buf[64];
    const int style = Int(0, 3);
    const double v = Real(lo, hi);
    if (style == 0)
      std::snprintf(buf, sizeof buf, "%.17g", v);
    else if (style == 1)
      std::snprintf(buf, sizeof buf, "%.3f", v);
    else if (style == 2)
      std::snprintf(buf, sizeof buf, "%g", v);
    else
      std::snprintf(buf, sizeof buf, "%.6e", v);
    std::string s = buf;
    // Puts in a comma whatever separator the program uses at the moment, so both fitting and
    // unfitting separators get typed.
    if (comma)
      for (char& c : s)
        if (c == '.') c = ',';
    return s;
  }

  std::string NastyText() {
    // Numbers at the edges of double and of the range of w, half-finished numbers, foreign digits
    // and broken UTF-8. Two entries are split into adjacent literals because a hex escape takes in
    // every hex digit that follows: "\xa0" directly before "0.5" would swallow the 0.
    static const char* const texts[] = {"",
                                        " ",
                                        "   ",
                                        "\t0.5\t",
                                        "0,5",
                                        "0.5,5",
                                        "0..5",
                                        "1e308",
                                        "-1e308",
                                        "1e309",
                                        "1e-308",
                                        "4.9e-324",
                                        "1e-400",
                                        "nan",
                                        "NaN",
                                        "-nan",
                                        "inf",
                                        "-inf",
                                        "infinity",
                                        "-0",
                                        "+0",
                                        "0",
                                        "+0.3",
                                        "0x1p-2",
                                        "0x10",
                                        "1e",
                                        "e5",
                                        "1e+",
                                        ".5",
                                        "5.",
                                        ".",
                                        "-",
                                        "+",
                                        "--1",
                                        "0.3abc",
                                        "abc",
                                        "12345678901234567890",
                                        "0.000564",
                                        "0.000563",
                                        "0.7071067811865475",
                                        "0.7071067811865476",
                                        "0.70710678118654746",
                                        "0.9999999999999999",
                                        "0.99999999999999994",
                                        "1",
                                        "0.999999",
                                        "0.000001",
                                        "1e-300",
                                        "2147483648",
                                        "-2147483649",
                                        "\xc5\x82",         // a Polish letter
                                        "0,5\xe2\x82\xac",  // a euro sign after it
                                        "\xc2\xa0"
                                        "0.5",           // a no-break space
                                        "\xef\xbc\x91",  // a full-width digit one
                                        "0\xd9\xab"
                                        "5",         // an Arabic decimal separator
                                        "\xff\xfe",  // no UTF-8 at all
                                        "0.5\n",
                                        "0.5 0.6"};
    // Counted from the table, so an entry can be added without touching the draw below. The four
    // values from n to n + 3 stand for the generated texts.
    const int n = static_cast<int>(sizeof texts / sizeof texts[0]);
    const int k = Int(0, n + 3);
    if (k < n) return texts[k];
    // About 1e400, above the largest double.
    if (k == n) return std::string(400, '9');
    if (k == n + 1) return "0." + std::string(400, '3');
    // 399 zeros and then a 1 make 1e-400, below the smallest double above zero.
    if (k == n + 2) return "0." + std::string(399, '0') + "1";
    return std::string(static_cast<std::size_t>(Int(1, 30)), 'x');
  }

  std::string WText() {
    if (Chance(0.45)) return NastyText();
    // Reaches past both ends of the range of w, so that both of its limits get used; the plain
    // case below stays between 0 and 1.
    if (Chance(0.1)) return RandomNumberText(-2, 3, Chance(0.5));
    return RandomNumberText(0, 1, Chance(0.1));
  }

  std::string ScrollBarSet() {
    const int p = Int(1, 999);
    form_->SBarWsr->value(p);
    // Setting a value from code does not run the callback in FLTK, so it is called by hand, here
    // and in the other actions that set a widget.
    form_->SBarWsr->do_callback();
    ExpectFrames(1, "scroll bar");
    // Compared exactly, so the product has to be formed as the program forms it: p / 1000.0 can
    // differ from p * 0.001 in the last bit.
    if (App.w != p * 0.001) Fault("w does not follow the scroll bar");
    if (std::string(form_->Parameters().EditWsr->value()) != FormatNumber(App.w)) Fault("w box does not show w");
    return "scroll bar to " + std::to_string(p);
  }

  // Arrows, trough, slider drag, wheel and keys, as the toolkit delivers them.
  std::string ScrollBarEvents() {
    Fl_Scrollbar* bar = form_->SBarWsr;
    const int before = form_->SBarWsrPosition();
    const int kind = Int(0, 3);
    std::string what;
    // Cleared first, so that no modifier or button from an earlier action changes the meaning of
    // this one.
    Fl::e_state = 0;
    Fl::e_y = bar->y() + bar->h() / 2;
    if (kind <= 1) {
      // kind 0: an arrow; kind 1: anywhere along the bar, dragged a little.
      const int x =
          kind == 0 ? (Chance(0.5) ? bar->x() + 3 : bar->x() + bar->w() - 3) : bar->x() + Int(0, bar->w() - 1);
      Fl::e_x = x;
      Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
      Fl::e_state = FL_BUTTON1;
      bar->handle(FL_PUSH);
      const int drags = kind == 1 ? Int(0, 3) : 0;
      for (int i = 0; i < drags; ++i) {
        // Up to 40 pixels beyond either end of the bar, to see that the position stays within
        // 1..999.
        Fl::e_x = bar->x() + Int(-40, bar->w() + 40);
        bar->handle(FL_DRAG);
      }
      Fl::e_state = 0;
      bar->handle(FL_RELEASE);
      what = (kind == 0 ? "scroll arrow at x=" : "scroll press and drag at x=") + std::to_string(x);
    } else if (kind == 2) {
      Fl::e_dx = Int(-3, 3);
      Fl::e_dy = Int(-3, 3);
      Fl::e_x = bar->x() + bar->w() / 2;
      bar->handle(FL_MOUSEWHEEL);
      what = "scroll wheel " + std::to_string(Fl::e_dx) + "," + std::to_string(Fl::e_dy);
      // The wheel distances are global too and would otherwise still be there for later events.
      Fl::e_dx = Fl::e_dy = 0;
    } else {
      static const int keys[] = {FL_Left, FL_Right, FL_Home, FL_End, FL_Page_Up, FL_Page_Down};
      const int key = keys[Int(0, 5)];
      Fl::e_keysym = key;
      bar->handle(FL_KEYBOARD);
      what = "scroll key " + std::to_string(key);
    }
    const int after = form_->SBarWsrPosition();
    if (after < 1 || after > 999) Fault("scroll bar outside 1..999");
    // A changed position must have set w and drawn at least one frame. An unchanged one proves
    // little, as a drag may have moved away and come back, so the branch below holds just the
    // arrow to drawing nothing.
    if (after != before) {
      if (App.w != after * 0.001) Fault("w does not follow the scroll bar");
      if (form_->FrameCount == frames_) Fault("scroll bar moved without a repaint");
    } else if (form_->FrameCount != frames_ && kind == 0 && bar->value() == before) {
      // An arrow at the end of the bar changes nothing; the others may have gone and come back.
      Fault("scroll arrow at the end repainted");
    }
    return what + " (" + std::to_string(before) + " -> " + std::to_string(after) + ")";
  }

  // Types a text and presses Enter, then checks both outcomes: a number is taken within its limits
  // and its text kept, anything else leaves w alone and is replaced by the current w. Enter draws
  // one frame in both cases.
  std::string TypeW() {
    const std::string text = WText();
    // Kept for the case of unreadable text, where w has to be exactly what it was.
    const double before = App.w;
    form_->Parameters().EditWsr->value(text.c_str());
    Fl::e_keysym = Chance(0.8) ? FL_Enter : FL_KP_Enter;
    Fl::e_state = Chance(0.2) ? FL_SHIFT : 0;
    form_->Parameters().EditWsr->handle(FL_KEYDOWN);
    Fl::e_state = 0;
    ExpectFrames(1, "Enter");
    const auto typed =
        TextToFloat(std::string(form_->Parameters().EditWsr->value(), form_->Parameters().EditWsr->size()));
    const auto parsed = TextToFloat(text);
    if (parsed) {
      double expected = *parsed;
      // Written as "not above zero", which also catches a NaN. "-3" and "0" give 0.000001 and "5"
      // gives 0.999999, but 1e-308 is above zero and is expected unchanged.
      if (!(expected > 0)) expected = 0.000001;
      if (expected >= 1) expected = 0.999999;
      if (App.w != expected) Fault("typed w not taken");
      if (std::string(form_->Parameters().EditWsr->value()) != text) Fault("typed text not kept");
    } else {
      if (App.w != before) Fault("bad text changed w");
      if (!typed || std::string(form_->Parameters().EditWsr->value()) != FormatNumber(before))
        Fault("bad text not replaced by w");
    }
    // The bar has whole thousandths from 1 to 999: w = 0.0004 truncates to 0 and is shown as 1,
    // 0.5 gives 500, and 0.999999 gives 999.
    if (form_->SBarWsrPosition() != std::max(1, std::min(999, static_cast<int>(std::trunc(1000 * App.w)))))
      Fault("scroll bar does not follow the typed w");
    return "type w " + Quote(text) + " + Enter";
  }

  // The draws Int(0, 4) here and Int(0, 12) below are tied to the lengths of their tables and must
  // change with them.
  std::string RopeText(bool large) {
    if (large) {
      static const char* const big[] = {"100000", "1e308", "99999.99", "1e5", "50000"};
      return big[Int(0, 4)];
    }
    if (Chance(0.15)) {
      static const char* const odd[] = {"",     "abc", "nan",  "inf", "-5",     "0",   "1e-9",
                                        "0.01", "0,5", " 12 ", "-0",  "1e-400", "0x20"};
      return odd[Int(0, 12)];
    }
    // Four times in five at most 60, otherwise up to 150: mostly short ropes, which are quick to
    // draw.
    return RandomNumberText(0.01, Chance(0.8) ? 60 : 150, false);
  }

  // As in RopeText, the index limit 11 belongs to the twelve entries of the table.
  std::string DensityText(bool large) {
    if (large) return Chance(0.5) ? "1000" : std::to_string(Int(400, 5000));
    if (Chance(0.15)) {
      static const char* const odd[] = {"",  "abc",         "2.5",         "-7",  "0",   "2",
                                        "3", "99999999999", "-2147483648", " 8 ", "1e2", "+12"};
      return odd[Int(0, 11)];
    }
    return std::to_string(Int(3, 48));
  }

  // Fills both boxes, presses the button and works out the expected result with the program's own
  // parsers and clamps. The caller must have put the present rope length into ropeBefore_ and
  // taken frames_, because both are compared with the state before the press.
  std::string ApplyWith(const std::string& rope, const std::string& density) {
    form_->Graphics().EditLRazem->value(rope.c_str());
    form_->Graphics().EditNaObw->value(density.c_str());
    form_->Graphics().Button1->do_callback();
    ExpectFrames(1, "Apply");
    const auto r = TextToFloat(rope);
    const auto g = TextToInt(density);
    // Unreadable density text counts as 10. The density comes first because the longest rope
    // allowed depends on it.
    const std::int32_t wantG = ClampGridDensity(g ? *g : 10);
    if (App.GridDensity != wantG) Fault("grid density not the clamped input");
    // Unreadable rope text stands for the length in use before the press.
    const double wantRope = ClampRopeLength(r ? *r : ropeBefore_, wantG);
    if (App.RopeLength != wantRope) Fault("rope length not the clamped input");
    // The box keeps the typed rope, limited to the range of any rope (to the
    // 15 digits it is written with); when the density shortens it, the
    // tooltip tells the length used.
    const double typed = r ? *r : ropeBefore_;
    // Again a negated comparison, so that a NaN ends at the minimum instead of slipping through
    // std::min.
    const double limited = !(typed >= kMinRopeLength) ? kMinRopeLength : std::min(typed, kMaxRopeLength);
    const auto shown = TextToFloat(form_->Graphics().EditLRazem->value());
    if (!shown || std::abs(*shown - limited) > 1e-13 * limited) Fault("rope box does not keep the typed length");
    const char* tip = form_->Graphics().EditLRazem->tooltip();
    // Holds both ways: a shortened rope must have the tooltip, and a rope used as typed must not
    // keep one from before. The rfind with position 0 tests for the beginning of the text.
    if ((App.RopeLength != limited) != (tip && std::string(tip).rfind("Length used: ", 0) == 0))
      Fault("rope box tooltip does not tell a shortened length");
    return "apply rope " + Quote(rope) + " density " + Quote(density);
  }

  std::string ApplyTexts() {
    ropeBefore_ = App.RopeLength;
    return ApplyWith(RopeText(false), DensityText(false));
  }

  // The largest inputs, once, then back to a moderate rope so that the
  // following frames stay quick under software rendering.
  std::string LargeApply() {
    // 25 passes over millions of quads would take most of a minute in software.
    std::string what;
    if (form_->Graphics().ChBoxAkum->value()) {
      what = Toggle(form_->Graphics().ChBoxAkum, "quality") + ", then ";
      // Switching quality off drew a frame of its own, so the count starts again before the Apply.
      frames_ = form_->FrameCount;
    }
    ropeBefore_ = App.RopeLength;
    what += ApplyWith(RopeText(true), DensityText(true));
    // The count is widened to 64 bits before the multiplication, so the product cannot wrap round
    // and look small.
    if (App.Helix1Count > kMaxStrandPoints ||
        static_cast<std::int64_t>(App.Helix1Count) * App.GridDensity > kMaxStrandQuads)
      Fault("strand beyond its caps");
    // The second Apply has its own baseline and its own previous rope; without them its one frame
    // would be counted as two.
    frames_ = form_->FrameCount;
    ropeBefore_ = App.RopeLength;
    what += ", then " + ApplyWith("40", "40");
    return what;
  }

  std::string RopeDoubleClick() {
    ropeBefore_ = App.RopeLength;
    const std::string rope = RopeText(false);
    form_->Graphics().EditLRazem->value(rope.c_str());
    // The click takes the keyboard: a w typed and not yet applied is
    // applied as its box is left, one frame more.
    const bool leavesW = Fl::focus() == form_->Parameters().EditWsr && form_->WBoxEdited();
    Fl::e_x = form_->Graphics().EditLRazem->x() + 5;
    Fl::e_y = form_->Graphics().EditLRazem->y() + 5;
    // In FLTK a click count of 1 on a press means a double click; it is set back before the
    // release.
    Fl::e_clicks = 1;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    form_->Graphics().EditLRazem->handle(FL_PUSH);
    Fl::e_clicks = 0;
    Fl::e_state = 0;
    form_->Graphics().EditLRazem->handle(FL_RELEASE);
    ExpectFrames(leavesW ? 2 : 1, "double click on the rope box");
    return "double click rope " + Quote(rope);
  }

  std::string Toggle(Fl_Check_Button* box, const char* name) {
    box->value(!box->value());
    box->do_callback();
    ExpectFrames(1, "check box");
    return std::string("toggle ") + name + (box->value() ? " on" : " off");
  }

  std::string ToggleRandomBox() {
    Fl_Check_Button* const boxes[] = {form_->Graphics().ChBoxGrid, form_->Graphics().ChBoxAkum,
                                      form_->Graphics().ChBoxH2, form_->Graphics().ChBoxKoncowke,
                                      form_->Graphics().ChBoxLine};
    int k = Int(0, 4);
    // One draw in five picks quality and one in five of those stays, so it makes 4 toggles in 100.
    // The others go to the grid, which rises to 36 in 100.
    if (k == 1 && !Chance(0.2)) k = 0;  // quality on only now and then
    return Toggle(boxes[k], boxes[k]->label());
  }

  // Nine times in ten a point inside the extent, otherwise up to 3000 pixels beyond one of its
  // ends, as when a drag leaves the panel.
  int Coordinate(int extent) {
    // The inner max keeps the range valid for an extent of 0, where Int(0, -1) would be undefined.
    if (Chance(0.9)) return Int(0, std::max(0, extent - 1));
    return Chance(0.5) ? Int(-3000, -1) : Int(extent, extent + 3000);
  }

  int RandomModifiers(bool& ctrl) {
    int state = 0;
    ctrl = Chance(0.35);
    if (ctrl) state |= FL_CTRL;
    if (Chance(0.15)) state |= FL_SHIFT;
    if (Chance(0.1)) state |= FL_ALT;
    return state;
  }

  // Sends a whole gesture to the panel: perhaps a hover, then a press, some moves and a release,
  // perhaps a leave. It has no expectations of its own; what may go wrong shows in the reported
  // errors and in StateFaults.
  std::string Drag(bool& zoomAllowed) {
    static const struct {
      int button;
      int state;
      const char* name;
    } buttons[] = {{FL_LEFT_MOUSE, FL_BUTTON1, "left"},
                   {FL_MIDDLE_MOUSE, FL_BUTTON2, "middle"},
                   {FL_RIGHT_MOUSE, FL_BUTTON3, "right"},
                   {FL_LEFT_MOUSE, FL_BUTTON1 | FL_BUTTON3, "left+right"}};
    const auto& b = buttons[Int(0, 3)];
    bool ctrl = false;
    const int mods = RandomModifiers(ctrl);
    // Ctrl with the left button zooms and may be refused at any time. The right button pans and
    // may be refused just when the window was already near its limits.
    zoomAllowed = (ctrl && (b.state & FL_BUTTON1)) || ((b.state & FL_BUTTON3) && panAtLimit_);
    const int W = form_->Panel->w(), H = form_->Panel->h();
    int x = Coordinate(W), y = Coordinate(H);
    std::ostringstream what;
    what << "drag " << b.name << (ctrl ? "+ctrl" : "") << ((mods & FL_SHIFT) ? "+shift" : "")
         << ((mods & FL_ALT) ? "+alt" : "") << " from " << x << "," << y;
    // Takes x and y by reference, so each call sends the position as the loop has last moved it.
    auto send = [&](int event, int state) {
      Fl::e_x = x;
      Fl::e_y = y;
      Fl::e_x_root = x + form_->x() + form_->Panel->x();
      Fl::e_y_root = y + form_->y() + form_->Panel->y();
      Fl::e_state = state;
      form_->Panel->handle(event);
    };
    if (Chance(0.5)) send(Chance(0.5) ? FL_ENTER : FL_MOVE, mods);
    // FLTK reads the button of a press from this key code, so it must be set before FL_PUSH goes
    // out.
    Fl::e_keysym = FL_Button + b.button;
    send(FL_PUSH, mods | b.state);
    const int moves = Int(1, 8);
    const bool big = Chance(0.1);
    for (int i = 0; i < moves; ++i) {
      const int reach = big ? 2000 : 30;
      if (Chance(0.9)) {  // now and then an event with no movement
        x += Int(-reach, reach);
        y += Int(-reach, reach);
      }
      send(FL_DRAG, mods | b.state);
      what << " -> " << x << "," << y;
    }
    // The modifiers stay and the button's bit is gone, as after letting go of the button.
    send(FL_RELEASE, mods);
    if (Chance(0.3)) send(FL_LEAVE, 0);
    Fl::e_state = 0;
    return what.str();
  }

  // Presses and drags on the chart: the column under a held left button is w.
  std::string Chart() {
    TChartBox* chart = form_->PaintBoxWyk;
    // Left stands twice, so half of the presses are the ones that pick w.
    static const int buttons[] = {FL_LEFT_MOUSE, FL_LEFT_MOUSE, FL_MIDDLE_MOUSE, FL_RIGHT_MOUSE};
    const int button = buttons[Int(0, 3)];
    const int state = button == FL_LEFT_MOUSE ? FL_BUTTON1 : button == FL_MIDDLE_MOUSE ? FL_BUTTON2 : FL_BUTTON3;
    int column = Int(-40, 340);
    // 300 columns cover the range of w: column 150 is 0.5, column -40 gives 0.000001 and column
    // 340 gives 0.999999.
    auto columnW = [](int c) { return std::min(0.999999, std::max(0.000001, c / 300.0)); };
    std::ostringstream what;
    what << "chart " << (button == FL_LEFT_MOUSE ? "left" : "other") << " press at column " << column;
    const double before = App.w;
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = state;
    Fl::e_x = chart->x() + column;
    Fl::e_y = chart->y() + Int(0, 299);
    // Set to zero before the press, so that a count of 1 afterwards is this press's menu and no
    // earlier one.
    ChartMenuShown() = 0;
    const int taken = chart->handle(FL_PUSH);
    if (button == FL_LEFT_MOUSE) {
      if (App.w != columnW(column)) Fault("chart press did not pick w");
      ExpectFrames(1, "chart press");
      for (int i = Int(0, 4); i > 0; --i) {
        column += Int(-60, 60);
        Fl::e_x = chart->x() + column;
        const double w = App.w;
        // Each drag is counted by itself, since the number of frames expected of it depends on
        // whether w changed.
        frames_ = form_->FrameCount;
        chart->handle(FL_DRAG);
        what << " -> " << column;
        if (App.w != columnW(column)) Fault("chart drag did not pick w");
        // Dragging from column 310 to 340 leaves w at 0.999999, and then no frame may be drawn.
        // The press, in contrast, is expected to draw one even if it picks the same w.
        ExpectFrames(App.w == w ? 0 : 1, "chart drag");
      }
      if (form_->SBarWsrPosition() != std::max(1, std::min(999, static_cast<int>(std::trunc(1000 * App.w)))))
        Fault("scroll bar does not follow the chart");
      if (std::string(form_->Parameters().EditWsr->value()) != FormatNumber(App.w))
        Fault("w box does not follow the chart");
    } else if (button == FL_RIGHT_MOUSE) {
      // The menu, dismissed by the fixture's stand-in: nothing else happens.
      if (!taken || ChartMenuShown() != 1) Fault("the right button did not open the chart's menu");
      if (App.w != before || form_->FrameCount != frames_) Fault("the chart's menu changed the view");
    } else if (taken || App.w != before || form_->FrameCount != frames_) {
      Fault("a press with another button acted on the chart");
    }
    Fl::e_state = 0;
    chart->handle(FL_RELEASE);
    return what.str();
  }

  // The view as it stands, for comparing a view loaded back.
  struct Snapshot {
    double w, rope, edges[4], matrix[16];
    int density;
    TColor colors[6];
    int switches[5];
    std::uint64_t frames;
  };
  // Reads the program's state without changing it. The frame count is kept along, but Differences
  // leaves it out, so ViewFile compares it by itself.
  Snapshot Snap() const {
    Snapshot n{};
    n.w = App.w;
    n.rope = App.RopeLength;
    n.density = App.GridDensity;
    const GRAFVCL& vw = App.ViewWindow;
    n.edges[0] = vw.XMin(), n.edges[1] = vw.YMin(), n.edges[2] = vw.XMax(), n.edges[3] = vw.YMax();
    std::memcpy(n.matrix, form_->ViewMatrix, sizeof n.matrix);
    for (int i = 0; i < 6; ++i) n.colors[i] = form_->Swatch(i)->Brush();
    Fl_Check_Button* const boxes[] = {form_->Graphics().ChBoxGrid, form_->Graphics().ChBoxAkum,
                                      form_->Graphics().ChBoxH2, form_->Graphics().ChBoxKoncowke,
                                      form_->Graphics().ChBoxLine};
    for (int i = 0; i < 5; ++i) n.switches[i] = boxes[i]->value();
    n.frames = form_->FrameCount;
    return n;
  }
  // Returns the names of the parts that differ, empty if none do. With ropeLoose the rope may be
  // off by a relative 1e-13, which is 4e-12 for a rope of 40.
  static std::string Differences(const Snapshot& a, const Snapshot& b, bool ropeLoose) {
    std::string d;
    if (a.w != b.w) d += "w ";
    if (ropeLoose ? std::abs(a.rope - b.rope) > 1e-13 * a.rope : a.rope != b.rope) d += "rope ";
    if (a.density != b.density) d += "density ";
    // The arrays are compared byte by byte: 0 and -0 count as different, and a NaN equals the same
    // NaN, which == would deny.
    if (std::memcmp(a.edges, b.edges, sizeof a.edges) != 0) d += "world ";
    if (std::memcmp(a.matrix, b.matrix, sizeof a.matrix) != 0) d += "matrix ";
    if (std::memcmp(a.colors, b.colors, sizeof a.colors) != 0) d += "colours ";
    if (std::memcmp(a.switches, b.switches, sizeof a.switches) != 0) d += "switches ";
    return d;
  }

  // Serves as both the save and the open dialog, since either just names a file. With no path set
  // it answers false, like a cancelled dialog.
  static bool SaveTo(const char*, const char*, std::string* name, int*) {
    if (viewPath_.empty()) return false;
    *name = viewPath_;
    return true;
  }

  // Spoils a view file in one of four ways: a word replaced, the end cut off, a line repeated or
  // dropped, or up to five bytes overwritten. The result may still be a valid file, or even the
  // same one.
  std::string Mutated(std::string text) {
    static const char* const words[] = {"nan",   "inf",    "1e999",      "1e305",  "-1e305",
                                        "1e308", "1e-310", "4.9e-324",   "0",      "-0",
                                        "",      "x",      "1e300",      "-1e300", "0.999999999999999999",
                                        "256",   "-1",     "2147483648", "1 2",    "0x10"};
    const int kind = Int(0, 3);
    // Empty text comes here whatever the kind and is returned below for want of a word. The other
    // kinds can thus rely on size() - 1 not being negative.
    if (text.empty() || kind == 0) {
      // One word of the file replaced.
      std::vector<std::size_t> starts;
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\n' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n'))
          starts.push_back(i);
      if (starts.empty()) return text;
      const std::size_t a = starts[static_cast<std::size_t>(Int(0, static_cast<int>(starts.size()) - 1))];
      std::size_t b = a;
      while (b < text.size() && text[b] != ' ' && text[b] != '\n') ++b;
      // Index 19 is the last of the twenty words. The empty word leaves a gap where a value was.
      return text.substr(0, a) + words[Int(0, 19)] + text.substr(b);
    }
    if (kind == 1) return text.substr(0, static_cast<std::size_t>(Int(0, static_cast<int>(text.size()))));
    if (kind == 2) {
      // A line repeated or dropped.
      const std::size_t at = text.find('\n', static_cast<std::size_t>(Int(0, static_cast<int>(text.size()) - 1)));
      if (at == std::string::npos) return text + text;
      const std::size_t next = text.find('\n', at + 1);
      const std::string line = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at);
      return Chance(0.5) ? text.substr(0, at + 1) + line + text.substr(at + 1)
                         : text.substr(0, at + 1) + (next == std::string::npos ? "" : text.substr(next + 1));
    }
    // Each byte may become any value, zero and invalid UTF-8 included.
    for (int i = Int(1, 5); i > 0; --i)
      text[static_cast<std::size_t>(Int(0, static_cast<int>(text.size()) - 1))] = static_cast<char>(Int(0, 255));
    return text;
  }

  // Ctrl+S into a file, or Ctrl+O of the file saved last, as it is or spoilt.
  std::string ViewFile() {
    auto key = [&](int k) {
      Fl::e_keysym = k;
      Fl::e_state = FL_CTRL;
      form_->handle(FL_SHORTCUT);
      Fl::e_state = 0;
    };
    // With nothing saved yet there is nothing to load, so the first visit saves.
    if (savedText_.empty() || Chance(0.4)) {
      form_->Dialogs.saveView = SaveTo;
      const Snapshot before = Snap();
      key('s');
      // What a later load of the unspoilt file is measured against, however many actions lie in
      // between.
      savedView_ = before;
      if (!ReportedErrors().empty()) {
        Fault("saving the view refused: " + ReportedErrors().front());
        // Cleared because the refusal is already noted as a fault; left in place, Walk would add
        // it a second time.
        ReportedErrors().clear();
        return "Ctrl+S";
      }
      // Read in binary, so that the very same bytes can be written back after a spoilt load.
      FILE* f = std::fopen(viewPath_.c_str(), "rb");
      savedText_.clear();
      if (f) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) savedText_.append(buf, n);
        std::fclose(f);
      }
      if (savedText_.empty()) Fault("Ctrl+S wrote nothing");
      if (form_->FrameCount != frames_ || Differences(before, Snap(), false) != "") Fault("saving changed the view");
      return "Ctrl+S";
    }
    const bool spoil = Chance(0.6);
    const std::string text = spoil ? Mutated(savedText_) : savedText_;
    if (FILE* f = std::fopen(viewPath_.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    form_->Dialogs.saveView = SaveTo;
    form_->Dialogs.openView = SaveTo;
    // Taken after the file is written and just before the key, so that a difference can come from
    // the load alone.
    const Snapshot before = Snap();
    key('o');
    const Snapshot after = Snap();
    std::string what = spoil ? "Ctrl+O of a spoilt view file " + Quote(text) : "Ctrl+O of the view saved last";
    if (!ReportedErrors().empty()) {
      // A refused file: one report, and nothing changed.
      if (!spoil) Fault("the saved view was refused: " + ReportedErrors().front());
      if (ReportedErrors().size() != 1) Fault("more than one report for one file");
      const std::string changed = Differences(before, after, false);
      if (!changed.empty() || after.frames != before.frames)
        Fault("a refused view file changed: " + changed + " (" + ReportedErrors().front() + ")");
      // The refusal was expected and has been checked, so it is taken away before Walk can count
      // it as an error.
      ReportedErrors().clear();
    } else {
      ExpectFrames(1, "loading a view");
      // A spoilt file that still loads is held to its one frame and to StateFaults, as its values
      // may rightly differ from those saved.
      if (!spoil) {
        const std::string changed = Differences(savedView_, after, true);
        if (!changed.empty()) Fault("the view loaded back differs in: " + changed);
      }
    }
    // The file as saved, for the next load.
    if (FILE* f = std::fopen(viewPath_.c_str(), "wb")) {
      std::fwrite(savedText_.data(), 1, savedText_.size(), f);
      std::fclose(f);
    }
    return what;
  }

 public:
  // Static because SaveTo has no object to ask. The tests set it before the first dialog, and
  // TearDown empties it.
  static std::string viewPath_;

 private:
  // The bytes of the last save; empty means that this walk has not saved yet.
  std::string savedText_;
  Snapshot savedView_{};

  // Zooms one way until the view window refuses, then pans and turns at
  // that extreme: where the edges, scales and projection are nearest to
  // overflowing or collapsing.
  std::string ZoomToTheLimit(bool& zoomAllowed) {
    zoomAllowed = true;
    const bool in = Chance(0.5);
    const int axis = Int(0, 2);  // x, y or both
    const int W = std::max(1, form_->Panel->w()), H = std::max(1, form_->Panel->h());
    // Negative steps are "in" and positive ones "out". For a panel of 500 by 300 a move is 1500 or
    // 251 pixels, so the limit is reached by large leaps or by smaller ones.
    const int step = (in ? -1 : 1) * (Chance(0.5) ? 3 * std::max(W, H) : std::max(W, H) / 2 + 1);
    auto send = [&](int event, int x, int y, int state) {
      Fl::e_x = x;
      Fl::e_y = y;
      Fl::e_state = state;
      form_->Panel->handle(event);
    };
    int x = W / 2, y = H / 2, moves = 0;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    send(FL_PUSH, x, y, FL_CTRL | FL_BUTTON1);
    // Ends at the first reported error, for which Walk must have emptied the list before the
    // action. 300 moves bound the loop if no refusal comes.
    for (; moves < 300 && ReportedErrors().empty(); ++moves) {
      if (axis != 1) x += step;
      if (axis != 0) y += step;
      send(FL_DRAG, x, y, FL_CTRL | FL_BUTTON1);
    }
    send(FL_RELEASE, x, y, 0);
    // Pan and turn at the limit.
    Fl::e_keysym = FL_Button + FL_RIGHT_MOUSE;
    // Errors of this pan are allowed too, because zoomAllowed holds for the step as a whole.
    send(FL_PUSH, x, y, FL_BUTTON3);
    send(FL_DRAG, x + Int(-500, 500), y + Int(-500, 500), FL_BUTTON3);
    send(FL_RELEASE, x, y, 0);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    send(FL_PUSH, x, y, FL_BUTTON1);
    send(FL_DRAG, x + Int(-50, 50), y + Int(-50, 50), FL_BUTTON1);
    send(FL_RELEASE, x, y, 0);
    Fl::e_state = 0;
    Fl::check();
    std::ostringstream what;
    what << "zoom " << (in ? "in" : "out") << " along "
         << (axis == 0   ? "x"
             : axis == 1 ? "y"
                         : "x and y")
         << " by " << step << " px a move: " << moves << " moves to the limit, then pan and turn";
    return what.str();
  }

  // The handlers straight, with any shift state and positions far outside.
  std::string DirectMouse(bool& zoomAllowed) {
    const int x = Int(-5000, 5000), y = Int(-5000, 5000);
    // Each product is either the flag or 0, so each of the five flags is set independently and
    // unusual combinations, such as three buttons at once, come up as well.
    const int shift = Int(0, 1) * FL_CTRL | Int(0, 1) * FL_BUTTON1 | Int(0, 1) * FL_BUTTON2 | Int(0, 1) * FL_BUTTON3 |
                      Int(0, 1) * FL_SHIFT;
    zoomAllowed = ((shift & FL_CTRL) && (shift & FL_BUTTON1)) || ((shift & FL_BUTTON3) && panAtLimit_);
    std::ostringstream what;
    if (Chance(0.4)) {
      Dispatch(*form_, [&] { form_->PaintBoxMouseDown(form_->PaintBox, Int(1, 3), shift, x, y); });
      what << "PaintBoxMouseDown " << x << "," << y;
    } else {
      Dispatch(*form_, [&] { form_->PaintBoxMouseMove(form_->PaintBox, shift, x, y); });
      what << "PaintBoxMouseMove shift=0x" << std::hex << shift << std::dec << " " << x << "," << y;
    }
    return what.str();
  }

  std::string Resize() {
    int w, h;
    // Three times in ten a very small window, where the panels get close to a single pixel.
    if (Chance(0.3)) {
      w = Int(1, 320);
      h = Int(1, 120);
    } else {
      w = Int(250, 900);
      h = Int(60, 800);
    }
    std::ostringstream what;
    if (Chance(0.5)) {
      form_->size(w, h);
      what << "size " << w << "x" << h;
    } else {
      const int x = Int(0, 400), y = Int(0, 300);
      form_->resize(x, y, w, h);
      what << "resize " << x << "," << y << " " << w << "x" << h;
    }
    // What the rule for the view's height leaves right after a resize.
    const int c = form_->h(), d = form_->PanelDolHeight();
    // Either the view keeps at least 100 pixels or the strip has shrunk to its single one. At a
    // height of 60 just the second can hold; at 485 a strip of up to 385 is fine. Checked before
    // Fl::check, so it tests the resize itself.
    if (!(c - d >= 100 || d == 1)) Fault("view lower than 100 px after a resize");
    if (Chance(0.7)) Fl::check();
    return what.str();
  }

  std::string Splitter() {
    std::ostringstream what;
    if (Chance(0.5)) {
      // Goes 50 pixels beyond both ends of what the window could hold, so the request has to be
      // limited.
      const int h = Int(-50, form_->h() + 50);
      form_->SetPanelDolHeight(h);
      what << "SetPanelDolHeight " << h;
    } else {
      int yr = Int(0, 1000);
      what << "splitter drag from " << yr;
      // The splitter is sent screen positions, not positions within itself, since it moves under
      // the pointer while it is dragged.
      Fl::e_y_root = yr;
      Fl::e_state = FL_BUTTON1;
      form_->Splitter1->handle(FL_ENTER);
      form_->Splitter1->handle(FL_PUSH);
      for (int i = Int(1, 4); i > 0; --i) {
        yr += Int(-300, 300);
        Fl::e_y_root = yr;
        form_->Splitter1->handle(FL_DRAG);
        what << " -> " << yr;
      }
      Fl::e_state = 0;
      form_->Splitter1->handle(FL_RELEASE);
      form_->Splitter1->handle(FL_LEAVE);
    }
    const int d = form_->PanelDolHeight();
    // Four pixels of the window stay out of the strip's reach. In a window lower than 5 pixels the
    // limit would fall below 1, so the max keeps 1 as a valid height.
    if (d < 1 || d > std::max(1, form_->h() - 4)) Fault("bottom strip outside its range");
    if (Chance(0.5)) Fl::check();
    return what.str();
  }

  std::string Colour() {
    const int slot = Int(0, 5);
    TShape* shape = form_->Swatch(slot);
    const TColor before = shape->Brush();
    static const int buttons[] = {FL_LEFT_MOUSE, FL_MIDDLE_MOUSE, FL_RIGHT_MOUSE};
    Fl::e_keysym = FL_Button + buttons[Int(0, 2)];
    Fl::e_x = shape->x() + 2;
    Fl::e_y = shape->y() + 2;
    shape->handle(FL_PUSH);
    // One frame is expected after a cancelled dialog too.
    ExpectFrames(1, "swatch");
    // The press has run RandomChooser by now, so the globals hold this dialog's answer. After a
    // cancel the old colour must stand, although the dialog did write to its arguments.
    const TColor want = g_lastChooser ? RgbColor(g_pick[0], g_pick[1], g_pick[2]) : before;
    if (shape->Brush() != want) Fault("swatch colour not the dialog's answer");
    // Looks at all six slots and not just the one pressed, so a colour that landed in the wrong
    // slot shows as well.
    for (int i = 0; i < 6; ++i) {
      const TColor c = form_->Swatch(i)->Brush();
      // A TColor has red in its low byte, then green, then blue. Each is scaled to 0..1, and the
      // tolerance of 1e-6 is far below one step of 1/255.
      const float want3[3] = {(c & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, ((c >> 16) & 255) / 255.0f};
      for (int k = 0; k < 3; ++k)
        if (std::abs(App.SceneColors.slot[i][k] - want3[k]) > 1e-6f) Fault("scene colour slot differs from its swatch");
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "swatch %d: %s %u,%u,%u", slot, g_lastChooser ? "chose" : "cancelled", g_pick[0],
                  g_pick[1], g_pick[2]);
    return buf;
  }

  std::string OtherKey() {
    static const int keys[] = {'a',       '0',       '.',     ',',     FL_Tab,       FL_BackSpace,
                               FL_Delete, FL_Escape, FL_Left, FL_Home, FL_Control_L, FL_F + 1};
    const int key = keys[Int(0, 11)];
    const double w = App.w;
    Fl::e_keysym = key;
    Fl::e_state = 0;
    // Empty event text means that the key brings no character with it. FLTK's field is a plain
    // char pointer, hence the cast.
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    form_->Parameters().EditWsr->handle(FL_KEYDOWN);
    if (App.w != w || form_->FrameCount != frames_) Fault("a key other than Enter changed w or repainted");
    return "key " + std::to_string(key) + " in the w box";
  }

  std::string Tab() {
    // The new page is chosen, its callback run, and the events are then processed so that the page
    // gets laid out and drawn within this step.
    Fl_Group* const sheets[] = {form_->TabSheet1, form_->TabSheet2, form_->TabSheet3};
    const int k = Int(0, 2);
    form_->PageControl1->value(sheets[k]);
    form_->PageControl1->do_callback();
    Fl::check();
    return "page " + std::to_string(k + 1);
  }

  static bool NearLimits(const GRAFVCL& vw) {
    const double edge = std::max(std::max(std::abs(vw.XMin()), std::abs(vw.XMax())),
                                 std::max(std::abs(vw.YMin()), std::abs(vw.YMax())));
    const double small = std::min(vw.WorldWidth(), vw.WorldHeight());
    const double large = std::max(vw.WorldWidth(), vw.WorldHeight());
    // Drags here move by at most some 1e5 pixels, the panel may be 1 pixel.
    return edge + 1e5 * large > 1e299 || small < 1e-280 || small < 1e-9 * edge;
  }

  TForm1* form_;
  bool panAtLimit_ = false;
  std::mt19937_64 rng_;
  std::uint64_t frames_ = 0;
  // The rope before the current Apply, which unreadable text falls back to. Actions that apply a
  // rope set it first.
  double ropeBefore_ = 40;
  std::string faults_;
};

std::string Monkey::viewPath_;

bool Finite(double v) { return std::isfinite(v); }

// The invariants of the whole program; empty when all hold.
std::string StateFaults(TForm1* form) {
  std::string f;
  auto fault = [&](const std::string& text) { f += text + "; "; };
  const GRAFVCL& vw = App.ViewWindow;
  const struct {
    const char* name;
    double v;
  } values[] = {{"w", App.w},
                {"R1", App.R1},
                {"R2", App.R2},
                {"H", App.H},
                {"RopeLength", App.RopeLength},
                {"XMin", vw.XMin()},
                {"XMax", vw.XMax()},
                {"YMin", vw.YMin()},
                {"YMax", vw.YMax()},
                {"ScaleX", vw.ScaleX()},
                {"ScaleY", vw.ScaleY()},
                {"WorldWidth", vw.WorldWidth()},
                {"WorldHeight", vw.WorldHeight()},
                {"ZoomCenterX", vw.ZoomCenterX()},
                {"ZoomCenterY", vw.ZoomCenterY()}};
  for (const auto& v : values)
    if (!Finite(v.v)) fault(std::string(v.name) + " not finite");
  for (int i = 0; i < 16; ++i)
    if (!Finite(form->ViewMatrix[i])) fault("form->ViewMatrix[" + std::to_string(i) + "] not finite");
  if (!(vw.XMin() < vw.XMax()) || !(vw.YMin() < vw.YMax())) fault("view window empty");
  if (!(vw.ScaleX() > 0) || !(vw.ScaleY() > 0)) fault("view scale not positive");
  if (!(App.w > 0 && App.w < 1)) fault("w outside (0, 1)");
  // Exact, since negating a double does not round.
  if (App.R2 != -App.R1) fault("R2 != -R1");
  if (!(App.R1 >= 0.5) || !(App.H > 0)) fault("radius or pitch out of range");

  if (App.GridDensity < kMinGridDensity || App.GridDensity > kMaxGridDensity) fault("grid density outside its limits");
  if (!(App.RopeLength >= kMinRopeLength && App.RopeLength <= kMaxRopeLength)) fault("rope outside its limits");
  if (App.RopeLength > ClampRopeLength(kMaxRopeLength, App.GridDensity)) fault("rope beyond what the density allows");
  // Tested first, as the branch below reads from both arrays.
  if (!App.Helix1Points || !App.Helix2Points) {
    fault("strand arrays missing");
  } else {
    if (App.Helix1Count < 3 || App.Helix2Count < 3 || App.Helix1Count > kMaxStrandPoints ||
        App.Helix2Count > kMaxStrandPoints)
      fault("strand counts outside 3..cap");
    if (App.Helix1Count != App.Helix2Count) fault("strand counts differ");
    if (static_cast<std::int64_t>(App.Helix1Count) * App.GridDensity > kMaxStrandQuads) fault("tube beyond its cap");
    // The counts are tested again because fault() only notes them and goes on; a bad count must
    // not become an index.
    if (App.Helix1Count >= 1 && App.Helix2Count >= 1 && App.Helix1Count <= kMaxStrandPoints &&
        App.Helix2Count <= kMaxStrandPoints) {
      for (const WK3D& p : {App.Helix1Points[0], App.Helix1Points[App.Helix1Count - 1], App.Helix2Points[0],
                            App.Helix2Points[App.Helix2Count - 1]})
        if (!Finite(p.x) || !Finite(p.y) || !Finite(p.z)) fault("strand point not finite");
      // The strands end where the rope does: the rope's turns times the pitch.
      const double L = std::sqrt(4 * kPi * kPi * App.R1 * App.R1 + App.H * App.H);
      const double top = App.H * App.RopeLength / (2 * L);
      const WK3D& last = App.Helix1Points[App.Helix1Count - 1];
      // The tolerance is absolute below a height of 1 and relative above it, so it is neither too
      // strict for long ropes nor vanishing for short ones.
      if (std::abs(last.z - top) > 1e-9 * std::max(1.0, top)) fault("strand 1 does not end at the rope's height");
      if (std::abs(std::hypot(last.x, last.y) - App.R1) > 1e-9 * App.R1) fault("strand 1 off its radius");
    }
  }
  // Between two actions it has to be back at 0; any other value means that an update of w was
  // entered and not left again.
  if (App.WChangeBusy != 0) fault("WChangeBusy stuck at " + std::to_string(App.WChangeBusy));

  // The w box may hold half-typed text; the read-outs never do.
  for (Fl_Input* box :
       {form->Parameters().EditRz, form->Parameters().EditH, form->Parameters().EditLsr, form->Parameters().EditKz}) {
    const auto v = TextToFloat(box->value());
    if (!v || !Finite(*v)) fault(std::string("box shows no number: ") + box->value());
  }
  // The true radius goes through the same formatting as the box, so both sides are rounded alike.
  // The fallbacks differ, -1 and -2, so two unreadable texts do not pass as equal.
  if (TextToFloat(form->Parameters().EditRz->value()).value_or(-1) != TextToFloat(FormatNumber(App.R1)).value_or(-2))
    fault("radius box out of step");
  if (form->ChartMarkers.size() != 5) fault("chart markers missing");

  const std::string status = "X= " + std::to_string(form->Panel->w()) + "   Y=" + std::to_string(form->Panel->h());
  if (!form->StatusBar1->label() || status != form->StatusBar1->label()) fault("status bar out of step with the panel");
  // An empty paint box still counts as one pixel, which keeps the view window's pixel size from
  // reaching zero.
  if (vw.PixelWidth() != std::max(1, form->PaintBox->w()) || vw.PixelHeight() != std::max(1, form->PaintBox->h()))
    fault("view window not the paint box's size");
  if (form->PaintBox->w() != form->Panel->w() || form->PaintBox->h() != form->Panel->h())
    fault("paint box does not fill the panel");
  if (form->Panel->h() < 1 || form->PanelDolHeight() < 1) fault("panel or strip below one pixel");
  if (!BladBoxes().empty()) fault("BLAD box: " + BladBoxes().front());
  return f;
}

// Remembers the dialog hooks before a test and puts them, the view and the window's size back
// after it, since the form goes on to the next test.
class MonkeyTest : public FormTest {
 protected:
  void Walk(std::uint64_t seed, int steps);
  void SetUp() override {
    FormTest::SetUp();
    // Without a form there is nothing to save, and TearDown leaves by the same test.
    if (!form) return;
    saved_ = form->Dialogs.chooseColor;
    savedSave_ = form->Dialogs.saveView;
    savedOpen_ = form->Dialogs.openView;
  }
  void TearDown() override {
    if (!form) return;
    // The separator goes back to a point first, so that the call on the next line writes the boxes
    // with it.
    SetDecimalSeparator('.');
    form->SBarWsrChange(form);
    form->Dialogs.chooseColor = saved_;
    form->Dialogs.saveView = savedSave_;
    form->Dialogs.openView = savedOpen_;
    // Empty if the test did not get as far as making its directory. Otherwise it would be removed
    // here with all its files; the error code version reports a failure without throwing, and the
    // result is not looked at.
    if (!viewDir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(viewDir_, ec);
      viewDir_.clear();
      Monkey::viewPath_.clear();
    }
    // The next test starts from the start-up view, switches off.
    for (Fl_Check_Button* box : {form->Graphics().ChBoxGrid, form->Graphics().ChBoxAkum, form->Graphics().ChBoxH2,
                                 form->Graphics().ChBoxKoncowke, form->Graphics().ChBoxLine})
      box->value(0);
    Dispatch(*form, [] { App.ViewWindow.Scale(-3, -24, 3, 9); });
    App.ViewWindow.SetZoomCenter(50, 50);
    form->SetStartupViewMatrix();
    form->size(551, 485);
    form->SetPanelDolHeight(1);
    form->PanelResize(form->Panel);
    Fl::check();
  }
  ColorChooserFn saved_ = nullptr;
  FileDialogFn savedSave_ = nullptr;
  FileDialogFn savedOpen_ = nullptr;
  std::string viewDir_;
};

// One walk of the given length; stops at the first step that breaks an
// invariant and reports it with the seed and the actions that led there.
void MonkeyTest::Walk(std::uint64_t seed, int steps) {
  const int hangSeconds = static_cast<int>(EnvNumber("TORVISK_MONKEY_HANG_SECONDS", 60));
  std::printf("monkey: seed %" PRIu64
              ", %d steps, decimal separator '%c' (TORVISK_MONKEY_SEED, TORVISK_MONKEY_STEPS)\n",
              seed, steps, DecimalSeparator());
  std::fflush(stdout);
  // RandomChooser needs g_chooserRng, which the Monkey's constructor sets further down, so no
  // swatch may be pressed before that.
  form->Dialogs.chooseColor = RandomChooser;
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/torvisk_monkey_XXXXXX";
    // mkdtemp writes the chosen name over the X's, hence the writable data(). If it fails, the
    // assertion leaves Walk with viewDir_ still empty, so TearDown has nothing to delete.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    Monkey::viewPath_ = dir + "/walk.view";
    viewDir_ = dir;
  }
  // The boxes are written afresh with the separator in use.
  form->SBarWsrChange(form);

  Watchdog watchdog(seed, hangSeconds);
  Monkey monkey(form, seed);
  std::deque<std::string> recent;
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t framesAtStart = form->FrameCount;
  int scaleErrors = 0;
  // The slowest steps, printed at the end: where the run's time goes.
  std::vector<std::pair<double, std::string>> slowest;
  for (int step = 1; step <= steps; ++step) {
    const auto stepStart = std::chrono::steady_clock::now();
    watchdog.Step(step, "choosing");
    // Errors and action faults are emptied before each step, so whatever stands there afterwards
    // belongs to this action.
    ReportedErrors().clear();
    monkey.ActionFaults().clear();
    bool zoomAllowed = false;
    const std::string action = monkey.Act(zoomAllowed);
    // From here on a hang is reported under the action's name, and the checks get a limit of their
    // own.
    watchdog.Step(step, action + " (checking)");
    recent.push_back(action);
    // The last twelve actions are kept for the failure message.
    if (recent.size() > 12) recent.pop_front();

    std::string faults = monkey.ActionFaults();
    for (const std::string& e : ReportedErrors()) {
      // Both conditions are needed: the refusal is excused just for an action that may be refused,
      // and such an action is excused no other error.
      if (zoomAllowed && e == kScaleError)
        ++scaleErrors;
      else
        faults += "error reported: " + e + "; ";
    }
    faults += StateFaults(form);
    // Every tenth step a repaint of its own: the view must still draw.
    if (faults.empty() && step % 10 == 0) {
      // The action's own errors have been judged above; emptied, the list then holds just those of
      // the repaint.
      ReportedErrors().clear();
      const auto frames = form->FrameCount;
      Dispatch(*form, [&] { form->PaintBoxPaint(form->PaintBox); });
      if (form->FrameCount != frames + 1) faults += "repaint presented no frame; ";
      for (const std::string& e : ReportedErrors()) faults += "repaint reported: " + e + "; ";
    }
    if (!faults.empty()) {
      std::string history;
      for (const std::string& a : recent) history += "\n    " + a;
      ADD_FAILURE() << "monkey seed " << seed << " (separator '" << DecimalSeparator() << "'), step " << step << ": "
                    << action << "\n  " << faults << "\n  last actions:" << history;
      // Stops here, as each later step would start from the broken state. The Watchdog's
      // destructor ends its thread on the way out.
      return;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart).count();
    slowest.emplace_back(took, std::to_string(step) + ": " + action);
    // Slowest first, by time and then by text. The list has six entries at most, so sorting it at
    // each step costs little.
    std::sort(slowest.begin(), slowest.end(), std::greater<>());
    if (slowest.size() > 5) slowest.pop_back();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("monkey: %d steps in %.1f s, %" PRIu64 " frames, %d refused zooms\n", steps, seconds,
              form->FrameCount - framesAtStart, scaleErrors);
  for (const auto& [took, what] : slowest) std::printf("monkey: %.3f s at step %s\n", took, what.c_str());
}

// What the walk found, kept as fixed cases: a view file the window cannot
// use must be refused whole, before anything of it is put in place.
struct SpoiltViewCase {
  // The name becomes the end of the test's name. The key is what the line in the file starts with,
  // and the error report must mention it too; line replaces that whole line.
  const char* name;
  const char* key;
  const char* line;
};

// Takes over MonkeyTest's SetUp and TearDown, so the dialog hook, the directory and the view are
// put back here as well.
class SpoiltViewTest : public MonkeyTest, public ::testing::WithParamInterface<SpoiltViewCase> {};

TEST_P(SpoiltViewTest, RefusedWholeAndTheViewStaysSound) {
  const SpoiltViewCase& c = GetParam();
  char dir[] = "/tmp/torvisk_spoilt_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  viewDir_ = dir;
  Monkey::viewPath_ = std::string(dir) + "/spoilt.view";
  ViewState view;
  std::memcpy(view.viewMatrix, form->ViewMatrix, sizeof view.viewMatrix);
  // The grid is switched on and a colour component set to 0 in the file, so that a load that had
  // put part of it in place would show in the checkbox or the swatch.
  view.switches.viewGrid = true;
  view.colors.slot[0][0] = 0;
  // Starts from a file the program wrote itself, so the line replaced below is the one thing wrong
  // with it.
  ASSERT_NO_THROW(SaveViewFile(Monkey::viewPath_, view));
  std::string text;
  {
    std::ifstream in(Monkey::viewPath_);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const std::size_t at = text.find(std::string(c.key) + " =");
  ASSERT_NE(at, std::string::npos);
  // Replaces from the key up to the line end, which stays. With no line end after it, the count
  // runs to the end of the text.
  text.replace(at, text.find('\n', at) - at, c.line);
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is opened.
  std::ofstream(Monkey::viewPath_, std::ios::trunc) << text;

  form->Dialogs.openView = [](const char*, const char*, std::string* name, int*) {
    *name = Monkey::viewPath_;
    return true;
  };
  double matrix[16];
  std::memcpy(matrix, form->ViewMatrix, sizeof matrix);
  const double xmin = App.ViewWindow.XMin(), ymax = App.ViewWindow.YMax();
  const TColor swatch = form->Graphics().Shape0->Brush();
  const auto frames = form->FrameCount;
  Dispatch(*form, [&] { form->OpenViewClick(form); });
  // An assertion, since the next line reads the first report.
  ASSERT_EQ(ReportedErrors().size(), 1u);
  EXPECT_NE(ReportedErrors()[0].find(c.key), std::string::npos) << ReportedErrors()[0];
  EXPECT_EQ(std::memcmp(matrix, form->ViewMatrix, sizeof matrix), 0);
  EXPECT_EQ(App.ViewWindow.XMin(), xmin);
  EXPECT_EQ(App.ViewWindow.YMax(), ymax);
  EXPECT_EQ(form->Graphics().Shape0->Brush(), swatch);
  EXPECT_EQ(form->Graphics().ChBoxGrid->value(), 0);
  // A refused file must not even cause a repaint.
  EXPECT_EQ(form->FrameCount, frames);
  // A turn of the view afterwards stays finite.
  Fl::e_x = Fl::e_y = 10;
  Fl::e_state = FL_BUTTON1;
  // The first drag sets the position and the second leaps to 4000, so a large turn is worked out
  // from the matrix that was left in place.
  form->Panel->handle(FL_DRAG);
  Fl::e_x = Fl::e_y = 4000;
  form->Panel->handle(FL_DRAG);
  Fl::e_state = 0;
  for (double m : form->ViewMatrix) EXPECT_TRUE(std::isfinite(m));
  form->SetStartupViewMatrix();
}
// Every number in these lines is finite, so a test for NaN and infinity alone would let them
// through. They do harm later: 1e200 squared overflows a double, and so does dividing 1 by a width
// of 1e-310, although its edges are still in the right order.
INSTANTIATE_TEST_SUITE_P(Files, SpoiltViewTest,
                         ::testing::Values(SpoiltViewCase{"huge_matrix", "view_matrix",
                                                          "view_matrix = 0 0 1e305 0 1 0 0 0 0 -1 0 0 0 0 0 1"},
                                           SpoiltViewCase{"large_matrix", "view_matrix",
                                                          "view_matrix = 0 0 1 0 1e200 0 0 0 0 -1 0 0 0 0 0 1"},
                                           SpoiltViewCase{"world_beyond_the_edges", "world", "world = -1e305 -24 3 9"},
                                           SpoiltViewCase{"world_too_narrow", "world", "world = 0 -24 1e-310 9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Seed and length from the environment; a fifth of the steps, on the next
// seed, run with a decimal comma.
std::uint64_t Seed() { return EnvNumber("TORVISK_MONKEY_SEED", 20240611); }
// Both tests share this number: of 3000 steps the first takes 2400 and the second 600. Subtracting
// the rounded fifth keeps the sum exact for any number.
int Steps() { return static_cast<int>(EnvNumber("TORVISK_MONKEY_STEPS", 3000)); }

TEST_F(MonkeyTest, RandomActionsKeepTheProgramSound) { Walk(Seed(), Steps() - Steps() / 5); }

TEST_F(MonkeyTest, RandomActionsWithADecimalComma) {
  // Set before Walk, which writes the boxes afresh with the separator it finds. TearDown brings
  // the point back.
  SetDecimalSeparator(',');
  Walk(Seed() + 1, Steps() / 5);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
