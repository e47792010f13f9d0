#pragma once
// The program's file dialogs: the toolkit's own chooser (never the desktop's,
// which writes a recently-used list and warns on stderr), starting in the
// folder the last dialog was confirmed in, at first the current folder.
#include <string>

namespace torvisk {

// Filters are "Name\tpattern" lines; the toolkit's chooser adds no entry of
// its own when one of them is "*". It never asks before replacing a file;
// *filterChosen, when given, is the line of the filter shown at the end.
bool ChooseFile(bool save, const char* title, const char* filter, std::string* name, int* filterChosen = nullptr);

// The folder the next dialog starts in (absolute).
std::string LastDialogFolder();
void SetLastDialogFolder(const std::string& folder);

}  // namespace torvisk
