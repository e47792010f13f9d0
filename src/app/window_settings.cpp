/*
 * Keeps the window's settings as a text file of "key = value" lines under a fixed header. Loading
 * runs from the path through a check of what lies there to the parser, which takes the text whole
 * or refuses it, so one bad line costs every setting. Saving makes the folder, builds the text in
 * memory and hands it over in one call to replace the file. An empty path, the answer when the
 * environment names no folder, turns both into nothing done. Writer and parser share the header
 * and the colour keys and must change together.
 */
#include "app/window_settings.h"

#include "base/failure.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "io/image_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

namespace torvisk {

namespace {

constexpr const char* kHeader = "torvisk-window 1";
// A key's place here is its colour's index in WindowSettings::colors, for writing and reading
// alike; another order would give saved colours to the wrong swatches.
constexpr const char* kColorKeys[6] = {"color_box",    "color_helix_1",  "color_helix_2",
                                       "color_handle", "color_cylinder", "color_arrow"};
// A size beyond any screen is no size the window had.
constexpr int kLargestSide = 32768;

std::string Trim(const std::string& s) {
  const auto from = s.find_first_not_of(" \t\r");
  if (from == std::string::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t\r") - from + 1);
}

// The range is checked on the 64-bit value, before the cast, so a huge number is refused rather
// than cut down to a plausible int.
std::optional<int> Whole(const std::string& text, int lo, int hi) {
  const auto v = ReadInteger(text);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return static_cast<int>(*v);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes every missing folder of path, the new ones private to the user.
bool MakeFolders(const std::string& path) {
  // Parents come first: for "/a/b/c" the call goes up until it meets a folder that exists, then
  // makes the missing ones on the way back. An empty path counts as done, which is what a file
  // directly under "/" gives.
  if (path.empty() || IsFolder(path)) return true;
  const std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // Another program may make the folder after the check above; EEXIST then counts as success.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string WindowSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as none, as the desktop's rules say.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/torvisk/window.conf";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/torvisk/window.conf";
  return {};
}

std::string WindowSettingsText(const WindowSettings& s) {
  std::ostringstream out;
  out << kHeader << "\n";
  // The parser refuses one side without the other, so a caller sets both or neither.
  if (s.width) out << "width = " << *s.width << "\n";
  if (s.height) out << "height = " << *s.height << "\n";
  if (s.colors)
    for (int i = 0; i < 6; ++i) {
      const std::uint32_t c = (*s.colors)[static_cast<std::size_t>(i)];
      // Red comes out of the lowest byte first: 0xFF8000 is written as "0 128 255".
      out << kColorKeys[i] << " = " << (c & 255) << " " << ((c >> 8) & 255) << " " << ((c >> 16) & 255) << "\n";
    }
  // A folder whose name would break its line is not kept.
  if (s.folder && s.folder->find_first_of("\n\r") == std::string::npos) out << "folder = " << *s.folder << "\n";
  if (s.keepProportions) out << "keep_proportions = " << (*s.keepProportions ? 1 : 0) << "\n";
  return out.str();
}

bool ParseWindowSettings(const std::string& text, WindowSettings* s, std::string* why) {
  // Values gather in r and reach *s only after the last check, so a refused text leaves the
  // caller's settings untouched.
  WindowSettings r;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  const auto fail = [&](const std::string& what) {
    if (why) *why = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  std::set<std::string> seen;
  std::array<std::uint32_t, 6> colors{};
  int colorCount = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) {
      if (Trim(line) != kHeader) return fail("not a settings file of the window");
      continue;
    }
    if (Trim(line).empty()) continue;
    // The first "=" splits the line, so a folder such as "/a=b" keeps its own.
    const std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) return fail("no \"key = value\"");
    const std::string key = Trim(line.substr(0, eq));
    // The folder keeps its name as it is, spaces at its ends included.
    std::string value = line.substr(eq + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (key != "folder") value = Trim(value);
    // Refusing repeats also makes colorCount reliable: six colour lines must have filled six
    // different slots.
    if (!seen.insert(key).second) return fail("\"" + key + "\" twice");
    if (key == "width" || key == "height") {
      const auto v = Whole(value, 1, kLargestSide);
      if (!v) return fail("\"" + key + "\" is no size");
      (key == "width" ? r.width : r.height) = v;
    } else if (key == "folder") {
      if (value.empty() || value[0] != '/') return fail("the folder is no absolute path");
      r.folder = value;
    } else if (key == "keep_proportions") {
      if (value != "0" && value != "1") return fail("keep_proportions is neither 0 nor 1");
      r.keepProportions = value == "1";
    } else {
      int slot = -1;
      for (int i = 0; i < 6; ++i)
        if (key == kColorKeys[i]) slot = i;
      if (slot < 0) return fail("unknown key \"" + key + "\"");
      std::istringstream parts(value);
      std::string a, b, c, more;
      // With fewer than three parts the rest stay empty, which Whole refuses; a fourth part is
      // caught by the extra read below.
      parts >> a >> b >> c;
      const auto ra = Whole(a, 0, 255), rb = Whole(b, 0, 255), rc = Whole(c, 0, 255);
      if (!ra || !rb || !rc || (parts >> more)) return fail("\"" + key + "\" is no colour of three bytes");
      colors[static_cast<std::size_t>(slot)] =
          static_cast<std::uint32_t>(*ra) | (static_cast<std::uint32_t>(*rb) << 8) | (static_cast<std::uint32_t>(*rc) << 16);
      ++colorCount;
    }
  }
  if (number == 0) return fail("empty");
  if (colorCount != 0 && colorCount != 6) return fail("some of the six colours are missing");
  if (colorCount == 6) r.colors = colors;
  if (r.width.has_value() != r.height.has_value()) return fail("a width without a height, or a height without one");
  *s = r;
  return true;
}

WindowSettings LoadWindowSettings(const std::string& path, std::string* warning) {
  if (path.empty()) return {};
  struct stat st {};
  // Only a missing file is passed over silently; other stat failures go on to the open below,
  // which reports them.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return {};
  const std::string head = "torvisk: the window's settings " + Quoted(path);
  // Opening a folder for reading can succeed on Linux, and opening a pipe can wait for a writer,
  // so the kind is checked before the open.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (warning) *warning = head + " are no file; the start-up settings are used";
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (warning) *warning = head + " cannot be read: " + std::strerror(errno) + "; the start-up settings are used";
    return {};
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  WindowSettings s;
  std::string why;
  if (!ParseWindowSettings(text, &s, &why)) {
    if (warning) *warning = head + " are damaged (" + why + ") and were not used";
    return {};
  }
  return s;
}

void SaveWindowSettings(const std::string& path, const WindowSettings& s) {
  if (path.empty()) return;
  const std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos && !MakeFolders(path.substr(0, slash)))
    throw Failure("the folder of " + Quoted(path) + " cannot be made: " + std::strerror(errno));
  const std::string text = WindowSettingsText(s);
  ReplaceFileWith(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace torvisk
