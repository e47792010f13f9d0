/*
 * Asks for a file name through FLTK's native chooser, starting in the folder last used. That
 * folder is one string shared by the whole process: ChooseFile reads it through LastDialogFolder
 * and updates it through SetLastDialogFolder after a choice.
 */
#include "app/file_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>

#include <sys/stat.h>
#include <unistd.h>

namespace torvisk {

namespace {
std::string& lastFolder() {
  static std::string folder;
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string LastDialogFolder() {
  // A folder removed since it was used is not offered again.
  if (lastFolder().empty() || !IsFolder(lastFolder())) {
    char buf[4096];
    // If the working directory can't be read either, the root serves.
    lastFolder() = ::getcwd(buf, sizeof buf) ? buf : "/";
  }
  return lastFolder();
}

void SetLastDialogFolder(const std::string& folder) {
  // Only a folder that exists is remembered.
  if (IsFolder(folder)) lastFolder() = folder;
}

bool ChooseFile(bool save, const char* title, const char* filter, std::string* name, int* filterChosen) {
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  Fl_Native_File_Chooser chooser;
  chooser.title(title);
  chooser.type(save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE);
  chooser.filter(filter);
  const std::string folder = LastDialogFolder();
  chooser.directory(folder.c_str());
  chooser.options(Fl_Native_File_Chooser::NO_OPTIONS);
  // Nonzero means cancelled or failed; name and filterChosen then keep their old values.
  if (chooser.show() != 0) return false;
  if (filterChosen) *filterChosen = chooser.filter_value();
  const char* chosen = chooser.filename();
  if (!chosen || !*chosen) return false;
  *name = chosen;
  const std::string::size_type slash = name->rfind('/');
  // "/home/a.png" stores "/home"; for "/a.png" the slash is at 0 and the cut would be empty, so
  // "/" is stored.
  if (slash != std::string::npos) SetLastDialogFolder(slash == 0 ? "/" : name->substr(0, slash));
  return true;
}

}  // namespace torvisk
