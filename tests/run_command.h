#pragma once
// Running a program as a user runs it, and temporary folders for what it makes.
// Header only, for any test program.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.h"

// A folder of its own under the test's temporary directory, removed with
// everything in it when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& label = "torvisk") {
    std::string templ = testing::TempDir() + label + "_XXXXXX";
    if (mkdtemp(templ.data())) path_ = templ;
  }
  ~TempFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct CommandResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// One argument as the shell passes it on unchanged.
inline std::string ShellQuoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command line, with no input, and captures what it writes.
// `env` is put in front of the line ("NAME=value " ...).
inline CommandResult RunCommandLine(const std::string& line, const std::string& env = {}) {
  CommandResult r;
  TempFolder capture("torvisk_run");
  if (capture.path().empty()) return r;
  const std::string outFile = capture / "stdout", errFile = capture / "stderr";
  const std::string cmd = env + line + " </dev/null >" + ShellQuoted(outFile) + " 2>" + ShellQuoted(errFile);
  const int st = std::system(cmd.c_str());
  // The shell reports a child ended by a signal as 128 + the signal.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : (WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1);
  r.out = ReadWholeFile(outFile);
  r.err = ReadWholeFile(errFile);
  return r;
}

// The same with the arguments given one by one, passed exactly as they are.
inline CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& env = {}) {
  std::string line = ShellQuoted(program);
  for (const std::string& a : args) line += " " + ShellQuoted(a);
  return RunCommandLine(line, env);
}

#ifdef TORVISK_BIN
// torvisk itself, with no X display (the commands render offscreen).
inline CommandResult RunTorvisk(const std::string& args, const std::string& env = {}) {
  return RunCommandLine(std::string(TORVISK_BIN) + " " + args, "env -u DISPLAY EGL_PLATFORM=surfaceless " + env);
}
inline CommandResult RunTorvisk(const std::vector<std::string>& args, const std::string& env = {}) {
  return RunProgram(TORVISK_BIN, args, "env -u DISPLAY EGL_PLATFORM=surfaceless " + env);
}
#endif
