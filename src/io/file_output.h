#pragma once
// Where the program's output goes, and how it gets there without ever
// destroying what a name points at or leaving half a file behind.
//
// - A missing name or a regular file is replaced: the data go to a temporary
//   "NAME.torvisk-tmp-XXXXXX" beside it, which is renamed over the name once
//   it is whole. A symbolic link is followed: its final target is replaced
//   and the link stays.
// - A character device or a FIFO is written through, in place (a FIFO waits
//   for its reader); a block device, a socket and a folder are refused.
// - "-" is standard output.
//
// Temporaries still being written are known to RemoveTemporariesNow, which a
// signal handler may call; a temporary left by a killed process is removed
// by SweepStaleTemporaries once it is an hour old.
#include <csignal>
#include <exception>
#include <cstddef>
#include <string>
#include <vector>

namespace torvisk {

inline constexpr const char* kTemporaryMarker = ".torvisk-tmp-";
// A temporary untouched this long belongs to no live writer.
inline constexpr long kStaleTemporarySeconds = 3600;

// True when the name can be written as described above, checked before any
// work: the folder exists and is a folder that can be written in, the name is
// not a folder, not a block device or socket, not a name ending in '/'.
// Otherwise false and *error names the file and the real reason.
bool CheckOutputPath(const std::string& path, std::string* error);

// One file being written. Open, Write as often as needed, then Commit; a file
// destroyed before Commit (or a failed Commit) leaves the target as it was.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open(const std::string& path, std::string* error);
  // Buffered; false after the first failure, whose reason Commit reports.
  bool Write(const void* data, std::size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  bool Commit(std::string* error);

 private:
  bool flush();
  void abandon();

  std::string path_;      // as given, for messages
  std::string target_;    // the name finally replaced (links followed)
  std::string temp_;      // empty when writing in place
  int fd_ = -1;
  int slot_ = -1;         // in the table of live temporaries
  bool inPlace_ = false;  // device, FIFO or standard output
  bool ownFd_ = true;
  int failedErrno_ = 0;
  const char* failedStep_ = nullptr;
  std::vector<unsigned char> buffer_;
};

// Removes every temporary this process is writing. Async-signal-safe.
void RemoveTemporariesNow();

// Removes, in folder, regular files of this user named
// "*.torvisk-tmp-XXXXXX" (or ".torvisk-tmp-XXXXXX") last changed more than
// kStaleTemporarySeconds ago: the leftovers of a writer killed outright.
// Returns how many were removed.
int SweepStaleTemporaries(const std::string& folder);

// The name that is finally replaced when path is written: every symbolic
// link followed, a dangling one too. False with *error on a cycle.
bool OutputTarget(const std::string& path, std::string* target, std::string* error);

// The folder a file name lies in ("." for a bare name).
std::string FolderOf(const std::string& path);

// A stop requested by a signal: set from a handler, read by long work (the
// picture between tiles and passes, the writers between blocks) which then
// gives up with nothing written.
void RequestStop(int signo);  // async-signal-safe
int StopSignal();             // 0 while no stop was requested
void ClearStopRequest();

// What long work throws when it sees a stop request.
struct StopRequested : std::exception {
  const char* what() const noexcept override { return "stopped by a signal"; }
};
inline void ThrowIfStopRequested() {
  if (StopSignal() != 0) throw StopRequested();
}

// True when both names lead to one file (links followed; for names not yet
// there, the same folder and the same last part).
bool SameFile(const std::string& a, const std::string& b);

// True for "-" and for names that lead to a character device or a FIFO:
// written in place, so their name says nothing of the format.
bool WrittenInPlace(const std::string& path);

// A temporary that another program writes by name (an encoder given the
// name): removed with the rest by RemoveTemporariesNow until released.
// Returns the hold, or -1 when the table is full.
int HoldTemporary(const std::string& path);
void ReleaseTemporary(int hold);

}  // namespace torvisk
