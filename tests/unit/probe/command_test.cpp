// runCommand: capture, errors, the time limit and what a call leaves behind;
// SpawnDetached: the same clean start, and nothing left to wait for;
// RunningChild: a stop that leaves nothing running.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "probe/cancel.h"
#include "probe/command.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

CommandResult sh(const std::string& script, std::chrono::nanoseconds limit = 10s) {
  return runCommand("sh", {"-c", script}, limit);
}

int countEntries(const char* dir) {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Alive and not a zombie waiting for its parent.
bool processRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A killed group's orphan is reaped by init shortly after, not at once; on a
// busy machine that can take a while, and a live one would stay for 30 s.
bool goneSoon(pid_t pid) {
  const auto end = Clock::now() + 10s;
  while (processRunning(pid)) {
    if (Clock::now() >= end) return false;
    usleep(10'000);
  }
  return true;
}

TEST(RunCommand, CapturesBothStreamsInWriteOrder) {
  const CommandResult r = sh("for i in 1 2 3; do echo out$i; echo err$i >&2; done");
  EXPECT_FALSE(r.err.has_value());
  EXPECT_EQ(r.output, "out1\nerr1\nout2\nerr2\nout3\nerr3\n");
}

TEST(RunCommand, NonZeroExitKeepsOutput) {
  const CommandResult r = sh("echo partial; exit 3");
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->message, "exit status 3");
  EXPECT_EQ(r.output, "partial\n");
}

TEST(RunCommand, MissingProgram) {
  const CommandResult r = runCommand("hopwise-no-such-program", {"x"}, 5s);
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->message,
            "exec: \"hopwise-no-such-program\": executable file not found in $PATH");
  EXPECT_EQ(r.output, "");

  // A detached start says it the same way, and so it does for a program that
  // is found but cannot run.
  const MaybeError detached = SpawnDetached("hopwise-no-such-program", {"x"});
  ASSERT_TRUE(detached.has_value());
  EXPECT_EQ(detached->message, r.err->message);
  const MaybeError notRunnable = SpawnDetached("/dev/null", {});
  ASSERT_TRUE(notRunnable.has_value());
  EXPECT_EQ(notRunnable->message, "exec: \"/dev/null\": permission denied");
}

// What a child sees of how it was started, as "name value" lines: its
// descriptors, its standard input, its blocked and ignored signals, its
// group, session and parent, and its LC_ALL. Written to a file and moved
// into place whole, since a detached child cannot be read from.
constexpr const char* kStartReport = R"(
{
  echo "pid $$"
  for f in /proc/$$/fd/*; do echo "fd ${f##*/}"; done
  if read -r line; then echo "stdin data"; else echo "stdin eof"; fi
  sed -n 's/^SigBlk:[[:space:]]*/blocked /p; s/^SigIgn:[[:space:]]*/ignored /p' /proc/$$/status
  set -- $(sed 's/^.*) //' /proc/$$/stat)
  echo "ppid $2"; echo "pgid $3"; echo "sid $4"
  echo "lc_all $LC_ALL"
} >"$0.tmp" && mv "$0.tmp" "$0"
)";

std::multimap<std::string, std::string> readStartReport(const std::string& path) {
  std::multimap<std::string, std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    if (space != std::string::npos) out.emplace(line.substr(0, space), line.substr(space + 1));
  }
  return out;
}

std::string one(const std::multimap<std::string, std::string>& report, const std::string& name) {
  const auto it = report.find(name);
  return it == report.end() ? "(none)" : it->second;
}

bool hasSignal(const std::string& hexMask, int sig) {
  return ((std::stoull(hexMask, nullptr, 16) >> (sig - 1)) & 1u) != 0;
}

TEST(ChildStart, BothWaysGiveTheChildOnlyWhatItShouldHave) {
  const auto dir = std::filesystem::temp_directory_path() / ("hopwise-start-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Ours, none of which the child may inherit: a descriptor without
  // close-on-exec, a blocked signal, an ignored one, and a language.
  const int plain = ::open("/dev/null", O_RDONLY);
  const int leaky = ::fcntl(plain, F_DUPFD, 50);
  ::close(plain);
  ASSERT_GE(leaky, 50);
  sigset_t usr1, saved;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &saved), 0);
  const auto oldTerm = std::signal(SIGTERM, SIG_IGN);
  ASSERT_EQ(setenv("LC_ALL", "pt_BR.UTF-8", 1), 0);

  const std::string waited = (dir / "waited").string(), detached = (dir / "detached").string();
  const CommandResult run = runCommand("sh", {"-c", kStartReport, waited}, 10s);
  const MaybeError started = SpawnDetached("sh", {"-c", kStartReport, detached});
  // Nothing to wait for right after the call: the detached child is not ours.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  unsetenv("LC_ALL");
  std::signal(SIGTERM, oldTerm);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::close(leaky);
  EXPECT_FALSE(run.err.has_value()) << run.err->message;
  ASSERT_FALSE(started.has_value()) << started->message;
  for (int i = 0; i < 3000 && !std::filesystem::exists(detached); ++i) usleep(10'000);

  struct Case {
    const char* name;
    std::string path;
    bool ownSession;
    const char* lcAll;
  };
  const Case cases[] = {{"runCommand", waited, false, "C"}, {"SpawnDetached", detached, true, "pt_BR.UTF-8"}};
  const std::string self = std::to_string(getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = readStartReport(c.path);
    ASSERT_FALSE(report.empty()) << "no report from the child";
    const std::string pid = one(report, "pid");
    for (auto [it, end] = report.equal_range("fd"); it != end; ++it) {
      EXPECT_LT(std::stoi(it->second), 50) << "descriptor " << it->second << " leaked";
    }
    EXPECT_EQ(one(report, "stdin"), "eof");
    EXPECT_FALSE(hasSignal(one(report, "blocked"), SIGUSR1));
    EXPECT_FALSE(hasSignal(one(report, "ignored"), SIGTERM));
    EXPECT_EQ(one(report, "lc_all"), c.lcAll);
    if (c.ownSession) {
      EXPECT_EQ(one(report, "sid"), pid);
      EXPECT_NE(one(report, "ppid"), self);  // adopted: its starter is gone
    } else {
      EXPECT_EQ(one(report, "pgid"), pid);
      EXPECT_EQ(one(report, "ppid"), self);
      EXPECT_NE(one(report, "sid"), pid);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(RunCommand, ChildEnvironmentAndStdin) {
  // A translated ping prints reply lines the parser cannot read, so the child
  // always runs in the C locale whatever the user's LC_ALL says.
  ASSERT_EQ(setenv("LC_ALL", "de_DE.UTF-8", 1), 0);
  ASSERT_EQ(setenv("HOPWISE_PROBE_MARK", "kept", 1), 0);
  const CommandResult env = runCommand("env", {}, 5s);
  unsetenv("LC_ALL");
  unsetenv("HOPWISE_PROBE_MARK");
  EXPECT_NE(env.output.find("\nLC_ALL=C\n"), std::string::npos) << env.output;
  EXPECT_EQ(env.output.find("LC_ALL=de"), std::string::npos);
  EXPECT_NE(env.output.find("HOPWISE_PROBE_MARK=kept"), std::string::npos);

  // stdin is the null device: a reader sees end of file at once.
  const CommandResult in = sh("cat; echo done", 5s);
  EXPECT_EQ(in.output, "done\n");
}

TEST(RunCommand, OnlyStandardDescriptorsReachTheChild) {
  // Deliberately without close-on-exec, and high enough not to be mistaken
  // for a descriptor the shell opens for itself.
  const int plain = ::open("/dev/null", O_RDONLY);
  const int leaky = ::fcntl(plain, F_DUPFD, 50);
  ::close(plain);
  ASSERT_GE(leaky, 50);
  const CommandResult r = sh("for f in /proc/$$/fd/*; do echo ${f##*/}; done");
  ::close(leaky);
  EXPECT_EQ(r.output.find("\n" + std::to_string(leaky) + "\n"), std::string::npos) << r.output;
  // The shell itself may hold one descriptor for the script; nothing more.
  int fds = 0;
  for (char c : r.output) fds += c == '\n';
  EXPECT_LE(fds, 4) << r.output;
}

TEST(RunCommand, TimeLimitKillsTheWholeGroupQuickly) {
  const auto dir = std::filesystem::temp_directory_path() / ("hopwise-cmd-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string pidFile = (dir / "child").string();

  const auto start = Clock::now();
  const CommandResult r = sh("echo early; sleep 30 & echo $! > " + pidFile + "; wait", 300ms);
  const auto took = Clock::now() - start;

  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->message, "timed out");
  EXPECT_EQ(r.output, "") << "a killed probe's half output is dropped";
  EXPECT_LT(took, 10s) << "the script waits 30 s for its child";
  EXPECT_GE(took, 250ms);

  std::ifstream in(pidFile);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild);
  // The hung script's own child went with it (init reaps it shortly after).
  EXPECT_TRUE(goneSoon(grandchild));
  std::filesystem::remove_all(dir);
}

TEST(RunCommand, ACancelKillsTheWholeGroupAtOnceAndNothingStartsAfterIt) {
  const auto dir = std::filesystem::temp_directory_path() / ("hopwise-cancel-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string pidFile = (dir / "child").string();

  // Two ways to hang: silent with the pipe open, and with the pipe closed
  // while the child lives on.
  for (const std::string& hang : {std::string("sleep 30 & echo $! > ") + pidFile + "; wait",
                                  "exec >/dev/null 2>&1; sleep 30 & echo $! > " + pidFile + "; wait"}) {
    SCOPED_TRACE(hang);
    auto token = std::make_shared<CancelToken>();
    CancelScope scope(token);
    std::filesystem::remove(pidFile);
    // Cancelled once the script has written its child's number (or after 15 s).
    const auto written = [&pidFile] {
      std::error_code ec;
      const auto size = std::filesystem::file_size(pidFile, ec);
      return !ec && size > 0;
    };
    std::atomic<Clock::time_point> cancelledAt{};
    std::thread canceller([&] {
      const auto end = Clock::now() + 15s;
      while (!written() && Clock::now() < end) usleep(10'000);
      cancelledAt = Clock::now();
      token->cancel();
    });
    const CommandResult r = sh(hang, 20s);
    const auto returned = Clock::now();
    canceller.join();
    ASSERT_TRUE(r.err.has_value());
    EXPECT_EQ(r.err->message, "cancelled");
    EXPECT_LT(returned - cancelledAt.load(), 5s) << "the group outlived its cancel";
    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    ASSERT_TRUE(in >> grandchild);
    EXPECT_TRUE(goneSoon(grandchild));
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "the child is reaped";
  }

  // Once cancelled, nothing is started at all.
  auto token = std::make_shared<CancelToken>();
  CancelScope scope(token);
  token->cancel();
  const std::string marker = (dir / "started").string();
  const CommandResult r = sh("touch " + marker);
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->message, "cancelled");
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove_all(dir);
}

TEST(RunCommand, ChildThatClosesItsOutputStillObeysTheLimit) {
  const auto start = Clock::now();
  const CommandResult r = sh("exec >&- 2>&-; sleep 30", 300ms);
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->message, "timed out");
  EXPECT_LT(Clock::now() - start, 10s) << "the child sleeps 30 s";
}

TEST(RunCommand, RunawayOutputIsCapped) {
  const CommandResult r = runCommand("head", {"-c", "20000000", "/dev/zero"}, 20s);
  EXPECT_FALSE(r.err.has_value()) << r.err->message;
  EXPECT_EQ(r.output.size(), 8u << 20);

  // One that never stops printing is cut off at its limit like any other.
  const CommandResult endless = runCommand("yes", {}, 300ms);
  ASSERT_TRUE(endless.err.has_value());
  EXPECT_EQ(endless.err->message, "timed out");
  EXPECT_EQ(endless.output, "");
}

TEST(RunCommand, LeavesNoDescriptorThreadOrChildBehind) {
  sh("true");  // let lazily opened library descriptors settle first
  const int fds = countEntries("/proc/self/fd");
  const int threads = countEntries("/proc/self/task");
  for (int i = 0; i < 10; ++i) {
    sh("echo hi");
    sh("exit 1");
    sh("sleep 5", 50ms);
    runCommand("hopwise-no-such-program", {}, 1s);
  }
  EXPECT_EQ(countEntries("/proc/self/fd"), fds);
  EXPECT_EQ(countEntries("/proc/self/task"), threads);
  int status = 0;
  errno = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "an unreaped child is left";
  EXPECT_EQ(errno, ECHILD);
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST(RunningChild, StopKillsTheWholeGroupAndReapsTheChild) {
  RunningChild child;
  ASSERT_FALSE(child.start("sh", {"-c", "sleep 60 & echo $!; wait"}));
  std::string out;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd pfd{child.fd(), POLLIN, 0};
    (void)::poll(&pfd, 1, 100);
    ASSERT_TRUE(child.read(out));
  }
  const pid_t sleeper = std::stoi(out);
  const pid_t shell = child.pid();
  child.stop();
  EXPECT_FALSE(alive(shell));  // reaped, not a zombie
  bool gone = false;
  for (int i = 0; i < 500 && !(gone = !alive(sleeper)); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(gone) << "the child's own child outlived it";
  EXPECT_FALSE(child.read(out));
}

TEST(RunningChild, AProgramThatCannotStartSaysWhy) {
  RunningChild child;
  const MaybeError err = child.start("hopwise-no-such-program", {});
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "exec: \"hopwise-no-such-program\": executable file not found in $PATH");
  EXPECT_EQ(child.fd(), -1);
}

}  // namespace
}  // namespace diag
