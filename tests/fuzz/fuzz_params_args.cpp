// Fuzz target: the options of 'torvisk params'. The input is split at NUL
// bytes into arguments. Property: no crash and an exit status of 0, 1 or 2.
#include "cli/commands.h"
#include "base/number_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace torvisk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the CSV out of the fuzzer's output.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Args args;
  std::string cur;
  for (std::size_t i = 0; i < size && args.size() < 8; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  args.push_back(cur);
  const int status = CmdParams(args);
  if (status < 0 || status > 2) std::abort();
  return 0;
}
