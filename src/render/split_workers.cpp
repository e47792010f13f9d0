/*
 * Forks workers that draw unit numbers from one shared queue, and collects their messages in the
 * parent. Each worker runs the caller's work, and its results or the text of its exception go
 * through its own pipe as a WorkerMessage, converted from and to SplitHeader. The parent polls the
 * open pipes, passes whole messages to take, and counts a worker out when its pipe ends. Exit
 * statuses are looked at only after the last pipe has closed.
 */
#include "render/split_workers.h"

#include "base/failure.h"
#include "base/stop_request.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace torvisk {

namespace {

// The kinds of a worker's messages.
constexpr std::int32_t kResult = 1;
constexpr std::int32_t kFailure = 2;
// Upper bound, 64 GiB, on the length a header may announce; it is checked before the parent
// allocates that many bytes.
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 36;

WorkerMessage toMessage(const SplitHeader& h) {
  WorkerMessage m;
  m.kind = h.failed ? kFailure : kResult;
  std::copy(std::begin(h.value), std::end(h.value), m.value);
  m.index = h.unit;
  return m;
}

SplitHeader fromMessage(const WorkerMessage& m) {
  SplitHeader h;
  h.unit = m.index;
  std::copy(std::begin(m.value), std::end(m.value), h.value);
  h.bytes = m.bytes;
  h.failed = m.kind == kFailure ? 1 : 0;
  return h;
}

int workerMain(const SplitWork& work, SplitWorkerLink link) {
  ::signal(SIGPIPE, SIG_DFL);
  // A worker holds no file: a signal (a Ctrl-C reaches the whole process
  // group) ends it at once, and the parent, which has its own, reports it.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
  try {
    work(link);
  } catch (const StopRequested&) {
    // No text is sent for a stop, since the parent checks for the request itself.
    return 1;
  } catch (const std::exception& e) {
    SplitHeader h;
    h.failed = 1;
    const std::string text = e.what();
    link.Send(h, {{text.data(), text.size()}});
    return 1;
  }
  return 0;
}

}  // namespace

// Units count from 0, so -1 cannot be mistaken for one.
std::int64_t SplitWorkerLink::NextUnit() { return queue->Take().value_or(-1); }

bool SplitWorkerLink::Send(SplitHeader header, const std::vector<std::pair<const void*, std::size_t>>& parts) {
  return SendMessage(fd, toMessage(header), parts);
}

bool RunSplitWorkers(int workers, std::int64_t units, const SplitWork& work, const SplitTake& take) {
  if (units <= 0) return true;
  if (workers < 1) workers = 1;
  if (workers > units) workers = static_cast<int>(units);
  // Made before the first fork, so that the children share it. The bounds are the first and last
  // unit: 5 units go in as 0 to 4.
  SharedJobQueue queue(0, units - 1);
  if (!queue.ok()) return false;

  // Killed outright at a stop, a failure or an exception out of take: a
  // worker holds no file, and dies with the parent besides.
  WorkerProcesses w(SIGKILL);
  for (int i = 0; i < workers; ++i) {
    const auto body = [&work, &queue](int fd) {
      SplitWorkerLink link;
      link.queue = &queue;
      link.fd = fd;
      return workerMain(work, link);
    };
    // When a later start fails, the workers already running take the whole queue between them.
    if (w.StartOne(body) != WorkerProcesses::Start::Started) break;
  }
  if (w.empty()) return false;

  std::size_t open = w.size();
  std::string failure;
  while (open > 0 && failure.empty()) {
    ThrowIfStopRequested();
    // Rebuilt each round because closed pipes drop out; which leads from a poll entry back to its
    // worker. Once worker 0 is done, entry 0 stands for worker 1.
    std::vector<pollfd> polls;
    std::vector<std::size_t> which;
    for (std::size_t k = 0; k < w.size(); ++k)
      if (w.list()[k].fd >= 0) {
        polls.push_back({w.list()[k].fd, POLLIN, 0});
        which.push_back(k);
      }
    const int ready = ::poll(polls.data(), polls.size(), 100);
    if (ready < 0 && errno != EINTR) failure = std::string("cannot wait for the render workers: ") + std::strerror(errno);
    // A timeout or an interrupted wait goes back to the stop check at the top; another error has
    // set failure, which ends the loop.
    if (ready <= 0) continue;
    for (std::size_t q = 0; q < polls.size() && failure.empty(); ++q) {
      // A pipe that was hung up may still hold messages, so it is read until the read itself
      // reports the end.
      if (!(polls[q].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const std::size_t k = which[q];
      const int fd = w.list()[k].fd;
      WorkerMessage m;
      const ReadEnd got = ReadMessageHeader(fd, &m, true);
      ThrowIfStopRequested();
      if (got == ReadEnd::Ended) {
        // The worker is done (or died: its status tells).
        w.Close(k);
        --open;
        continue;
      }
      if (got != ReadEnd::Whole || m.bytes > kMostBytes) {
        failure = "a render worker sent something unreadable";
        break;
      }
      std::vector<unsigned char> bytes(static_cast<std::size_t>(m.bytes));
      if (ReadAll(fd, bytes.data(), bytes.size(), true) != ReadEnd::Whole) {
        // A stop can also cut a message short; checking for it first keeps it from being reported
        // as a worker's failure.
        ThrowIfStopRequested();
        failure = "a render worker ended in the middle of its picture";
        break;
      }
      const SplitHeader h = fromMessage(m);
      if (h.failed) {
        failure.assign(bytes.begin(), bytes.end());
        if (failure.empty()) failure = "a render worker failed";
        break;
      }
      take(h, std::move(bytes));
    }
  }
  // Thrown before the reaping below, which would wait for workers that may still be drawing.
  if (!failure.empty()) throw Failure(failure);
  // Every pipe closed: the workers end now; each must have ended well.
  for (std::size_t k = 0; k < w.size(); ++k) {
    const int status = w.Reap(k);
    if (failure.empty() && !EndedWell(status)) failure = "a render worker " + WorkerEndText(status);
  }
  // Comes before the failure because a Ctrl-C reaches the workers too: their bad exit statuses are
  // then a result of the stop.
  ThrowIfStopRequested();
  if (!failure.empty()) throw Failure(failure);
  return true;
}

}  // namespace torvisk
