#include "io/file_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace torvisk {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr int kMaxLinks = 40;

// Temporaries being written, for a signal handler to remove: a slot is
// filled with signals blocked and its flag set last.
constexpr int kSlots = 8;
struct TempSlot {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX + 32] = {};
};
TempSlot gSlots[kSlots];

volatile sig_atomic_t gStopSignal = 0;

class BlockSignals {
 public:
  BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~BlockSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// The name a path finally leads to, every symbolic link followed (also a
// dangling one, whose target is then created). Fails with ELOOP on a cycle.
bool followLinks(const std::string& path, std::string* out, int* err) {
  std::string p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = p;
      return true;
    }
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) {
      *err = errno;
      return false;
    }
    const std::string link(buf, static_cast<std::size_t>(n));
    if (!link.empty() && link[0] == '/') {
      p = link;
    } else {
      const std::size_t slash = p.rfind('/');
      p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
    }
  }
  *err = ELOOP;
  return false;
}

bool endsWithTemporarySuffix(const char* name) {
  const char* at = std::strstr(name, kTemporaryMarker);
  if (!at) return false;
  // The marker is the last thing but six characters, as mkstemp leaves it.
  const char* last = at;
  while ((at = std::strstr(at + 1, kTemporaryMarker)) != nullptr) last = at;
  return std::strlen(last + std::strlen(kTemporaryMarker)) == 6;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool OutputTarget(const std::string& path, std::string* target, std::string* error) {
  int err = 0;
  if (followLinks(path, target, &err)) return true;
  setError(error, "Cannot write " + quoted(path) + ": " + std::strerror(err));
  return false;
}

void RequestStop(int signo) {
  if (gStopSignal == 0) gStopSignal = signo;
}
int StopSignal() { return gStopSignal; }
void ClearStopRequest() { gStopSignal = 0; }

void RemoveTemporariesNow() {
  for (TempSlot& s : gSlots)
    if (s.used) ::unlink(s.path);
}

bool CheckOutputPath(const std::string& path, std::string* error) {
  if (path == "-") return true;
  if (path.empty()) {
    setError(error, "Cannot write \"\": the file name is empty");
    return false;
  }
  if (path.back() == '/') {
    setError(error, "Cannot write " + quoted(path) + ": a folder's name, not a file's");
    return false;
  }
  // stat follows every link, /proc's magic ones too.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      setError(error, "Cannot write " + quoted(path) + ": it is a folder");
      return false;
    }
    if (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
      setError(error, "Cannot write " + quoted(path) + ": it is a " +
                          (S_ISBLK(st.st_mode) ? "block device" : "socket") + ", not a file");
      return false;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      if (::access(path.c_str(), W_OK) != 0) {
        setError(error, "Cannot write " + quoted(path) + ": " + std::strerror(errno));
        return false;
      }
      return true;
    }
  } else if (errno != ENOENT && errno != ENOTDIR) {
    // ENOTDIR: a part of the folder is a file, which the folder's check names.
    setError(error, "Cannot write " + quoted(path) + ": " + std::strerror(errno));
    return false;
  }
  std::string target;
  int err = 0;
  if (!followLinks(path, &target, &err)) {
    setError(error, "Cannot write " + quoted(path) + ": " + std::strerror(err));
    return false;
  }
  const std::string folder = FolderOf(target);
  struct stat fs {};
  if (::stat(folder.c_str(), &fs) != 0) {
    const int e = errno;
    setError(error, "Cannot write " + quoted(path) + ": the folder " + quoted(folder) +
                        (e == ENOENT ? " does not exist" : std::string(": ") + std::strerror(e)));
    return false;
  }
  if (!S_ISDIR(fs.st_mode)) {
    setError(error, "Cannot write " + quoted(path) + ": " + quoted(folder) + " is not a folder");
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    setError(error, "Cannot write " + quoted(path) + ": cannot create files in " + quoted(folder) + ": " +
                        std::strerror(errno));
    return false;
  }
  return true;
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() {
  if (fd_ >= 0 && ownFd_) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  if (slot_ >= 0) {
    gSlots[slot_].used = 0;
    slot_ = -1;
  }
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  abandon();
  path_ = path;
  failedErrno_ = 0;
  failedStep_ = nullptr;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    ownFd_ = false;
    inPlace_ = true;
    return true;
  }
  if (!CheckOutputPath(path, error)) return false;
  ownFd_ = true;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    // Written in place: a device or a pipe is never replaced. No O_TRUNC,
    // which a device ignores and a FIFO does not have. Opening a FIFO waits
    // for its reader; a signal ends the wait (no SA_RESTART).
    inPlace_ = true;
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      setError(error, "Cannot write " + quoted(path) + ": " + std::strerror(errno));
      return false;
    }
    return true;
  }
  inPlace_ = false;
  int err = 0;
  if (!followLinks(path, &target_, &err)) {
    setError(error, "Cannot write " + quoted(path) + ": " + std::strerror(err));
    return false;
  }
  exists = ::stat(target_.c_str(), &st) == 0;
  // The temporary lies beside the target so the rename stays in one file
  // system; a name near the length limit leaves no room for the suffix.
  std::string temp = target_ + kTemporaryMarker + "XXXXXX";
  {
    BlockSignals block;
    int slot = -1;
    for (int i = 0; i < kSlots; ++i)
      if (!gSlots[i].used) {
        slot = i;
        break;
      }
    fd_ = ::mkstemp(temp.data());
    if (fd_ < 0 && errno == ENAMETOOLONG) {
      temp = FolderOf(target_) + "/" + kTemporaryMarker + "XXXXXX";
      fd_ = ::mkstemp(temp.data());
    }
    if (fd_ < 0) {
      setError(error, "Cannot create a file for " + quoted(path) + ": " + std::strerror(errno));
      return false;
    }
    temp_ = temp;
    if (slot >= 0 && temp.size() < sizeof gSlots[slot].path) {
      std::memcpy(gSlots[slot].path, temp.c_str(), temp.size() + 1);
      gSlots[slot].used = 1;
      slot_ = slot;
    }
  }
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // mkstemp makes the file private; a replaced file keeps its permissions,
  // a new one gets the usual ones.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : (0666 & ~mask);
  if (::fchmod(fd_, mode) != 0) {
    setError(error, "Cannot set the permissions of " + quoted(path) + ": " + std::strerror(errno));
    abandon();
    return false;
  }
  return true;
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

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0 && !failedStep_) {
    setError(error, "Cannot write " + quoted(path_) + ": not open");
    return false;
  }
  if (!failedStep_) flush();
  // A device or pipe has nothing to sync (EINVAL); a file's data must be on
  // disk before the rename makes them the file.
  if (!failedStep_ && ::fsync(fd_) != 0 && !(inPlace_ && (errno == EINVAL || errno == EROFS))) {
    failedErrno_ = errno;
    failedStep_ = "Cannot write";
  }
  if (ownFd_ && fd_ >= 0) {
    if (::close(fd_) != 0 && !failedStep_) {
      failedErrno_ = errno;
      failedStep_ = "Cannot write";
    }
    fd_ = -1;
  }
  fd_ = -1;
  if (!failedStep_ && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    failedErrno_ = errno;
    failedStep_ = "Cannot replace";
  }
  if (failedStep_) {
    setError(error, std::string(failedStep_) + " " + (path_ == "-" ? std::string("standard output") : quoted(path_)) +
                        ": " + std::strerror(failedErrno_));
    abandon();
    return false;
  }
  temp_.clear();
  abandon();
  return true;
}

int SweepStaleTemporaries(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    if (!endsWithTemporarySuffix(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (now - st.st_mtime < kStaleTemporarySeconds) continue;
    if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::string ta, tb;
  int err = 0;
  if (!followLinks(a, &ta, &err) || !followLinks(b, &tb, &err)) return a == b;
  struct stat sa {}, sb {};
  const bool ea = ::stat(ta.c_str(), &sa) == 0, eb = ::stat(tb.c_str(), &sb) == 0;
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (ea != eb) return false;
  struct stat fa {}, fb {};
  if (::stat(FolderOf(ta).c_str(), &fa) != 0 || ::stat(FolderOf(tb).c_str(), &fb) != 0) return ta == tb;
  const auto last = [](const std::string& p) {
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
  };
  return fa.st_dev == fb.st_dev && fa.st_ino == fb.st_ino && last(ta) == last(tb);
}

bool WrittenInPlace(const std::string& path) {
  if (path == "-") return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

int HoldTemporary(const std::string& path) {
  BlockSignals block;
  for (int i = 0; i < kSlots; ++i)
    if (!gSlots[i].used && path.size() < sizeof gSlots[i].path) {
      std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
      gSlots[i].used = 1;
      return i;
    }
  return -1;
}

void ReleaseTemporary(int hold) {
  if (hold >= 0 && hold < kSlots) gSlots[hold].used = 0;
}

}  // namespace torvisk
