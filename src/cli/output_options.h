#pragma once
// What every command that writes files takes about its outputs.
#include "cli/options.h"

namespace torvisk {

// --force: read-only output files (no write permission set) are replaced
// too (io/file_output.h).
Option ForceOption();

}  // namespace torvisk
