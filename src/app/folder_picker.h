#pragma once
// The target folder of a picture series: a choice of places (the current
// folder first, where it is none of them, then the root, the home folder and
// mounted volumes), a list of the current folder's subfolders (a double
// click enters one, ".." goes up) and a label showing the path.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Fl_Browser;
class Fl_Choice;
class Fl_Widget;
struct Fl_Menu_Item;

namespace torvisk {

// "/", then home (when it is not "/"), then the mount points of procMounts
// (the text of /proc/mounts) under /media, /mnt and /run/media, in the order
// listed, without repeats. Octal escapes in mount points are decoded.
std::vector<std::string> PlacesFromMounts(std::string_view procMounts, const std::string& home);
// "/a/b" gives "/a", "/a" gives "/", "/" stays "/".
std::string ParentFolder(const std::string& path);
std::string ChildFolder(const std::string& path, const std::string& name);
// Names of the subfolders of path (symbolic links to folders included),
// sorted, hidden ones left out. Empty when the folder cannot be read.
std::vector<std::string> Subfolders(const std::string& path);

class FolderPicker {
 public:
  FolderPicker();
  ~FolderPicker();
  FolderPicker(const FolderPicker&) = delete;
  FolderPicker& operator=(const FolderPicker&) = delete;

  // Fills the widgets and starts in the process's current folder. The
  // widgets' callbacks stay the caller's: it forwards them to PlaceChosen
  // and ListClicked.
  void Bind(Fl_Choice* places, Fl_Browser* list, Fl_Widget* label);

  const std::string& Folder() const { return folder_; }
  // Told the new folder whenever it changes.
  std::function<void(const std::string&)> OnChange;
  // Lists path (made absolute) and shows it in the label.
  void SetFolder(const std::string& path);
  // Reads the current folder's list again (folders made or gone since),
  // keeping the line selected where it is still there.
  void Refresh();
  // Choosing a place lists it.
  void PlaceChosen();
  // Makes a subfolder of the current folder, lists it and selects its
  // line; false with a one-line reason in *error when it cannot be made
  // (a name that is empty, ".", "..", holds a "/", or is taken).
  bool MakeFolder(const std::string& name, std::string* error);
  // The places the choice offers, in its order.
  const std::vector<std::string>& Choices() const { return choicePaths_; }
  // A double click on a line enters it (".." goes up); a single click only
  // selects.
  void ListClicked(bool doubleClick);
  // Enters line (1-based) of the list.
  void EnterLine(int line);

 private:
  void fillPlaces();
  void fillChoice();
  Fl_Choice* places_ = nullptr;
  Fl_Browser* list_ = nullptr;
  Fl_Widget* label_ = nullptr;
  std::string folder_;
  std::vector<std::string> placePaths_;
  std::vector<std::string> choicePaths_;
  std::vector<std::string> placeLabels_;
  std::vector<Fl_Menu_Item> placeItems_;
};

}  // namespace torvisk
