// Resource hygiene: many diagnoses in one process, with probes that hang and
// are killed, leave no descriptor, thread or child process behind; so do
// runs cancelled from the window while their probes hang.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/actions.h"
#include "engine/run.h"
#include "fakes/fake_probes.h"

namespace diag {
namespace {

using hopwise_test::FakeProbes;
using hopwise_test::replyLines;
using hopwise_test::traceLines;

// Answers at once, so reverse-lookup tasks end right after their caller
// has its name and never straggle past the counts below.
std::string instantName(const std::string& ip) { return "n-" + ip + ".lab."; }

int countDir(const char* path) {
  DIR* d = opendir(path);
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Processes whose parent is this one, zombies included.
int countChildren() {
  const std::string self = std::to_string(getpid());
  int n = 0;
  DIR* d = opendir("/proc");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream status(std::string("/proc/") + e->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("PPid:", 0) == 0) {
        n += line.substr(line.find_first_not_of(" \t", 5)) == self;
        break;
      }
    }
  }
  closedir(d);
  return n;
}

struct Counts {
  int fds, threads, children;
};
Counts counts() { return {countDir("/proc/self/fd"), countDir("/proc/self/task"), countChildren()}; }

// Threads that have delivered their result may still be on their way out,
// and on a busy machine that takes a while.
Counts settledCounts(const Counts& limit) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Counts c = counts();
  while ((c.fds > limit.fds || c.threads > limit.threads || c.children > limit.children) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c = counts();
  }
  return c;
}

TEST(Hygiene, FiftyDiagnosesLeaveNothingBehind) {
  FakeProbes fakes;
  ProbeEnv env = fakes.env(std::chrono::milliseconds(100));  // the hung probes killed after 0.1 s
  env.reverseLookup = instantName;

  const std::vector<Target> control = {{"198.18.0.1", "control", "C", "", false}};
  const std::vector<Target> dc = {{"198.18.10.1", "orlando", "A", "", true},
                                  {"198.18.10.2", "miami", "B", "", true}};
  fakes.ping("default", replyLines(10, 3, 60));
  fakes.set("ping", "198.18.10.2.hang", "");        // a target that never answers
  fakes.set("ping", "198.18.7.3.hang", "");         // and a hop
  fakes.set("traceroute", "198.18.10.2.hang", "");  // a trace that hangs
  fakes.trace("198.18.10.1", traceLines("198.18.10.1", {"198.18.7.1", "", "198.18.7.3", "198.18.10.1"}));

  Options o;
  o.MaxTTL = 4;
  auto once = [&] {
    const auto rep = runWithTargets(o, nullptr, control, dc, env);
    ASSERT_EQ(rep->Paths.size(), 2u);
    EXPECT_FALSE(rep->Paths[1].Error.empty());  // the hung trace
  };
  once();
  const Counts first = settledCounts(counts());
  for (int i = 0; i < 49; ++i) once();
  const Counts last = settledCounts(first);

  EXPECT_LE(last.fds, first.fds) << "descriptors leak";
  EXPECT_LE(last.threads, first.threads) << "threads outlive their run";
  EXPECT_LE(last.children, first.children) << "child processes are left";
  EXPECT_EQ(last.children, 0);
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

TEST(Hygiene, TwentyCancelledRunsLeaveNothingBehind) {
  FakeProbes fakes;
  ProbeEnv env;  // the probes' real time limits: only the cancel can end these runs early
  env.reverseLookup = instantName;

  const std::vector<Target> control = {{"198.18.0.1", "control", "C", "", false}};
  const std::vector<Target> dc = {{"198.18.10.1", "orlando", "A", "", true},
                                  {"198.18.10.2", "miami", "B", "", true}};
  fakes.ping("default", replyLines(10, 3, 60));
  fakes.set("ping", "198.18.10.2.hang", "");  // phase 2 hangs on this target
  fakes.set("ping", "198.18.0.1.sleep", "0.1");

  // The window's own actions, with the engine on the lab targets.
  auto state = std::make_shared<ui::State>();
  app::Actions actions;
  actions.state = state;
  actions.clientName = [] { return std::string("lab"); };
  // Cancel returns only once the worker has ended; it must take far less.
  actions.cancelWait = std::chrono::seconds(30);
  actions.run = [control, dc, env](const Options& o, const ProgressFn& p) {
    return runWithTargets(o, p, control, dc, env);
  };

  auto cancelledRun = [&](int k) {
    actions.Start(k % 2 == 0);
    // Cancelled in phase 1 while its ping runs, or in phase 2 while a
    // target hangs.
    const std::size_t lines = k % 2 == 0 ? 1 : 3;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state->snapshot().Lines.size() < lines && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(state->snapshot().Lines.size(), lines);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    actions.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "run " << k;
    // The worker has ended: whatever it did is done, and the start screen stays.
    EXPECT_EQ(state->snapshot().Stage, ui::StageIdle);
    EXPECT_EQ(countChildren(), 0) << "run " << k << ": a probe outlived its cancel";
  };
  cancelledRun(0);
  const Counts first = settledCounts(counts());
  for (int k = 1; k < 20; ++k) cancelledRun(k);
  const Counts last = settledCounts(first);

  EXPECT_LE(last.fds, first.fds) << "descriptors leak";
  EXPECT_LE(last.threads, first.threads) << "threads outlive their run";
  EXPECT_EQ(last.children, 0);
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace diag
