// The order of the system calls that make an output durable: the new bytes
// are synced to disk before the rename makes them the file, so that a crash
// leaves the old file or the new one, never a named file of no bytes. This
// program puts its own fsync, fdatasync and rename calls in front of the C
// library's (the executable's symbols come first) and records each.
#include "io/file_output.h"

#include "failure_text.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.h"

using namespace torvisk;

namespace {

struct Call {
  std::string what;  // "sync" or "rename"
  ino_t inode = 0;   // the synced file's, or the renamed one's
  std::string to;    // where a rename put it
};
bool gRecording = false;
std::vector<Call> gCalls;

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

ino_t inodeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}
ino_t inodeAt(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
}

}  // namespace

extern "C" {
int fsync(int fd) {
  if (gRecording) gCalls.push_back({"sync", inodeOf(fd), ""});
  return real<int (*)(int)>("fsync")(fd);
}
int fdatasync(int fd) {
  if (gRecording) gCalls.push_back({"sync", inodeOf(fd), ""});
  return real<int (*)(int)>("fdatasync")(fd);
}
int renameat(int olddir, const char* from, int newdir, const char* to) {
  if (gRecording) gCalls.push_back({"rename", inodeAt(olddir, from), to});
  return real<int (*)(int, const char*, int, const char*)>("renameat")(olddir, from, newdir, to);
}
int renameat2(int olddir, const char* from, int newdir, const char* to, unsigned flags) {
  if (gRecording) gCalls.push_back({"rename", inodeAt(olddir, from), to});
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(olddir, from, newdir, to, flags);
}
int rename(const char* from, const char* to) {
  if (gRecording) gCalls.push_back({"rename", inodeAt(AT_FDCWD, from), to});
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}
}

namespace {

TEST(OutputSyncOrder, TheNewBytesAreSyncedBeforeTheRenameMakesThemTheFile) {
  std::string templ = testing::TempDir() + "torvisk_sync_XXXXXX";
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const std::string dir = templ;
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
    const std::string path = dir + "/p.bmp";
    if (replacing) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs("old", f);
      std::fclose(f);
    } else {
      ::unlink(path.c_str());
    }
    gCalls.clear();
    gRecording = true;
    const std::string error = FailureOf([&] {
      OutputFile out;
      out.Open(path);
      out.Write(std::string(100000, 'x'));
      out.Commit();
    });
    gRecording = false;
    ASSERT_EQ(error, "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100000);
    // The file the name now holds: synced, then renamed to the name.
    int synced = -1, renamed = -1;
    for (std::size_t k = 0; k < gCalls.size(); ++k) {
      if (gCalls[k].inode != st.st_ino) continue;
      if (gCalls[k].what == "sync" && synced < 0) synced = static_cast<int>(k);
      if (gCalls[k].what == "rename" && gCalls[k].to == "p.bmp") renamed = static_cast<int>(k);
    }
    ASSERT_GE(renamed, 0) << "the file was not renamed into place";
    EXPECT_GE(synced, 0) << "the file was never synced";
    EXPECT_LT(synced, renamed) << "the file was synced only after the rename";
  }
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
