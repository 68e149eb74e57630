// Trials in a forked child. The child sends one record per trial through a
// pipe: a kind byte, a four-byte length and the text. The parent reads them
// with a bound on each, and when the child ends early it blames the trial
// that had no record yet and starts a fresh child after it.
#include "ui/forked_trials.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <thread>

#include "text/format.h"
#include "text/strings.h"
#include "ui/assert_hook.h"

namespace ui {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kResult = 'R';       // the trial returned its text
constexpr char kFault = 'F';        // the trial threw; the child goes on
constexpr char kFailedCheck = 'C';  // a toolkit check failed; the child has ended
constexpr std::size_t kHeader = 5;

int gReportFd = -1;  // in a child: where its records go

void writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;  // the parent has gone; nobody is left to tell
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

void sendRecord(int fd, char kind, const std::string& text) {
  const auto len = static_cast<uint32_t>(text.size());
  std::string record(1, kind);
  record.append(reinterpret_cast<const char*>(&len), sizeof len);
  record += text;
  writeAll(fd, record.data(), record.size());
}

[[noreturn]] void reportFailedCheck(const std::string& message) {
  sendRecord(gReportFd, kFailedCheck, "panic: " + message);
  ::_exit(0);
}

// The child's whole life. It leaves by _exit, so nothing of the parent's
// (buffered output, exit handlers, test frameworks) runs twice.
[[noreturn]] void runChild(int fd, int first, int count, const std::function<std::string(int)>& trial) {
  gReportFd = fd;
  OnFailedCheck onCheck(&reportFailedCheck);
  for (int i = first; i < count; ++i) {
    char kind = kResult;
    std::string text;
    try {
      text = trial(i);
    } catch (const std::exception& e) {
      kind = kFault;
      text = std::string("panic: ") + e.what();
    } catch (...) {
      kind = kFault;
      text = "panic: unknown fault";
    }
    sendRecord(fd, kind, text);
  }
  ::_exit(0);
}

// Waits for the child to end, at most `bound` before it is killed.
int reap(pid_t pid, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return 0;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string howItEnded(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return diag::Sprintf("panic: died of signal %d (%s)", sig, ::strsignal(sig));
  }
  return diag::Sprintf("panic: ended with exit status %d before giving a result", WEXITSTATUS(status));
}

// Runs the trials from out.size() on in one child, appending an outcome for
// each trial it finished and one for the trial it ended in, if any.
void runOneChild(std::vector<TrialOutcome>& out, int count, const std::function<std::string(int)>& trial,
                 std::chrono::milliseconds bound) {
  const int first = static_cast<int>(out.size());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    out.push_back({false, "panic: cannot start a trial process: " + diag::ErrnoText(errno)});
    return;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    out.push_back({false, "panic: cannot start a trial process: " + diag::ErrnoText(err)});
    return;
  }
  if (pid == 0) {
    ::close(fds[0]);
    runChild(fds[1], first, count, trial);
  }
  ::close(fds[1]);

  std::string pending;
  bool endedByCheck = false;
  bool timedOut = false;
  auto deadline = Clock::now() + bound;
  while (static_cast<int>(out.size()) < count && !endedByCheck) {
    // Every complete record is one trial's outcome.
    uint32_t len = 0;
    if (pending.size() >= kHeader) std::memcpy(&len, pending.data() + 1, sizeof len);
    if (pending.size() >= kHeader && pending.size() - kHeader >= len) {
      const char kind = pending[0];
      out.push_back({kind == kResult, pending.substr(kHeader, len)});
      pending.erase(0, kHeader + len);
      endedByCheck = kind == kFailedCheck;
      deadline = Clock::now() + bound;
      continue;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child has ended
    pending.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  const int status = reap(pid, bound);
  if (static_cast<int>(out.size()) < count && !endedByCheck) {
    out.push_back({false, timedOut ? diag::Sprintf("panic: no result within %d ms", bound.count())
                                   : howItEnded(status)});
  }
}

}  // namespace

std::vector<TrialOutcome> runForkedTrials(int count, const std::function<std::string(int)>& trial,
                                          std::chrono::milliseconds bound) {
  std::vector<TrialOutcome> out;
  out.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  while (static_cast<int>(out.size()) < count) runOneChild(out, count, trial, bound);
  return out;
}

}  // namespace ui
