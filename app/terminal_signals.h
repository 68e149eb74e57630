// Ctrl+C and SIGTERM for a road of the terminal (-run, -watch): taken by one
// thread of its own while the road lasts, and turned into a cancel of a
// token, so they never kill the process before it has said what happened.
#pragma once

#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

#include "probe/cancel.h"

namespace app {

// The signals are blocked before the road starts any thread, so every thread
// inherits the mask and only the watcher's sigtimedwait takes them; probe
// children start with every signal as the system sets it (probe/command).
// The first one cancels `token`; any that come later (a second Ctrl+C while
// the probes are being reaped, or while the files are written, which then
// complete whole) are dropped at the end. Construct it on the calling thread
// while it is the only one.
class SignalsCancel {
 public:
  explicit SignalsCancel(std::shared_ptr<diag::CancelToken> token);
  ~SignalsCancel();
  SignalsCancel(const SignalsCancel&) = delete;
  SignalsCancel& operator=(const SignalsCancel&) = delete;

  bool caught() const { return caught_.load(); }

 private:
  sigset_t set_{};
  sigset_t before_{};
  std::atomic<bool> stop_{false};
  std::atomic<bool> caught_{false};
  std::thread watcher_;
};

// SIGPIPE ignored while it lives: a reader of standard output that goes
// away (| head) must not end the process before the files are saved; the
// write then fails and says so.
class IgnoreBrokenPipe {
 public:
  IgnoreBrokenPipe();
  ~IgnoreBrokenPipe();
  IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
  IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;

 private:
  struct sigaction before_ {};
};

}  // namespace app
