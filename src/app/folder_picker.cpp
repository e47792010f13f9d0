/*
 * Keeps one current folder as a clean absolute path and mirrors it in a places menu, a subfolder
 * list and a label. Bind stores the widgets and reads the places once; after that, choosing a
 * place, entering a line and refreshing all pass through SetFolder. That method normalises the
 * path, refills the widgets and calls OnChange last. The free functions work on paths and mount
 * text without any widget.
 */
#include "app/folder_picker.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace torvisk {

namespace {

// /proc/mounts writes space, tab, newline and backslash as \ooo.
std::string decodeMountPath(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte. "\040" gives 0 * 64 + 4 * 8 + 0 =
    // 32, a space; a backslash without three such digits is copied as it is.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// True only strictly below root: "/media/usb" is under "/media", while "/media" itself and
// "/mediafoo" are not.
bool under(const std::string& path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[4096];
  const std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
  return path.empty() ? cwd : ChildFolder(cwd, path);
}

// Removes "." and ".." parts and repeated slashes, without touching the disk.
std::string normalise(const std::string& path) {
  // "/a/./b//../c" leaves a and c, giving "/a/c". A ".." at the root is dropped, and one after a
  // symbolic link removes the link's name, not a part of its target.
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string readText(const char* path) {
  // A file that cannot be opened reads as empty text, which leaves just the root and the home
  // folder as places.
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<std::string> PlacesFromMounts(std::string_view procMounts, const std::string& home) {
  std::vector<std::string> places{"/"};
  auto add = [&](const std::string& p) {
    if (!p.empty() && std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
  };
  add(home);
  std::istringstream in{std::string(procMounts)};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string device, mountPoint;
    if (!(fields >> device >> mountPoint)) continue;
    // Decoding comes after the split at white space; done earlier, a space in a mount point would
    // cut its name short.
    const std::string p = decodeMountPath(mountPoint);
    if (under(p, "/media") || under(p, "/mnt") || under(p, "/run/media")) add(p);
  }
  return places;
}

std::string ParentFolder(const std::string& path) {
  const std::string p = normalise(path);
  // The normalised path begins with "/" and has no trailing one but the root's, so a slash at 0
  // means the root or a folder directly in it.
  const std::size_t slash = p.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
}

std::string ChildFolder(const std::string& path, const std::string& name) {
  if (path.empty()) return name;
  return path.back() == '/' ? path + name : path + "/" + name;
}

std::vector<std::string> Subfolders(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts; a dangling link or an entry gone
    // meanwhile fails here and is skipped.
    if (::stat(ChildFolder(path, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Defined here because the header only declares Fl_Menu_Item, and the vector of them needs the
// full type.
FolderPicker::FolderPicker() = default;
FolderPicker::~FolderPicker() = default;

void FolderPicker::Bind(Fl_Choice* places, Fl_Browser* list, Fl_Widget* label) {
  places_ = places;
  list_ = list;
  label_ = label;
  // Folder names are shown as they are, never read as formatting.
  list_->format_char(0);
  list_->column_char(0);
  // A second click on the selected line must reach the callback too.
  list_->when(FL_WHEN_RELEASE_ALWAYS);
  // The places come before the first SetFolder, so its OnChange already finds them in Choices().
  fillPlaces();
  SetFolder(absolute(""));
}

void FolderPicker::fillPlaces() {
  const char* home = std::getenv("HOME");
  // HOME is normalised so that "/home/x/" and the current folder "/home/x" compare equal in
  // fillChoice.
  placePaths_ = PlacesFromMounts(readText("/proc/mounts"), home ? normalise(home) : std::string());
  fillChoice();
}

void FolderPicker::fillChoice() {
  // The current folder names the choice: it comes first unless it is one
  // of the places.
  choicePaths_.clear();
  if (!folder_.empty() && std::find(placePaths_.begin(), placePaths_.end(), folder_) == placePaths_.end())
    choicePaths_.push_back(folder_);
  choicePaths_.insert(choicePaths_.end(), placePaths_.begin(), placePaths_.end());
  placeLabels_.clear();
  for (const std::string& p : choicePaths_) {
    // '&' would underline the next letter of a menu label.
    std::string shown;
    for (char c : p) shown += c == '&' ? std::string("&&") : std::string(1, c);
    placeLabels_.push_back(shown);
  }
  // The extra blank item ends the menu. The widget keeps a pointer to this array, and its items
  // point into placeLabels_, so both must stay unchanged until the next menu() call; the pointers
  // are taken once all labels are in, since growth could move them.
  placeItems_.assign(placeLabels_.size() + 1, Fl_Menu_Item{});
  for (std::size_t i = 0; i < placeLabels_.size(); ++i) placeItems_[i].text = placeLabels_[i].c_str();
  if (places_) {
    places_->menu(placeItems_.data());
    const auto at = std::find(choicePaths_.begin(), choicePaths_.end(), folder_);
    places_->value(at == choicePaths_.end() ? 0 : static_cast<int>(at - choicePaths_.begin()));
    places_->redraw();
  }
}

void FolderPicker::SetFolder(const std::string& path) {
  // path may be folder_ itself (from Refresh) or an element of choicePaths_ (from PlaceChosen),
  // which fillChoice clears, so it must not be read after this line.
  folder_ = normalise(absolute(path));
  if (list_) {
    list_->clear();
    if (folder_ != "/") list_->add("..");
    for (const std::string& name : Subfolders(folder_)) list_->add(name.c_str());
    list_->redraw();
  }
  if (label_) {
    label_->copy_label(folder_.c_str());
    label_->copy_tooltip(folder_.c_str());
    label_->redraw();
  }
  fillChoice();
  if (OnChange) OnChange(folder_);
}

void FolderPicker::Refresh() {
  const int line = list_ ? list_->value() : 0;
  // Copied as text because SetFolder clears the list, and because the line number may shift when
  // folders come or go.
  const std::string selected = line > 0 && list_->text(line) ? list_->text(line) : "";
  const int top = list_ ? list_->topline() : 1;
  SetFolder(folder_);
  if (!list_) return;
  list_->topline(top);
  for (int i = 1; i <= list_->size() && !selected.empty(); ++i)
    if (list_->text(i) && selected == list_->text(i)) list_->select(i);
}

void FolderPicker::PlaceChosen() {
  if (!places_) return;
  const int i = places_->value();
  if (i >= 0 && static_cast<std::size_t>(i) < choicePaths_.size()) SetFolder(choicePaths_[static_cast<std::size_t>(i)]);
}

bool FolderPicker::MakeFolder(const std::string& name, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return fail("'" + name + "' cannot name a folder: a name may not be empty, \".\" or \"..\", nor hold a \"/\"");
  const std::string path = ChildFolder(folder_, name);
  // mkdir also fails on a name already taken, so no separate check is needed; the umask narrows
  // the 0777.
  if (::mkdir(path.c_str(), 0777) != 0)
    return fail("The folder '" + name + "' cannot be made in " + folder_ + ": " + std::strerror(errno));
  Refresh();
  if (list_) {
    for (int i = 1; i <= list_->size(); ++i)
      if (list_->text(i) && name == list_->text(i)) {
        list_->select(i);
        list_->middleline(i);
      }
  }
  return true;
}

void FolderPicker::ListClicked(bool doubleClick) {
  if (doubleClick && list_) EnterLine(list_->value());
}

void FolderPicker::EnterLine(int line) {
  // The browser counts lines from 1 and gives 0 when none is selected.
  if (!list_ || line < 1 || line > list_->size()) return;
  const char* text = list_->text(line);
  if (!text) return;
  const std::string name = text;
  // ".." can only be the line SetFolder added, as Subfolders leaves out names that start with a
  // dot.
  SetFolder(name == ".." ? ParentFolder(folder_) : ChildFolder(folder_, name));
}

}  // namespace torvisk
