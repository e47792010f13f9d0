#include "io/view_file.h"

#include "base/failure.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "base/stop_request.h"
#include "base/text_error.h"
#include "io/image_file.h"
#include "model/helix.h"
#include "model/rope.h"
#include "model/view_framing.h"
#include "view2d/grafvcl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

namespace torvisk {

namespace {

constexpr const char* kMagic = "torvisk-view";
constexpr int kVersion = 1;
// A view file is a few hundred bytes; anything far larger is not one.
constexpr std::streamoff kMaxFileSize = 1 << 20;
// How far a view matrix may be from an exact rotation. The window turns its
// view in doubles, so what it saves stays within about 1e-13 of one after
// millions of drags; a matrix written by hand with four decimals is within
// 1e-4.
constexpr double kRotationTolerance = 1e-4;

constexpr std::array<const char*, 6> kColorKeys = {"color.box",    "color.helix1",  "color.helix2",
                                                   "color.handle", "color.cylinder", "color.arrow"};
// The core strand's keys: its kind or diameter, its colour and its hide
// switch, written only for a rope with a core (every other view reads as
// before, and a program that knows no core refuses a view with one).
constexpr const char* kCoreKey = "core";
constexpr const char* kCoreColorKey = "color.core";
constexpr const char* kHideCoreKey = "hide_core";

struct SwitchKey {
  const char* key;
  bool SceneSwitches::*field;
};
constexpr std::array<SwitchKey, 5> kSwitchKeys = {{{"view_grid", &SceneSwitches::viewGrid},
                                                   {"quality", &SceneSwitches::quality},
                                                   {"hide_helix2", &SceneSwitches::hideHelix2},
                                                   {"hide_tip", &SceneSwitches::hideTip},
                                                   {"hide_line", &SceneSwitches::hideLine}}};
// Switches written only when on, after the others, so that every other view
// reads and is written as before.
constexpr std::array<SwitchKey, 2> kOptionalSwitchKeys = {{{"hide_box", &SceneSwitches::hideBox},
                                                           {"hide_handles", &SceneSwitches::hideHandles}}};

// Every key that must be present, in the order the file is written ("look"
// and "fit", after them, only for a framed view). The rope's fields come
// first, in the order of kRopeFields; one not written at its default (the
// strand count: written only for ropes of more than two strands) is
// optional, so that a two-strand view reads as it always has, and a program
// that knows only two strands refuses a view of more instead of drawing two.
std::vector<std::string> AllKeys() {
  std::vector<std::string> keys;
  for (const RopeFieldInfo& f : kRopeFields)
    if (f.writtenAtDefault) keys.emplace_back(f.name);
  keys.insert(keys.end(), {"view_matrix", "world"});
  for (const char* k : kColorKeys) keys.emplace_back(k);
  for (const auto& s : kSwitchKeys) keys.emplace_back(s.key);
  return keys;
}

// Text from the file as it may go into a one-line message: control bytes
// shown as '?', long texts cut.
std::string Shown(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 40)) out += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
  if (text.size() > 40) out += "...";
  return out;
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

bool ParseDouble(std::string_view word, double* out) {
  const std::optional<double> v = ReadNumber(word);
  if (!v) return false;
  *out = *v;
  return true;
}

bool ParseInt(std::string_view word, int* out) {
  const std::optional<long long> v = ReadInteger(word);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return false;
  *out = static_cast<int>(*v);
  return true;
}

std::string Number(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

// Shortest exact form, for messages.
std::string Short(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string FormatView(const ViewState& v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());  // whole numbers without a host program's grouping
  out << kMagic << ' ' << kVersion << '\n';
  for (const RopeFieldInfo& f : kRopeFields) {
    const double value = f.get(v.rope);
    if (!f.writtenAtDefault && value == f.get(RopeInputs{})) continue;
    out << f.name << " = ";
    if (f.limit.whole)
      out << static_cast<long long>(value);
    else
      out << Number(value);
    out << '\n';
  }
  const bool core = HasCore(v.rope.core);
  if (core) out << kCoreKey << " = " << CoreText(v.rope.core) << '\n';
  out << "view_matrix =";
  for (double m : v.viewMatrix) out << ' ' << Number(m);
  out << '\n';
  out << "world = " << Number(v.xmin) << ' ' << Number(v.ymin) << ' ' << Number(v.xmax) << ' ' << Number(v.ymax)
      << '\n';
  for (std::size_t i = 0; i < kColorKeys.size(); ++i) {
    out << kColorKeys[i] << " = " << ByteFromChannel(v.colors.slot[i][0]) << ' ' << ByteFromChannel(v.colors.slot[i][1])
        << ' ' << ByteFromChannel(v.colors.slot[i][2]) << '\n';
  }
  if (core) {
    const float* c = v.colors.slot[kCoreColorSlot];
    out << kCoreColorKey << " = " << ByteFromChannel(c[0]) << ' ' << ByteFromChannel(c[1]) << ' ' << ByteFromChannel(c[2])
        << '\n';
  }
  for (const auto& s : kSwitchKeys) out << s.key << " = " << (v.switches.*s.field ? 1 : 0) << '\n';
  if (core) out << kHideCoreKey << " = " << (v.switches.hideCore ? 1 : 0) << '\n';
  for (const auto& s : kOptionalSwitchKeys)
    if (v.switches.*s.field) out << s.key << " = 1\n";
  // How the view was framed, only when it was: other views read as before.
  if (v.framing.look) out << "look = " << ViewLookName(*v.framing.look) << '\n';
  if (v.framing.fit) out << "fit = 1\n";
  return out.str();
}

// The window only ever turns its view, so a view matrix is a rotation (the
// start-up view is a mirrored one) with no translation and a last row of
// 0 0 0 1. Anything else draws nothing or a picture of one colour: a last
// element of 0 or -1 puts the rope behind the eye, a translation or a scale
// moves it out of the picture. False with the fault otherwise.
bool IsViewRotation(const double* m, std::string* fault) {
  const auto near = [](double a, double b) { return std::abs(a - b) <= kRotationTolerance; };
  if (!near(m[3], 0) || !near(m[7], 0) || !near(m[11], 0) || !near(m[15], 1)) {
    *fault = "the last row (the 4th, 8th, 12th and 16th numbers) must be 0 0 0 1";
    return false;
  }
  if (!near(m[12], 0) || !near(m[13], 0) || !near(m[14], 0)) {
    *fault = "a view turns and never moves the rope: the 13th to 15th numbers must be 0";
    return false;
  }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b <= a; ++b) {
      const double d = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
      if (!near(d, a == b ? 1 : 0)) {
        *fault = "is not a rotation (the columns of its 3x3 turning part must have length 1 and lie at right "
                 "angles), so it can make no picture";
        return false;
      }
    }
  return true;
}

// Reads one value into the view being built; false with the fault's text.
class ValueReader {
 public:
  explicit ValueReader(ViewState& view) : v_(view) {}

  bool Read(const std::string& key, std::string_view value, std::string* fault) {
    const std::vector<std::string_view> words = Words(value);
    if (const RopeFieldInfo* f = RopeKey(key)) {
      double value = 0;
      if (f->limit.whole) {
        int n = 0;
        if (!Ints(words, 1, &n, fault)) return false;
        value = n;
      } else if (!Doubles(words, 1, &value, fault)) {
        return false;
      }
      if (!f->limit.Holds(value)) return Fail(fault, "must lie " + LimitWords(f->limit));
      f->set(v_.rope, value);
    } else if (key == kCoreKey) {
      const std::optional<RopeCore> core = words.size() == 1 ? ReadCoreText(std::string(words[0])) : std::nullopt;
      if (!core || !HasCore(*core)) return Fail(fault, "must be a diameter above 0 and up to 100, or touch");
      v_.rope.core = *core;
    } else if (key == kHideCoreKey) {
      if (words.size() != 1 || (words[0] != "0" && words[0] != "1")) return Fail(fault, "must be 0 or 1");
      v_.switches.hideCore = words[0] == "1";
    } else if (key == "view_matrix") {
      double m[16];
      if (!Doubles(words, 16, m, fault)) return false;
      if (!IsViewRotation(m, fault)) return false;
      std::memcpy(v_.viewMatrix, m, sizeof m);
    } else if (key == "world") {
      double r[4];
      if (!Doubles(words, 4, r, fault)) return false;
      if (!(r[0] < r[2]) || !(r[1] < r[3]) || !std::isfinite(r[2] - r[0]) || !std::isfinite(r[3] - r[1]))
        return Fail(fault, "must be xmin ymin xmax ymax with xmin < xmax and ymin < ymax");
      // Only a rectangle the view window takes, or the view would be half put in place.
      try {
        GRAFVCL probe;
        probe.Scale(r[0], r[1], r[2], r[3]);
      } catch (const TextError&) {
        return Fail(fault, "too large or too small for the view window");
      }
      v_.xmin = r[0];
      v_.ymin = r[1];
      v_.xmax = r[2];
      v_.ymax = r[3];
    } else if (int slot = ColorSlot(key); slot >= 0) {
      int rgb[3];
      if (!Ints(words, 3, rgb, fault)) return false;
      for (int c = 0; c < 3; ++c)
        if (rgb[c] < 0 || rgb[c] > 255) return Fail(fault, "each of R G B must lie within 0 and 255");
      // As the window turns a swatch into its slot.
      for (int c = 0; c < 3; ++c) v_.colors.slot[slot][c] = ChannelFromByte(rgb[c]);
      v_.colors.slot[slot][3] = 1.0f;
    } else if (key == "look") {
      const std::optional<ViewLook> look = words.size() == 1 ? ViewLookNamed(std::string(words[0])) : std::nullopt;
      if (!look) return Fail(fault, "must be one of start, side, end, oblique");
      v_.framing.look = look;
    } else if (key == "fit") {
      if (words.size() != 1 || (words[0] != "0" && words[0] != "1")) return Fail(fault, "must be 0 or 1");
      v_.framing.fit = words[0] == "1";
    } else if (const SwitchKey* sw = Switch(key)) {
      if (words.size() != 1 || (words[0] != "0" && words[0] != "1"))
        return Fail(fault, "must be 0 or 1");
      v_.switches.*sw->field = words[0] == "1";
    } else {
      return Fail(fault, "unknown key \"" + Shown(key) + "\"");
    }
    return true;
  }

 private:
  static bool Fail(std::string* fault, const std::string& text) {
    *fault = text;
    return false;
  }
 public:
  // Whether key is one a view file holds.
  static bool Known(const std::string& key) {
    for (const std::string& k : AllKeys())
      if (key == k) return true;
    for (const auto& s : kOptionalSwitchKeys)
      if (key == s.key) return true;
    return RopeKey(key) || key == "look" || key == "fit" || key == kCoreKey || key == kCoreColorKey ||
           key == kHideCoreKey;
  }

 private:
  static const RopeFieldInfo* RopeKey(const std::string& key) {
    for (const RopeFieldInfo& f : kRopeFields)
      if (key == f.name) return &f;
    return nullptr;
  }
  // "between 0 and 1, both excluded", "within 3 and 1000".
  static std::string LimitWords(const ValueLimit& l) {
    if (l.loExcluded && l.hiExcluded) return "between " + Short(l.lo) + " and " + Short(l.hi) + ", both excluded";
    return "within " + Short(l.lo) + " and " + Short(l.hi);
  }
  static int ColorSlot(const std::string& key) {
    for (std::size_t i = 0; i < kColorKeys.size(); ++i)
      if (key == kColorKeys[i]) return static_cast<int>(i);
    return key == kCoreColorKey ? kCoreColorSlot : -1;
  }
  static const SwitchKey* Switch(const std::string& key) {
    for (const auto& s : kSwitchKeys)
      if (key == s.key) return &s;
    for (const auto& s : kOptionalSwitchKeys)
      if (key == s.key) return &s;
    return nullptr;
  }
  static std::string Count(std::size_t n, const char* what) {
    return n == 1 ? std::string("one ") + what : std::to_string(n) + " " + what + "s";
  }
  static bool Doubles(const std::vector<std::string_view>& words, std::size_t n, double* out, std::string* fault) {
    if (words.size() != n) return Fail(fault, "expected " + Count(n, "number") + ", found " + std::to_string(words.size()));
    for (std::size_t i = 0; i < n; ++i)
      if (!ParseDouble(words[i], &out[i])) return Fail(fault, "\"" + Shown(words[i]) + "\" is not a finite number");
    return true;
  }
  static bool Ints(const std::vector<std::string_view>& words, std::size_t n, int* out, std::string* fault) {
    if (words.size() != n)
      return Fail(fault, "expected " + Count(n, "whole number") + ", found " + std::to_string(words.size()));
    for (std::size_t i = 0; i < n; ++i)
      if (!ParseInt(words[i], &out[i])) return Fail(fault, "\"" + Shown(words[i]) + "\" is not a whole number");
    return true;
  }

  ViewState& v_;
};

bool ParseView(const std::string& text, const std::string& name, ViewState* view, std::string* error) {
  const auto refuse = [&](int line, const std::string& fault) {
    if (error) *error = name + (line > 0 ? ": line " + std::to_string(line) : std::string()) + ": " + fault;
    return false;
  };
  ViewState built;
  ValueReader reader(built);
  std::map<std::string, int> seen;  // key -> line
  bool header = false;
  int lineNo = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view raw = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    ++lineNo;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (!header) {
      const std::vector<std::string_view> words = Words(line);
      if (words.size() != 2 || words[0] != kMagic)
        return refuse(lineNo, std::string("not a view file (the first line must be \"") + kMagic + " " +
                                  std::to_string(kVersion) + "\")");
      if (words[1] != std::to_string(kVersion))
        return refuse(lineNo, "unknown view file version \"" + Shown(words[1]) + "\" (this program reads " +
                                  std::to_string(kVersion) + ")");
      header = true;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return refuse(lineNo, "expected key = value, found \"" + Shown(line) + "\"");
    const std::string key(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (key.empty()) return refuse(lineNo, "a value without a key");
    if (auto it = seen.find(key); it != seen.end())
      return refuse(lineNo, "duplicate key \"" + Shown(key) + "\" (first on line " + std::to_string(it->second) + ")");
    if (!reader.Known(key)) return refuse(lineNo, "unknown key \"" + Shown(key) + "\"");
    std::string fault;
    if (!reader.Read(key, value, &fault)) return refuse(lineNo, key + ": " + fault);
    seen.emplace(key, lineNo);
  }
  if (!header) return refuse(0, "empty, not a view file");
  for (const std::string& key : AllKeys())
    if (!seen.count(key)) return refuse(0, "missing key \"" + key + "\"");
  // The core's colour and switch belong to a core, and the core to a rope
  // that can have it.
  if (!HasCore(built.rope.core))
    for (const char* key : {kCoreColorKey, kHideCoreKey})
      if (const auto it = seen.find(key); it != seen.end())
        return refuse(it->second, std::string(key) + ": only with a core (a \"core\" line)");
  if (const std::optional<std::string> misfit = CoreMisfit(built.rope))
    return refuse(seen.at(kCoreKey), std::string(kCoreKey) + ": " + *misfit);
  *view = built;
  return true;
}

}  // namespace

void SaveViewFile(const std::string& path, const ViewState& view) {
  const std::string text = FormatView(view);
  // Never writes a file that would be refused on loading.
  ViewState check;
  if (std::string error; !ParseView(text, "view not saved", &check, &error)) throw Failure(error);
  ReplaceFileWith(path, std::vector<unsigned char>(text.begin(), text.end()));
}

bool LoadViewFile(const std::string& path, ViewState* view, std::string* error) {
  const auto refuse = [&](const std::string& why) {
    if (error) *error = (path == "-" ? std::string("standard input") : Quoted(path)) + ": " + why;
    return false;
  };
  const bool fromStdin = path == "-";
  int fd = STDIN_FILENO;
  if (!fromStdin) {
    // Not blocking at the open: a FIFO with no writer must not hang here.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return refuse(std::string("cannot read: ") + std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      const char* what = S_ISDIR(st.st_mode)   ? "a folder"
                         : S_ISFIFO(st.st_mode) ? "a pipe (FIFO)"
                         : S_ISCHR(st.st_mode)  ? "a character device"
                         : S_ISBLK(st.st_mode)  ? "a block device"
                                                : "not a regular file";
      return refuse(std::string(what) + ", not a view file (a view is read from a regular file, or from standard input as \"-\")");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  // Read with a cap, whatever the size claims: a device or a growing file
  // never runs the memory up.
  // Standard input may be a pipe or a terminal that is slow to fill: it is
  // waited on in short steps, each looking at the stop request, so that a
  // signal's stop (a Ctrl-C in the Python module) ends the wait.
  struct stat in {};
  const bool waits = fromStdin && !(::fstat(fd, &in) == 0 && S_ISREG(in.st_mode));
  std::string text;
  char chunk[65536];
  int readErr = 0;
  for (;;) {
    if (StopSignal() != 0) {
      if (!fromStdin) ::close(fd);
      return refuse("stopped by a signal");
    }
    if (waits) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    }
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      readErr = errno;
      break;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > static_cast<std::size_t>(kMaxFileSize)) break;
  }
  if (!fromStdin) ::close(fd);
  if (readErr != 0) return refuse(std::string("cannot read: ") + std::strerror(readErr));
  if (text.size() > static_cast<std::size_t>(kMaxFileSize))
    return refuse("larger than " + std::to_string(kMaxFileSize / 1024) + " KiB, not a view file");
  if (text.find('\0') != std::string::npos) return refuse("holds NUL bytes, so it is not a text file (not a view file)");
  // A UTF-8 byte-order mark, as some editors write one, is not part of the text.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return ParseView(text, fromStdin ? std::string("standard input") : Quoted(path), view, error);
}

}  // namespace torvisk
