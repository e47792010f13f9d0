// The window (placeholder until the main window lands): shows the parameters.
#include "cli/commands.h"

int RunWindow(int, char**) { return CmdParams({"0.3", "0.5", "0.707107", "0.9"}); }
