#pragma once
// The controls of the window's three pages, one struct a page, and what the
// Pictures page keeps for its window. Each page's handlers use their own
// page; the window builds all three (form_layout.cpp).
#include "app/folder_picker.h"
#include "app/form.h"
#include "model/rope_core.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Toggle_Button.H>

#include <memory>

namespace torvisk {

// X.h names the mouse buttons Button1 to Button5; the Graphics page's
// controls carry two of those names, and nothing here needs the X constants.
#undef Button1
#undef Button5

struct ParametersPage {
  Fl_Box *Label1, *Label5, *Label16, *Label2, *Label4, *Label7, *Label9;
  TEditWsr* EditWsr;
  Fl_Input *EditRz, *EditH, *EditLsr, *EditKz;
  // Items "1" to "16": item i is a rope of kMinStrandCount + i strands.
  Fl_Box* LabelStrands;
  Fl_Choice* ComboBoxStrands;
  // The core strand: empty for none, its diameter, or "touch" (the core that
  // touches the strands at each w); the core as typed (TypedCore), which the
  // parameter step uses where the rope can have it (form_parameters.cpp);
  // its colour swatch and its hide switch.
  Fl_Box* LabelCore;
  TEditCore* EditCore;
  RopeCore TypedCore;
  TShape* ShapeCore;
  Fl_Check_Button* ChBoxCore;
  // The derived numbers of the rope shown, and the menu of the special ropes
  // of its strand count (form_numbers.cpp); OptimumStrands is the count the
  // menu's items were last made ready for.
  Fl_Multiline_Output* EditDerived;
  Fl_Menu_Button* ButtonOptimum;
  int OptimumStrands = 0;
  RopeCore OptimumCore;
};

// Texts, items and callbacks of EditDerived and ButtonOptimum, once made.
void SetupRopeNumbers(TForm1* form, ParametersPage& par, int fontSize);

struct GraphicsPage {
  Fl_Box *Label23, *Label10, *Label14, *Label15, *Label12, *Label17, *Label26;
  Fl_Box *Label19, *Label18, *Label20, *Label6, *Label21, *Label3;
  TEditDblClick* EditLRazem;
  Fl_Input* EditNaObw;
  Fl_Button* Button1;
  Fl_Button* Button5;
  Fl_Check_Button *ChBoxGrid, *ChBoxAkum, *ChBoxH2, *ChBoxKoncowke, *ChBoxLine;
  Fl_Box *Bevel3, *Bevel1;
  TShape *Shape0, *Shape1, *Shape2, *Shape3, *Shape4, *Shape5;
  // How far a picture being saved is; empty otherwise.
  Fl_Box* LabelSaving;
};

struct PicturesPage {
  Fl_Box *Label8, *Label11, *Label13, *Label22, *Label24, *Label25, *LabelDIR;
  Fl_Input *EditWpocz, *EditWkonc, *EditWN, *EditNameFiles;
  Fl_Choice* DriveComboBox1;
  Fl_Hold_Browser* DirectoryListBox1;
  Fl_Toggle_Button* SButtonSave;
  // "picture k of n" while a series runs.
  Fl_Box* LabelProgress;

  // The place picker and folder list behind DriveComboBox1 and
  // DirectoryListBox1.
  std::unique_ptr<FolderPicker> Folders;
  // A press of the series button while the series lets events run must not
  // start a second series inside the first.
  bool SeriesRunning = false;
};

}  // namespace torvisk
