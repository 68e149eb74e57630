// The cancellation token and this thread's current one.
#include "probe/cancel.h"

#include <utility>

namespace diag {
namespace {

// Each thread has its own pointer, but the token behind it is shared, so a cancel() on one thread
// is seen by every thread whose scope installed that token.
thread_local std::shared_ptr<CancelToken> tCurrent;

}  // namespace

void CancelToken::cancel() {
  {
    std::lock_guard lock(mu_);
    cancelled_ = true;
  }
  cv_.notify_all();
}

bool CancelToken::cancelled() const {
  std::lock_guard lock(mu_);
  return cancelled_;
}

bool CancelToken::sleepFor(std::chrono::nanoseconds d) const {
  std::unique_lock lock(mu_);
  // The predicate keeps a spurious wakeup from ending the sleep, and a token already cancelled
  // returns true without waiting.
  return cv_.wait_for(lock, d, [this] { return cancelled_; });
}

const std::shared_ptr<CancelToken>& currentCancel() { return tCurrent; }

bool cancelRequested() { return tCurrent && tCurrent->cancelled(); }

CancelScope::CancelScope(std::shared_ptr<CancelToken> token) : previous_(std::move(tCurrent)) {
  tCurrent = std::move(token);
}

CancelScope::~CancelScope() { tCurrent = std::move(previous_); }

}  // namespace diag
