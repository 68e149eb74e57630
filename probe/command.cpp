// Child processes, all started one way (ChildStart). runCommand runs one under
// a wall-clock limit and collects what it printed; RunningChild keeps one
// running for its owner to read; SpawnDetached starts one and lets it go.
//
// runCommand's child runs in a process group of its own, with stdout and
// stderr on one pipe so the two streams keep their write order. The output
// is collected on the calling thread with poll() against a monotonic
// deadline: there is no reader task, so when the call returns no thread,
// descriptor or child of it is left behind.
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
  // Hands the descriptor over to the caller, who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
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
std::vector<std::string> probeEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.substr(0, 7) == "LC_ALL=") continue;
    env.emplace_back(entry);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

// The inherited environment as it is: a desktop program speaks the user's
// language.
std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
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

// How every child of the program starts: found through PATH without a
// shell, stdin on /dev/null, no descriptor of ours beyond the standard ones,
// no blocked signal, and the signals a terminal or a pipe sends at their
// defaults. Its
// own process group (runCommand kills it whole) or its own session (a
// detached child that outlives us). Everything is prepared here, so start()
// is one posix_spawnp, which may also run in a forked copy of this threaded
// process.
class ChildStart {
 public:
  // `output` (stdout and stderr) of -1 keeps ours.
  ChildStart(const std::string& program, const std::vector<std::string>& args,
             std::vector<std::string> env, int devNull, int output, bool ownSession)
      : program_(program), env_(std::move(env)) {
    args_.reserve(args.size() + 1);
    args_.push_back(program);
    args_.insert(args_.end(), args.begin(), args.end());
    for (auto& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (auto& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);

    posix_spawn_file_actions_init(&files_);
    posix_spawn_file_actions_adddup2(&files_, devNull, STDIN_FILENO);
    if (output >= 0) {
      posix_spawn_file_actions_adddup2(&files_, output, STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&files_, output, STDERR_FILENO);
    }
    // Whatever else this process has open (including descriptors some
    // library opened without close-on-exec) stays out of the child.
    posix_spawn_file_actions_addclosefrom_np(&files_, 3);

    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_init(&attr_);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownSession) {
      flags |= POSIX_SPAWN_SETSID;
    } else {
      posix_spawnattr_setpgroup(&attr_, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~ChildStart() {
    posix_spawn_file_actions_destroy(&files_);
    posix_spawnattr_destroy(&attr_);
  }
  ChildStart(const ChildStart&) = delete;
  ChildStart& operator=(const ChildStart&) = delete;

  // 0 with `pid` set, or the errno value of the failure.
  int start(pid_t* pid) const {
    return posix_spawnp(pid, program_.c_str(), &files_, &attr_, argv_.data(), envp_.data());
  }

 private:
  std::string program_;
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
  posix_spawn_file_actions_t files_;
  posix_spawnattr_t attr_;
};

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

  pid_t pid = -1;
  const ChildStart child(program, args, probeEnvironment(), devNull.get(), writeEnd.get(), false);
  const int err = child.start(&pid);
  writeEnd.reset();  // only the child writes now; EOF arrives when it (and its children) are done
  devNull.reset();
  if (err != 0) {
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

MaybeError SpawnDetached(const std::string& program, const std::vector<std::string>& args) {
  Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devNull.get() < 0) return Error(Sprintf("open /dev/null: %s", ErrnoText(errno)));
  const ChildStart child(program, args, inheritedEnvironment(), devNull.get(), -1, true);
  // Started from a short-lived copy of this process, which is reaped right
  // here: the child is then adopted by init and never becomes our zombie,
  // and nobody has to wait for it. The copy of this threaded process makes
  // one call, posix_spawnp with everything set up above (glibc's takes no
  // lock and allocates nothing), and hands its result back as its exit
  // status (errno values are below 256).
  const pid_t starter = ::fork();
  if (starter < 0) return Error(Sprintf("fork: %s", ErrnoText(errno)));
  if (starter == 0) {
    pid_t pid = -1;
    ::_exit(child.start(&pid));
  }
  int status = 0;
  waitChild(starter, 0, &status);  // bounded: the copy ends as soon as the child has started
  if (!WIFEXITED(status)) return Error(Sprintf("exec: %q: the starter ended abnormally", program));
  if (WEXITSTATUS(status) != 0) return spawnError(program, WEXITSTATUS(status));
  return std::nullopt;
}

RunningChild::~RunningChild() { stop(); }

MaybeError RunningChild::start(const std::string& program, const std::vector<std::string>& args) {
  stop();
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return Error(Sprintf("pipe: %s", ErrnoText(errno)));
  Fd readEnd(p[0]), writeEnd(p[1]);
  Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devNull.get() < 0) return Error(Sprintf("open /dev/null: %s", ErrnoText(errno)));
  // The owner polls several children on one thread: a read must never wait.
  if (::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) != 0) return Error(Sprintf("pipe: %s", ErrnoText(errno)));
  pid_t pid = -1;
  const ChildStart child(program, args, probeEnvironment(), devNull.get(), writeEnd.get(), false);
  if (const int err = child.start(&pid); err != 0) return spawnError(program, err);
  pid_ = pid;
  fd_ = readEnd.release();  // closed by stop()
  return std::nullopt;
}

bool RunningChild::read(std::string& out) {
  if (fd_ < 0) return false;
  char buf[16384];
  while (true) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buf) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of output, or a pipe that cannot be read any more
  }
}

void RunningChild::stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) killAndReap(pid_);
  pid_ = -1;
}

}  // namespace diag
