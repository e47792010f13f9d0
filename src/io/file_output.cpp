#include "io/file_output.h"

#include "base/failure.h"
#include "base/quoted.h"
#include "base/signal_block.h"
#include "base/stop_request.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>

namespace torvisk {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr int kMaxLinks = 40;
// What mkstemp puts in place of its six X's.
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kRandomLetters = 6;

// Temporaries being written, for a signal handler to remove. A slot is
// claimed by an atomic exchange (the table may be shared by processes),
// filled with this process's signals blocked, and marked full last.
struct TempSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a temporary
  pid_t owner = 0;
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the table may be shared between processes");
constexpr int kOwnSlots = 16;
constexpr int kSharedSlots = 1024;  // two files in hand for each of the most workers, and room
std::atomic<bool> gReplaceReadOnly{false};

TempSlot gOwnSlots[kOwnSlots];
TempSlot* volatile gSlots = gOwnSlots;
volatile int gSlotCount = kOwnSlots;

int claimSlot(const std::string& path) {
  if (path.size() >= sizeof(TempSlot::path)) return -1;
  TempSlot* slots = gSlots;
  for (int i = 0; i < gSlotCount; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].owner = ::getpid();
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

void releaseSlot(int slot) {
  if (slot >= 0 && slot < gSlotCount) gSlots[slot].state.store(0);
}

// "standard output" for "-", else the name quoted: how a message names an output.
std::string shownOutput(const std::string& path) {
  return path == "-" ? std::string("standard output") : Quoted(path);
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string lastPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::deque<std::string> partsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) parts.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return parts;
}

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name path leads to with every symbolic link on the way replaced by
// what it points at (a dangling last one too), as the kernel looks names up;
// but a link in a sticky, world-writable folder is followed only when its
// owner is this user or the folder's owner, the rule of the kernel's
// protected_symlinks, which this program keeps whether or not the system
// has it switched on. Parts that do not exist are kept as they are, for the
// folder check to name. False with *fault on a cycle or a forbidden link.
bool resolveLinks(const std::string& path, std::string* target, std::string* fault) {
  std::string done = !path.empty() && path[0] == '/' ? "/" : "";
  std::deque<std::string> todo = partsOf(path);
  int links = 0;
  while (!todo.empty()) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part == ".") continue;
    const std::string next = join(done, part);
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      done = next;
      continue;
    }
    if (++links > kMaxLinks) {
      *fault = std::strerror(ELOOP);
      return false;
    }
    const std::string folder = done.empty() ? "." : done;
    struct stat fs {};
    if (::stat(folder.c_str(), &fs) == 0 && (fs.st_mode & S_ISVTX) && (fs.st_mode & S_IWOTH) &&
        st.st_uid != ::geteuid() && st.st_uid != fs.st_uid) {
      *fault = "the link " + Quoted(next) + " lies in the shared folder " + Quoted(folder) +
               " and belongs to another user, so it is not followed";
      return false;
    }
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(next.c_str(), buf, sizeof buf);
    if (n < 0 || n >= static_cast<ssize_t>(sizeof buf)) {
      *fault = std::strerror(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string link(buf, static_cast<std::size_t>(n));
    const std::deque<std::string> more = partsOf(link);
    todo.insert(todo.begin(), more.begin(), more.end());
    if (!link.empty() && link[0] == '/') done = "/";
  }
  *target = done.empty() ? "." : done;
  return true;
}

// The temporary's name for a target's last part, with its six letters still
// X's: beside the name, or bare when the name leaves no room for the suffix.
std::string temporaryPattern(const std::string& name) {
  const std::string suffix = std::string(kTemporaryMarker) + std::string(kRandomLetters, 'X');
  return name.size() + suffix.size() <= NAME_MAX ? name + suffix : suffix;
}

void fillRandomLetters(std::string& name) {
  unsigned char bytes[kRandomLetters];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter * 40503u;
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (4 * i));
  }
  for (std::size_t i = 0; i < kRandomLetters; ++i)
    name[name.size() - kRandomLetters + i] = kNameLetters[bytes[i] % (sizeof kNameLetters - 1)];
}

bool isTemporaryName(const std::string& name) {
  const std::size_t marker = std::strlen(kTemporaryMarker);
  if (name.size() < marker + kRandomLetters) return false;
  const std::size_t at = name.size() - kRandomLetters - marker;
  if (name.compare(at, marker, kTemporaryMarker) != 0) return false;
  for (std::size_t i = name.size() - kRandomLetters; i < name.size(); ++i)
    if (!std::strchr(kNameLetters, name[i]) || name[i] == '\0') return false;
  return true;
}

bool standardOutputStat(struct stat* st) { return ::fstat(STDOUT_FILENO, st) == 0; }

// What a name of an output is, to compare two: the file when it is there,
// otherwise its folder and last part.
struct OutputIdentity {
  bool exists = false;
  struct stat st {};
  std::string name;  // the last part, when it is not there
};

bool identityOf(const std::string& path, OutputIdentity* id) {
  if (path == "-") {
    id->exists = standardOutputStat(&id->st);
    return id->exists;
  }
  if (::stat(path.c_str(), &id->st) == 0) {
    id->exists = true;
    return true;
  }
  std::string target, fault;
  if (!resolveLinks(path, &target, &fault)) return false;
  id->name = lastPart(target);
  return ::stat(FolderOf(target).c_str(), &id->st) == 0;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string OutputTarget(const std::string& path) {
  std::string target, fault;
  if (!resolveLinks(path, &target, &fault)) throw Failure("Cannot write " + Quoted(path) + ": " + fault);
  return target;
}

std::string OutputFolder(const std::string& path) {
  if (WrittenInPlace(path)) return {};
  std::string target, fault;
  if (!resolveLinks(path, &target, &fault)) return {};
  return FolderOf(target);
}

bool IsStandardOutput(const std::string& path) {
  if (path == "-") return true;
  struct stat out {}, st {};
  return standardOutputStat(&out) && ::stat(path.c_str(), &st) == 0 && sameInode(out, st);
}

bool WrittenInPlace(const std::string& path) {
  if (path == "-") return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || (S_ISSOCK(st.st_mode) && IsStandardOutput(path));
}

void RemoveTemporariesNow() {
  TempSlot* slots = gSlots;
  const pid_t self = ::getpid();
  for (int i = 0; i < gSlotCount; ++i)
    if (slots[i].state.load() == 2 && slots[i].owner == self) ::unlink(slots[i].path);
}

void RemoveAllTemporariesNow() {
  TempSlot* slots = gSlots;
  for (int i = 0; i < gSlotCount; ++i)
    if (slots[i].state.load() == 2) ::unlink(slots[i].path);
}

void RemoveTemporariesOf(pid_t pid) {
  TempSlot* slots = gSlots;
  for (int i = 0; i < gSlotCount; ++i)
    if (slots[i].state.load() == 2 && slots[i].owner == pid) {
      ::unlink(slots[i].path);
      slots[i].state.store(0);
    }
}

bool ShareTemporariesWithChildren() {
  if (gSlots != gOwnSlots) return true;
  void* mem = ::mmap(nullptr, sizeof(TempSlot) * kSharedSlots, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                     -1, 0);
  if (mem == MAP_FAILED) return false;
  TempSlot* shared = new (mem) TempSlot[kSharedSlots];
  SignalBlock block;
  for (int i = 0; i < kOwnSlots; ++i)
    if (gOwnSlots[i].state.load() == 2) {
      std::memcpy(shared[i].path, gOwnSlots[i].path, sizeof shared[i].path);
      shared[i].owner = gOwnSlots[i].owner;
      shared[i].state.store(2);
    }
  gSlots = shared;
  gSlotCount = kSharedSlots;
  return true;
}

void CheckOutputPath(const std::string& path, OutputKind kind) {
  const auto refuse = [&](const std::string& why) { throw Failure("Cannot write " + shownOutput(path) + ": " + why); };
  const char* onlyFiles = "this goes only into a file, not a device, a pipe or standard output";
  if (path == "-") {
    if (kind != OutputKind::Any) refuse(onlyFiles);
    return;
  }
  if (path.empty()) throw Failure("Cannot write \"\": the file name is empty");
  if (path.back() == '/') refuse("a folder's name, not a file's");
  if (path.size() >= PATH_MAX) refuse(std::strerror(ENAMETOOLONG));
  std::string target, fault;
  if (!resolveLinks(path, &target, &fault)) refuse(fault);
  // stat follows every link, /proc's magic ones (/dev/stdout) too.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) refuse("it is a folder");
    if (!S_ISREG(st.st_mode) && kind == OutputKind::FileOnly) refuse(onlyFiles);
    if (S_ISBLK(st.st_mode)) refuse("it is a block device, not a file");
    if (S_ISSOCK(st.st_mode)) {
      if (!IsStandardOutput(path)) refuse("it is a socket, not a file");
      return;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) refuse(std::strerror(errno));
      return;
    }
  } else if (errno != ENOENT && errno != ENOTDIR) {
    // ENOTDIR: a part of the folder is a file, which the folder's check names.
    refuse(std::strerror(errno));
  }
  const std::string folder = FolderOf(target);
  struct stat fs {};
  if (::stat(folder.c_str(), &fs) != 0) {
    const int e = errno;
    refuse("the folder " + Quoted(folder) +
           (e == ENOENT ? std::string(" does not exist") : std::string(": ") + std::strerror(e)));
  }
  if (!S_ISDIR(fs.st_mode)) refuse(Quoted(folder) + " is not a folder");
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    refuse("cannot create files in " + Quoted(folder) + ": " + std::strerror(errno));
  const std::string name = lastPart(target);
  if (name.size() > NAME_MAX) refuse(std::strerror(ENAMETOOLONG));
  if (join(folder, temporaryPattern(name)).size() >= PATH_MAX)
    refuse("the name is too long: the temporary file beside it would pass the system's limit of " +
           std::to_string(PATH_MAX - 1) + " characters");
  // In a sticky folder only the owners of the file and of the folder may
  // replace the file (and a privileged user).
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists && (fs.st_mode & S_ISVTX) && ::geteuid() != 0 && old.st_uid != ::geteuid() && fs.st_uid != ::geteuid())
    refuse("it belongs to another user, and in the sticky folder " + Quoted(folder) +
           " only its owner may replace it");
  if (exists && S_ISREG(old.st_mode) && (old.st_mode & 0222) == 0 && !gReplaceReadOnly.load()) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(old.st_mode & 07777));
    refuse(std::string("the file is read-only (mode ") + mode + "); --force replaces it");
  }
}

void ReplaceReadOnlyFiles(bool replace) { gReplaceReadOnly.store(replace); }

bool IsReadOnlyFile(const std::string& path) {
  std::string target, fault;
  if (!resolveLinks(path, &target, &fault)) return false;
  struct stat st {};
  return ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Abandon() {
  if (fd_ >= 0 && ownFd_) ::close(fd_);
  fd_ = -1;
  if (!tempName_.empty()) {
    ::unlinkat(dirFd_, tempName_.c_str(), 0);
    tempName_.clear();
  }
  if (slot_ >= 0) {
    releaseSlot(slot_);
    slot_ = -1;
  }
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
}

void OutputFile::Open(const std::string& path, OutputKind kind) {
  Abandon();
  path_ = path;
  failedErrno_ = 0;
  failedStep_ = nullptr;
  toStdout_ = false;
  replaces_ = false;
  ownFd_ = true;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  CheckOutputPath(path, kind);
  const auto fail = [&](const std::string& text) {
    Abandon();
    throw Failure(text);
  };
  struct stat st {};
  if (path == "-" || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
    // Written in place: a device or a pipe is never replaced, and standard
    // output is the descriptor this process was given, whatever its name.
    if (IsStandardOutput(path)) {
      fd_ = STDOUT_FILENO;
      ownFd_ = false;
      toStdout_ = true;
      return;
    }
    // No O_TRUNC, which a device ignores and a FIFO does not have. Opening a
    // FIFO waits for its reader; a signal ends the wait (no SA_RESTART).
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail("Cannot write " + Quoted(path) + ": " + std::strerror(errno));
    return;
  }
  std::string target, fault;
  if (!resolveLinks(path, &target, &fault)) fail("Cannot write " + Quoted(path) + ": " + fault);
  folder_ = FolderOf(target);
  targetName_ = lastPart(target);
  dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) fail("Cannot write " + Quoted(path) + ": " + std::strerror(errno));
  struct stat old {};
  replaces_ = ::fstatat(dirFd_, targetName_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  if (replaces_) {
    oldUid_ = old.st_uid;
    oldGid_ = old.st_gid;
    mode_ = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }
  // The temporary lies beside the target so the rename stays in one file
  // system. It is locked for its whole life: the sweep of a later run takes
  // only temporaries whose lock is free.
  std::string pattern = temporaryPattern(targetName_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = pattern;
    fillRandomLetters(name);
    {
      SignalBlock block;
      fd_ = ::openat(dirFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        tempName_ = name;
        slot_ = claimSlot(join(folder_, name));
      }
    }
    if (fd_ < 0) {
      if (errno == EEXIST) continue;
      if (errno == ENAMETOOLONG && pattern != temporaryPattern("")) {
        // A file system with shorter names than the system's limit.
        pattern = temporaryPattern("");
        continue;
      }
      fail("Cannot create a file for " + Quoted(path) + ": " + std::strerror(errno));
    }
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A sweep that opened the name before the lock was taken may have
    // removed it: then this one is made again.
    struct stat mine {}, named {};
    if (::fstat(fd_, &mine) == 0 && ::fstatat(dirFd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameInode(mine, named)) {
      ::fchmod(fd_, 0600);  // whatever the umask, so the sweep can open it once it is abandoned
      return;
    }
    ::close(fd_);
    fd_ = -1;
    tempName_.clear();
    releaseSlot(slot_);
    slot_ = -1;
  }
  fail("Cannot create a file for " + Quoted(path) + ": " + std::strerror(EEXIST));
}

bool OutputFile::flush() {
  const unsigned char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    if (StopSignal() != 0) {
      failedErrno_ = EINTR;
      failedStep_ = "Stopped writing";
      return false;
    }
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A descriptor given to us non-blocking: wait for room, a while at a time.
        pollfd pf{fd_, POLLOUT, 0};
        ::poll(&pf, 1, 100);
        continue;
      }
      failedErrno_ = errno;
      failedStep_ = "Cannot write";
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (failedStep_ || fd_ < 0) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::size_t room = kBufferSize - buffer_.size();
    const std::size_t take = size < room ? size : room;
    buffer_.insert(buffer_.end(), p, p + take);
    p += take;
    size -= take;
    if (buffer_.size() == kBufferSize && !flush()) return false;
  }
  return true;
}

// The replaced file's owner, group and mode, as far as this process may set
// them. The set-user and set-group bits stay only with the owner and group
// they were given for.
bool OutputFile::keepOwnerAndMode() {
  mode_t mode = mode_;
  if (replaces_) {
    struct stat now {};
    const bool same = ::fstat(fd_, &now) == 0 && now.st_uid == oldUid_ && now.st_gid == oldGid_;
    if (!same && ::fchown(fd_, oldUid_, oldGid_) != 0) {
      if (::fchown(fd_, static_cast<uid_t>(-1), oldGid_) != 0) {
        // Neither: the file becomes this user's, as any new file would.
      }
      mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
  }
  if (::fchmod(fd_, mode) != 0) {
    failedErrno_ = errno;
    failedStep_ = "Cannot set the permissions of";
    return false;
  }
  return true;
}

void OutputFile::Commit() {
  if (fd_ < 0 && !failedStep_) throw Failure("Cannot write " + Quoted(path_) + ": not open");
  if (!failedStep_) flush();
  const bool inPlace = tempName_.empty();
  if (!failedStep_ && !inPlace) keepOwnerAndMode();
  // A device or pipe has nothing to sync (EINVAL); a file's data must be on
  // disk before the rename makes them the file.
  if (!failedStep_ && ::fsync(fd_) != 0 && !(inPlace && (errno == EINVAL || errno == EROFS))) {
    failedErrno_ = errno;
    failedStep_ = "Cannot write";
  }
  if (!failedStep_ && !inPlace) {
    if (::renameat(dirFd_, tempName_.c_str(), dirFd_, targetName_.c_str()) != 0) {
      failedErrno_ = errno;
      failedStep_ = "Cannot replace";
    } else {
      tempName_.clear();  // it is the file now
    }
  }
  if (ownFd_ && fd_ >= 0) {
    if (::close(fd_) != 0 && !failedStep_) {
      failedErrno_ = errno;
      failedStep_ = "Cannot write";
    }
  }
  fd_ = -1;
  if (failedStep_) {
    const std::string text = std::string(failedStep_) + " " +
                             (toStdout_ ? std::string("standard output") : Quoted(path_)) + ": " +
                             std::strerror(failedErrno_);
    Abandon();
    throw Failure(text);
  }
  Abandon();
}

int SweepStaleTemporaries(const std::string& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* d = ::fdopendir(::dup(dirFd));
  if (!d) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!isTemporaryName(name)) continue;
    struct stat named {};
    if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) continue;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, still {};
    // A lock that cannot be taken is held by a writer at work.
    if (::fstat(fd, &opened) == 0 && sameInode(opened, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, name.c_str(), &still, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(still, opened) &&
        ::unlinkat(dirFd, name.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(d);
  ::close(dirFd);
  return removed;
}

bool SameFile(const std::string& a, const std::string& b) {
  OutputIdentity ia, ib;
  if (!identityOf(a, &ia) || !identityOf(b, &ib)) return a == b;
  if (ia.exists != ib.exists) return false;
  return sameInode(ia.st, ib.st) && ia.name == ib.name;
}

namespace {

// Whatever reaches the null device is thrown away, so any number of outputs
// may go there at once (a picture kept and its numbers discarded, say).
bool isNullDevice(const std::string& path) {
  OutputIdentity id;
  struct stat null {};
  return identityOf(path, &id) && id.exists && S_ISCHR(id.st.st_mode) && ::stat("/dev/null", &null) == 0 &&
         S_ISCHR(null.st_mode) && id.st.st_rdev == null.st_rdev;
}

}  // namespace

void CheckOutputsApart(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs) {
  const auto shown = [](const NamedPath& p) {
    return p.option + " " + (p.path == "-" ? std::string("- (standard output)") : Quoted(p.path));
  };
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (SameFile(outputs[i].path, outputs[j].path) && !isNullDevice(outputs[i].path))
        throw Failure(shown(outputs[i]) + " names the same file as " + shown(outputs[j]));
  // Only files can be overwritten; reading from a terminal or pipe that is
  // also written to destroys nothing.
  for (const NamedPath& in : inputs) {
    struct stat is {};
    const bool read = in.path == "-" ? ::fstat(STDIN_FILENO, &is) == 0 : ::stat(in.path.c_str(), &is) == 0;
    if (!read || !S_ISREG(is.st_mode)) continue;
    for (const NamedPath& out : outputs) {
      OutputIdentity o;
      if (identityOf(out.path, &o) && o.exists && sameInode(o.st, is))
        throw Failure(shown(out) + " is the file read by " + in.option + " " +
                      (in.path == "-" ? std::string("- (standard input)") : Quoted(in.path)) +
                      ", which it would overwrite");
    }
  }
}

}  // namespace torvisk
