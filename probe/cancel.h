// Stopping a diagnosis that is under way. The window holds a run's token and
// cancels it; the run, its probe tasks and the child programs they start
// consult the token that is current on their thread and end early.
//
// A run's code does not pass the token along by hand: the thread that starts
// a run installs it with a CancelScope, and runBounded hands it on to every
// probe task it starts. Code outside any scope sees no token and is never
// cancelled, so the self-test and the command line behave as before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace diag {

class CancelToken {
 public:
  // Any thread, any number of times.
  void cancel();
  bool cancelled() const;
  // Sleeps for `d` or until the token is cancelled; true when cancelled.
  bool sleepFor(std::chrono::nanoseconds d) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool cancelled_ = false;
};

// The longest a cancellable wait sleeps before it looks at its token again,
// so a cancelled run ends within about this time.
inline constexpr std::chrono::milliseconds kCancelCheck{25};

// The token current on this thread; null outside a cancellable run.
const std::shared_ptr<CancelToken>& currentCancel();
// Whether this thread's run has been cancelled.
bool cancelRequested();

// Makes `token` this thread's current token for the scope's life, then
// restores the one before it.
class CancelScope {
 public:
  explicit CancelScope(std::shared_ptr<CancelToken> token);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  std::shared_ptr<CancelToken> previous_;
};

}  // namespace diag
