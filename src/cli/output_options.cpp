#include "cli/output_options.h"

#include "io/file_output.h"

#include <string>

namespace torvisk {

Option ForceOption() {
  return {"--force", "", "replace output files that are read-only (no write permission set) too",
          [](const std::string&, const std::string&) {
            ReplaceReadOnlyFiles(true);
            return std::string();
          }};
}

}  // namespace torvisk
