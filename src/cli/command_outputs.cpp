#include "cli/command_outputs.h"

#include "cli/options.h"

namespace torvisk {

int RefuseBadOutputs(const std::string& command, const std::vector<NamedPath>& outputs,
                     const std::vector<NamedPath>& inputs, OutputKind kind) {
  std::string error;
  for (const NamedPath& o : outputs)
    if (!CheckOutputPath(o.path, &error, kind)) return RefuseArguments(command, error);
  if (!CheckOutputsApart(outputs, inputs, &error)) return RefuseArguments(command, error);
  return -1;
}

void SweepOutputFolders(const std::vector<NamedPath>& outputs) {
  for (const NamedPath& o : outputs)
    if (const std::string folder = OutputFolder(o.path); !folder.empty()) SweepStaleTemporaries(folder);
}

}  // namespace torvisk
