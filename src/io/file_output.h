#pragma once
// Where the program's output goes, and how it gets there without ever
// destroying what a name points at or leaving half a file behind. Every file
// the program writes goes through OutputFile, so each rule is written once:
//
// - A missing name or a regular file is replaced: the data go to a temporary
//   "NAME.torvisk-tmp-XXXXXX" beside it (".torvisk-tmp-XXXXXX" when NAME is
//   too long for the suffix), which is renamed over the name once it is whole
//   and on disk. A replaced file keeps its owner, group and mode where the
//   process may set them.
// - A symbolic link is followed, and its final target replaced, only where
//   the kernel's protection of shared folders would follow it: a link in a
//   sticky, world-writable folder (/tmp) is followed only when it belongs to
//   this user or to the folder's owner.
// - A character device or a FIFO is written through, in place (a FIFO waits
//   for its reader); a block device, a socket and a folder are refused.
// - "-" is standard output, and so is any name of the file standard output
//   is (/dev/stdout, /dev/fd/1), known by its device and inode.
//
// - A regular file with no write permission bit set (mode 0444: its owner
//   made it read-only) is refused, for root too, as `>` and cp refuse it,
//   unless ReplaceReadOnlyFiles was set (every command's --force; the
//   window asks first).
//
// A temporary holds an advisory lock (flock) for its whole life, so a
// temporary whose lock can be taken belongs to no live writer: that is what
// SweepStaleTemporaries removes. Temporaries still being written are known to
// RemoveTemporariesNow, which a signal handler may call.
//
// A name that cannot be written, or a write that fails, raises Failure
// (base/failure.h) with one line naming the file and the real reason.
#include "base/failure.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace torvisk {

inline constexpr const char* kTemporaryMarker = ".torvisk-tmp-";

enum class OutputKind {
  Any,       // a file, a device, a FIFO or standard output
  FileOnly,  // a regular file or a new name: what another program writes and seeks in (a video)
};

// Returns when the name can be written as described above, checked before
// any work: the folder exists, is a folder and may be written in by this
// user, the name and its temporary fit the system's limits, no link is
// followed that the shared-folder rule forbids, the file is not another
// user's in a sticky folder this user may not replace it in, and the name is
// not a folder, a block device or socket, nor a name ending in '/'.
// Otherwise raises Failure.
void CheckOutputPath(const std::string& path, OutputKind kind = OutputKind::Any);

// Whether a read-only file (above) may be replaced; off at start. For the
// whole process: the command line sets it from --force, and the window
// around a save the user has confirmed.
void ReplaceReadOnlyFiles(bool replace);
// True when path (links followed) is a regular file with no write
// permission bit set: what the window asks about before it saves.
bool IsReadOnlyFile(const std::string& path);

// One file being written. Open, Write as often as needed (or hand
// Descriptor() to another program), then Commit; a file destroyed before
// Commit (or a failed Open or Commit, which raise Failure) leaves the target
// as it was.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Open(const std::string& path, OutputKind kind = OutputKind::Any);
  // Buffered; false after the first failure, whose reason Commit reports.
  bool Write(const void* data, std::size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Where the data go: the temporary (or the device, FIFO, standard output).
  // Another program may write into it; Commit keeps what it wrote.
  int Descriptor() const { return fd_; }
  void Commit();
  // Gives the file up now: the temporary is removed, the target left alone.
  void Abandon();

 private:
  bool flush();
  bool keepOwnerAndMode();

  std::string path_;        // as given, for messages
  std::string folder_;      // of the target, links followed
  std::string targetName_;  // the last part of the name replaced
  std::string tempName_;    // in folder_; empty when writing in place
  int dirFd_ = -1;
  int fd_ = -1;
  int slot_ = -1;  // in the table of live temporaries
  bool ownFd_ = true;
  bool toStdout_ = false;
  bool replaces_ = false;  // an old file is there whose owner and mode stay
  uid_t oldUid_ = 0;
  gid_t oldGid_ = 0;
  mode_t mode_ = 0644;
  int failedErrno_ = 0;
  const char* failedStep_ = nullptr;
  std::vector<unsigned char> buffer_;
};

// Removes every temporary this process is writing. Async-signal-safe.
void RemoveTemporariesNow();
// Removes every temporary in the table: this process's and, once shared,
// its children's. For a parent that has just killed its workers.
// Async-signal-safe.
void RemoveAllTemporariesNow();
// Removes the temporaries a child (now ended) left in the shared table.
void RemoveTemporariesOf(pid_t pid);
// Makes the table of temporaries one that children forked after this call
// share with the parent, so the parent can remove what a killed child left.
// False when no shared memory could be had (then each process keeps its own).
bool ShareTemporariesWithChildren();

// Removes, in folder, the temporaries of this user that no live writer
// holds: regular files named exactly "*.torvisk-tmp-XXXXXX" (or
// ".torvisk-tmp-XXXXXX") with six letters or digits, as the writer makes
// them, whose lock can be taken. Returns how many were removed.
int SweepStaleTemporaries(const std::string& folder);

// The name that is finally replaced when path is written: every symbolic
// link followed (as the shared-folder rule allows), a dangling one too.
// Raises Failure on a cycle or a link that rule forbids.
std::string OutputTarget(const std::string& path);

// The folder a file name lies in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The folder the file of path is written in, links followed; empty for
// standard output, a device or a FIFO (no temporary is made there).
std::string OutputFolder(const std::string& path);

// True for "-" and for any name of the file that standard output is.
bool IsStandardOutput(const std::string& path);

// True when both names lead to one file: the same device and inode (links
// followed; "-" is standard output), or, for names not yet there, the same
// folder and the same last part.
bool SameFile(const std::string& a, const std::string& b);

// True for names written in place, so that their name says nothing of the
// format: "-", standard output, and names that lead to a character device or
// a FIFO.
bool WrittenInPlace(const std::string& path);

// An option and the file it names, for messages: {"--out", "p.bmp"}.
struct NamedPath {
  std::string option;
  std::string path;
};
// Raises Failure when two of the outputs are one file (as SameFile, for
// files: two devices or pipes are one only when they are one file), or an
// output is one of the files read (compared by device and inode, links
// followed; an input "-" is standard input's file).
void CheckOutputsApart(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs);

}  // namespace torvisk
