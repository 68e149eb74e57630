// The table of temporary files and the handler that removes them. Each slot
// is claimed, filled and published through its own atomic state, so the
// handler (which may interrupt any thread, also one filling a slot) only
// reads slots that are whole.
#include "report/temp_files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace diag {
namespace {

enum SlotState : int { kFree, kFilling, kTracked };

struct Slot {
  std::atomic<int> state{kFree};
  int dirFd = -1;
  char name[NAME_MAX + 1] = {};
};

Slot gSlots[kMaxTrackedTempFiles];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeTracked(int sig) {
  for (Slot& s : gSlots) {
    if (s.state.load(std::memory_order_acquire) == kTracked) ::unlinkat(s.dirFd, s.name, 0);
  }
  // Then the signal's own default: the process ends as it would have, with
  // the status a parent expects. The signal is blocked while this runs, so
  // it is delivered as soon as the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void installOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kSignals) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0) continue;
      const bool endsProcess = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
      if (!endsProcess) continue;
      struct sigaction act {};
      act.sa_handler = removeTracked;
      sigemptyset(&act.sa_mask);
      for (int other : kSignals) sigaddset(&act.sa_mask, other);  // one cleanup at a time
      ::sigaction(sig, &act, nullptr);
    }
  });
}

}  // namespace

TempFileGuard::TempFileGuard(int dirFd, const std::string& name) {
  if (name.size() > NAME_MAX) return;
  installOnce();
  for (std::size_t i = 0; i < kMaxTrackedTempFiles; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
      continue;
    gSlots[i].dirFd = dirFd;
    std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
    gSlots[i].state.store(kTracked, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

void TempFileGuard::Release() {
  if (slot_ < 0) return;
  gSlots[slot_].state.store(kFree, std::memory_order_release);
  slot_ = -1;
}

}  // namespace diag
