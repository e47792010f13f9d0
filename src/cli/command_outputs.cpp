/*
 * Turns the first Failure thrown by the output checks into a status for the command, and
 * separately sweeps the outputs' folders.
 */
#include "cli/command_outputs.h"

#include "base/failure.h"
#include "cli/options.h"

namespace torvisk {

int RefuseBadOutputs(const std::string& command, const std::vector<NamedPath>& outputs,
                     const std::vector<NamedPath>& inputs, OutputKind kind) {
  try {
    for (const NamedPath& o : outputs) CheckOutputPath(o.path, kind);
    CheckOutputsApart(outputs, inputs);
  } catch (const Failure& f) {
    // Only Failure becomes a refusal; any other exception passes through to the caller.
    return RefuseArguments(command, f.what());
  }
  return -1;
}

void SweepOutputFolders(const std::vector<NamedPath>& outputs) {
  // Outputs sharing a folder sweep it once each.
  for (const NamedPath& o : outputs)
    if (const std::string folder = OutputFolder(o.path); !folder.empty()) SweepStaleTemporaries(folder);
}

}  // namespace torvisk
