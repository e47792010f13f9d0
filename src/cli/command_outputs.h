#pragma once
// The checks every command makes of the files it will write, before any
// work: each output as io/file_output.h checks it, no two outputs one file,
// and none of them a file the command reads; then, once the command's
// signal handlers are in place, the temporaries abandoned in their folders
// swept.
#include "io/file_output.h"

#include <string>
#include <vector>

namespace torvisk {

// -1 when every output passes, else 2 after the command's one-line refusal.
int RefuseBadOutputs(const std::string& command, const std::vector<NamedPath>& outputs,
                     const std::vector<NamedPath>& inputs = {}, OutputKind kind = OutputKind::Any);
// Sweeps the folder of each output that is written in a folder.
void SweepOutputFolders(const std::vector<NamedPath>& outputs);

}  // namespace torvisk
