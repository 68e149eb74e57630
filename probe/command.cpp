// Runs one child program under a wall-clock limit and collects what it printed.
//
// The child is started without a shell (posix_spawnp), in a process group of
// its own, with stdin on /dev/null and stdout and stderr on one pipe so the
// two streams keep their write order. The output is collected on the calling
// thread with poll() against a monotonic deadline: there is no reader task, so
// when the call returns no thread, descriptor or child of it is left behind.
#include "probe/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "probe/cancel.h"
#include "text/format.h"
#include "text/strings.h"

extern char** environ;

namespace diag {
namespace {

using Clock = std::chrono::steady_clock;

// A runaway or hostile probe must not be able to eat the user's memory:
// output beyond this is read and thrown away.
constexpr std::size_t kMaxOutput = 8u << 20;

// Closes a descriptor once, on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The inherited environment with LC_ALL=C in place of any LC_ALL: a
// translated ping ("Zeit=15.9 ms") would otherwise print replies the reply
// pattern cannot read, and the report would show loss that does not exist.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.substr(0, 7) == "LC_ALL=") continue;
    env.emplace_back(entry);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

Error spawnError(const std::string& program, int err) {
  if (err == ENOENT && program.find('/') == std::string::npos) {
    return Error(Sprintf("exec: %q: executable file not found in $PATH", program));
  }
  return Error(Sprintf("exec: %q: %s", program, ErrnoText(err)));
}

MaybeError exitError(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return Error(Sprintf("exit status %d", WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    const char* name = sigdescr_np(WTERMSIG(status));
    return Error(Sprintf("signal: %s", lowerFirst(name ? name : std::to_string(WTERMSIG(status)))));
  }
  return Error("process ended abnormally");
}

int waitChild(pid_t pid, int options, int* status) {
  int r;
  do {
    r = ::waitpid(pid, status, options);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Kills the child's whole group (a hung script's own children go too), then
// reaps the child so no zombie is left.
void killAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case the group could not be set up
  int status = 0;
  waitChild(pid, 0, &status);
}

int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  // Inside a cancellable run, wake up often enough to notice a cancel.
  const long long most = currentCancel() ? kCancelCheck.count() : 60'000;
  return static_cast<int>(std::min<long long>(left, most));
}

// What a probe of a cancelled run returns. The run drops its report, so the
// text is never shown and needs no translation.
Error cancelledError() { return Error("cancelled"); }

// Starts the child; returns its pid or -1 with `err` set.
pid_t spawnChild(const std::string& program, const std::vector<std::string>& args, int devNull,
                 int pipeWrite, int& err) {
  std::vector<std::string> env = childEnvironment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore;
  argStore.reserve(args.size() + 1);
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&fa, devNull, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&fa, pipeWrite, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, pipeWrite, STDERR_FILENO);
  // Whatever else this process has open (including descriptors some library
  // opened without close-on-exec) stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);

  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  err = posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return err == 0 ? pid : -1;
}

}  // namespace

CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::nanoseconds limit) {
  CommandResult res;
  if (cancelRequested()) {
    res.err = cancelledError();
    return res;  // nothing is started for a run that is already over
  }
  const auto deadline = Clock::now() + std::max(limit, std::chrono::nanoseconds(0));

  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    res.err = Error(Sprintf("pipe: %s", ErrnoText(errno)));
    return res;
  }
  Fd readEnd(p[0]), writeEnd(p[1]);
  Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devNull.get() < 0) {
    res.err = Error(Sprintf("open /dev/null: %s", ErrnoText(errno)));
    return res;
  }

  int err = 0;
  const pid_t pid = spawnChild(program, args, devNull.get(), writeEnd.get(), err);
  writeEnd.reset();  // only the child writes now; EOF arrives when it (and its children) are done
  devNull.reset();
  if (pid < 0) {
    res.err = spawnError(program, err);
    return res;
  }
  res.started = true;

  std::string out;
  char buf[65536];
  bool timedOut = false, cancelled = false;
  while (true) {
    pollfd pfd{readEnd.get(), POLLIN, 0};
    const int r = ::poll(&pfd, 1, msUntil(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      break;  // cannot watch the pipe any more: fall through to the wait below
    }
    if (r == 0) {
      if (cancelRequested()) {
        cancelled = true;
        break;
      }
      if (Clock::now() >= deadline) {
        timedOut = true;
        break;
      }
      continue;
    }
    const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (n == 0) break;  // every writer closed the pipe
    const std::size_t room = kMaxOutput - std::min(kMaxOutput, out.size());
    out.append(buf, std::min(room, static_cast<std::size_t>(n)));
  }
  readEnd.reset();

  if (!timedOut && !cancelled) {
    // The pipe is closed but the child may still run (it can close its
    // output early): keep to the same deadline while waiting for it. WNOWAIT
    // leaves it unreaped, so its group id cannot be reused before the kill.
    auto nap = std::chrono::milliseconds(1);
    while (true) {
      siginfo_t info{};
      const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if (r == 0 && info.si_pid == pid) break;
      if (r < 0 && errno != EINTR) {  // nothing to wait for: treat as a plain failure
        res.output = std::move(out);
        res.err = Error("wait: child lost");
        return res;
      }
      if (cancelRequested()) {
        cancelled = true;
        break;
      }
      if (Clock::now() >= deadline) {
        timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(nap, deadline - Clock::now()));
      nap = std::min(nap * 2, std::chrono::milliseconds(20));
    }
  }
  if (cancelled) {
    killAndReap(pid);
    res.err = cancelledError();
    return res;
  }
  if (timedOut) {
    killAndReap(pid);
    res.timedOut = true;
    res.err = Error("timed out");
    return res;  // a half-finished output is not evidence of anything
  }
  // Anything the probe left running in its group goes with it.
  ::kill(-pid, SIGKILL);
  int status = 0;
  waitChild(pid, 0, &status);
  res.output = std::move(out);
  res.err = exitError(status);
  return res;
}

}  // namespace diag
