// Child processes: one run under a wall-clock limit for what it prints, one
// left running and read as it prints, or one started detached and left to
// run on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "text/error.h"

namespace diag {

// A program that cannot be started fails with "exec: ", the program in double
// quotes, then "executable file not found in $PATH" for a bare name the
// search path lacks, else the system's text for why (exec: "/dev/null":
// permission denied). Reports carry these words inside their error texts.
struct CommandResult {
  std::string output;  // stdout and stderr in write order; empty on timeout
  MaybeError err;      // none for exit status 0
  bool started = false;   // the program was found and started
  bool timedOut = false;  // killed at the limit; its output is thrown away
};

// Starts `program` (found through PATH, no shell) with `args`, stdin from
// /dev/null and LC_ALL=C added to the inherited environment. On the limit
// the child is killed with SIGKILL, `timedOut` is set and the error says
// "timed out" (the probes give their own words for it). Inside a
// cancellable run (probe/cancel.h) a cancel kills the child's group the same
// way within kCancelCheck, and nothing is started once the run is cancelled;
// the error is then "cancelled".
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::nanoseconds limit);

// Starts `program` (found through PATH, no shell) with `args` and does not
// wait for it: it runs on in a session of its own, adopted by init, so it
// outlives this process and never becomes its zombie. The same start as
// runCommand's (stdin from /dev/null, no descriptor of ours beyond stdout and
// stderr, which it shares, signals at their defaults) but with the
// environment unchanged. An error, worded as a start failure above, when it
// could not be started.
MaybeError SpawnDetached(const std::string& program, const std::vector<std::string>& args);

// A child that runs until its owner ends it, read as it prints: started as
// runCommand starts one (PATH, no shell, stdin from /dev/null, LC_ALL=C, a
// process group of its own), its stdout and stderr on one non-blocking pipe.
// stop() and the destructor kill the whole group and reap the child, so it
// never outlives its owner and never stays a zombie. One owner thread.
class RunningChild {
 public:
  RunningChild() = default;
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // An error worded as runCommand's when it could not be started; a second
  // start first stops the child before it.
  MaybeError start(const std::string& program, const std::vector<std::string>& args);
  // The pipe to poll() for what it prints; -1 when not running.
  int fd() const { return fd_; }
  pid_t pid() const { return pid_; }
  // Appends what the pipe holds now to `out` without waiting; false once
  // the child has closed its output (it ended) or the pipe failed.
  bool read(std::string& out);
  // Kills the child's group and reaps it; nothing when none runs.
  void stop();

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace diag
