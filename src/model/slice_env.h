#pragma once
// `--slice auto`: which part K of M a task of a Slurm job array renders,
// from the array's environment variables. The array's task ids must run
// without gaps from 0 or from 1 (`--array=0-15` or `--array=1-16`), so that
// every task id names one slice and the tasks together cover the series.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace torvisk {

// Looks up one environment variable; empty when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
EnvLookup ProcessEnvironment();

struct AutoSlice {
  std::int64_t k = 1;  // 1-based part
  std::int64_t m = 1;  // number of parts
  // The one line that says where K/M came from, or why there is none.
  std::string message;
  bool ok = false;
};

// Reads SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_MAX
// or SLURM_ARRAY_TASK_COUNT (both, when set, must agree: a stepped or
// sparse array is refused), and SLURM_ARRAY_TASK_STEP when set (must be 1).
// Task id t of an array from MIN (0 or 1) to MAX is part t - MIN + 1 of
// MAX - MIN + 1. Parts above maxParts are refused.
AutoSlice ResolveAutoSlice(const EnvLookup& env, std::int64_t maxParts = std::int64_t{1} << 31);

}  // namespace torvisk
