/*
 * Carries out --force as a process-wide setting, not an argument field.
 */
#include "cli/output_options.h"

#include "io/file_output.h"

namespace torvisk {

std::string TakeForce() {
  // Takes effect while parsing, before the command's own checks.
  ReplaceReadOnlyFiles(true);
  return {};
}

}  // namespace torvisk
