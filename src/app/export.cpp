// Saving pictures: one picture to a chosen file, or a numbered series into
// the folder of the Pictures page.
#include "app/form.h"

#include <filesystem>

void TForm1::Button5Click(Fl_Widget*) {}

void TForm1::SButtonSaveClick(Fl_Widget*) {}

void TForm1::DriveComboBox1Change(Fl_Widget*) {}

void TForm1::DirectoryListBox1Change(Fl_Widget*) {}

void TForm1::InitPictureFolders() {
  std::error_code ec;
  CurrentDirectory = std::filesystem::current_path(ec).string();
  LabelDIR->copy_label(CurrentDirectory.c_str());
}
