#pragma once
// What every command that writes files takes about its outputs.
#include "cli/options.h"

#include <string>

namespace torvisk {

// Lets read-only output files (no write permission set) be replaced for
// the rest of the process (io/file_output.h); "" (taken).
std::string TakeForce();

// --force: read-only output files are replaced too.
template <class A>
Option<A> ForceOption() {
  return {{"--force", "", "replace output files that are read-only (no write permission set) too",
           ValueKind::Switch, std::nullopt},
          [](A&, const std::string&, const std::string&) { return TakeForce(); }};
}

}  // namespace torvisk
