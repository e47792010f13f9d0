// The worker toolkit against real processes and pipes: every job handed out
// once among the workers, messages read whole or known to be cut, workers
// left over killed and reaped.
#include "base/worker_processes.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace torvisk {
namespace {

TEST(WorkerProcesses, EveryJobGoesToExactlyOneWorker) {
  // Jobs 3 to 402, both ends included, make 402 - 3 + 1 = 400; starting above 0 shows that the
  // queue hands out the range's own numbers.
  constexpr std::int64_t kFirst = 3, kLast = 402;
  SharedJobQueue queue(kFirst, kLast);
  ASSERT_TRUE(queue.ok());
  WorkerProcesses workers(SIGKILL);
  for (int i = 0; i < 4; ++i) {
    // Runs in the worker, with what it returns as the exit status: 0 once Take() gives no more
    // jobs, 1 if a message could not be sent, which EndedWell below would then report.
    const auto body = [&queue](int fd) {
      while (const auto j = queue.Take()) {
        WorkerMessage m;
        m.index = *j;
        if (!SendMessage(fd, m)) return 1;
      }
      return 0;
    };
    ASSERT_EQ(workers.StartOne(body), WorkerProcesses::Start::Started);
  }
  // A multiset, since a plain set would hide a job handed out twice.
  std::multiset<std::int64_t> seen;
  // The pipes are read one after another. A worker whose pipe fills up waits for its turn holding
  // one job, while the others go on emptying the queue.
  for (std::size_t k = 0; k < workers.size(); ++k) {
    WorkerMessage m;
    ReadEnd end;
    while ((end = ReadMessageHeader(workers.list()[k].fd, &m)) == ReadEnd::Whole) {
      seen.insert(m.index);
      EXPECT_EQ(m.bytes, 0u);
    }
    EXPECT_EQ(end, ReadEnd::Ended);
    EXPECT_TRUE(EndedWell(workers.Reap(k)));
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kLast - kFirst + 1));
  for (std::int64_t j = kFirst; j <= kLast; ++j) EXPECT_EQ(seen.count(j), 1u) << "job " << j;
  // Stopped in the parent: no worker forked before or after takes more.
  queue.Stop();
  EXPECT_FALSE(queue.Take().has_value());
}

struct ReadCase {
  const char* name;
  std::string written;  // then the writer closes
  std::size_t asked;
  ReadEnd expected;
};

class ReadAllCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAllCases, TellWholeFromEndedFromCut) {
  const ReadCase& c = GetParam();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Written before anyone reads, so the text must fit in the pipe's buffer. Closing the write end
  // then gives the reader its end of file; without it, asking for 4 bytes of "ab" would wait
  // forever.
  ASSERT_TRUE(WriteAll(fds[1], c.written.data(), c.written.size()));
  ::close(fds[1]);
  std::vector<char> got(c.asked);
  EXPECT_EQ(ReadAll(fds[0], got.data(), got.size()), c.expected);
  if (c.expected == ReadEnd::Whole) {
    EXPECT_EQ(std::string(got.begin(), got.end()), c.written.substr(0, c.asked));
  }
  ::close(fds[0]);
}

// The end before the first byte is Ended; after 2 of 4 bytes it is Broken. The case names become
// test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pipes, ReadAllCases,
                         ::testing::Values(ReadCase{"whole", "abcdef", 6, ReadEnd::Whole},
                                           ReadCase{"first_part", "abcdef", 4, ReadEnd::Whole},
                                           ReadCase{"nothing_then_end", "", 4, ReadEnd::Ended},
                                           ReadCase{"cut_part_way", "ab", 4, ReadEnd::Broken}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorkerProcesses, APieceOfEveryPartArrivesInOrder) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  WorkerMessage m;
  m.kind = 7;
  m.index = 42;
  const std::string a = "first ", b = "second";
  // The empty middle part with its null pointer must add nothing: 6 + 0 + 6 = 12 bytes announced
  // in the header.
  ASSERT_TRUE(SendMessage(fds[1], m, {{a.data(), a.size()}, {nullptr, 0}, {b.data(), b.size()}}));
  ::close(fds[1]);
  WorkerMessage h;
  ASSERT_EQ(ReadMessageHeader(fds[0], &h), ReadEnd::Whole);
  EXPECT_EQ(h.kind, 7);
  EXPECT_EQ(h.index, 42);
  // Stops the test on a wrong count, because the count sizes the buffer read next.
  ASSERT_EQ(h.bytes, a.size() + b.size());
  std::string text(h.bytes, '\0');
  EXPECT_EQ(ReadAll(fds[0], text.data(), text.size()), ReadEnd::Whole);
  EXPECT_EQ(text, a + b);
  ::close(fds[0]);
}

TEST(WorkerProcesses, WorkersLeftOverAreKilledAndReapedWithTheValue) {
  // Outlives the block below, whose end destroys workers and so brings about the killing and
  // reaping.
  std::vector<pid_t> pids;
  {
    WorkerProcesses workers(SIGKILL);
    for (int i = 0; i < 2; ++i) {
      // Waits for a byte that never comes: only a kill ends it.
      const auto body = [](int fd) {
        WriteAll(fd, "r", 1);
        for (;;) ::pause();
        return 0;
      };
      ASSERT_EQ(workers.StartOne(body), WorkerProcesses::Start::Started);
      pids.push_back(workers.list().back().pid);
    }
    for (const WorkerProcess& w : workers.list()) {
      char c = 0;
      ASSERT_EQ(ReadAll(w.fd, &c, 1), ReadEnd::Whole);  // it runs
    }
  }
  // Signal 0 only asks whether the process exists. One killed but not yet reaped still does, so
  // ESRCH shows that both were done.
  for (const pid_t pid : pids) {
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "worker " << pid << " is still there";
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST(WorkerProcesses, AWorkersStatusReadsInAMessage) {
  WorkerProcesses workers(SIGKILL);
  ASSERT_EQ(workers.StartOne([](int) { return 3; }), WorkerProcesses::Start::Started);
  // SIGKILL cannot be caught, so the return is never reached; it gives the lambda its int result.
  ASSERT_EQ(workers.StartOne([](int) {
    ::raise(SIGKILL);
    return 0;
  }),
            WorkerProcesses::Start::Started);
  EXPECT_EQ(WorkerEndText(workers.Reap(0)), "ended with status 3");
  EXPECT_EQ(WorkerEndText(workers.Reap(1)), "was killed by signal 9");
  // Worker 0 was already reaped above; asking again must still not pass for a good end.
  EXPECT_FALSE(EndedWell(workers.Reap(0)));
}

TEST(UsableCores, AreTheCoresThisProcessMayRunOnNotAllOfTheMachine) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  // The first core allowed, not simply core 0, which this process may be barred from.
  int first = 0;
  while (!CPU_ISSET(first, &old)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Kept aside so that the old mask is back before the check, and later tests in this process get
  // their cores again.
  const int cores = UsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
  EXPECT_EQ(cores, 1);
}

}  // namespace
}  // namespace torvisk
