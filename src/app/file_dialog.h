#pragma once
// The program's file dialogs: the toolkit's own chooser (never the desktop's,
// which writes a recently-used list and warns on stderr), starting in the
// folder the last dialog was confirmed in, at first the current folder.
#include <string>

namespace torvisk {

// Filters are "Name\tpattern" lines; the toolkit's chooser adds no entry of
// its own when one of them is "*".
bool ChooseFile(bool save, const char* title, const char* filter, bool confirmOverwrite, std::string* name);

// The folder the next dialog starts in (absolute).
std::string LastDialogFolder();
void SetLastDialogFolder(const std::string& folder);

}  // namespace torvisk
