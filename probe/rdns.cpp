// Reverse DNS lookups bounded in time.
//
// The system resolver cannot be interrupted, so each lookup runs on a
// detached task that co-owns its result slot with the caller. The caller waits
// a bounded time; a lookup that answers later writes into the shared slot,
// which the last owner frees, and never into a caller that has moved on.
#include "probe/rdns.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "probe/cancel.h"

namespace diag {
namespace {

struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  bool delivered = false;
  std::string name;
};

std::string withoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

std::string rdnsWithin(const std::string& ip, std::chrono::nanoseconds bound,
                       const ReverseLookup& lookup) {
  if (cancelRequested()) return {};
  auto slot = std::make_shared<Slot>();
  try {
    std::thread([slot, ip, lookup] {
      std::string name;
      try {
        name = withoutTrailingDot(lookup(ip));
      } catch (...) {
        name.clear();  // no name is a valid answer; the caller is not told why
      }
      std::lock_guard lock(slot->mu);
      slot->name = std::move(name);
      slot->delivered = true;
      slot->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {};  // no thread to spare: a hop without a name is acceptable
  }
  // Waited for in short steps inside a cancellable run, so a cancel ends the
  // wait at once; the lookup itself cannot be stopped and delivers nowhere.
  const auto end = std::chrono::steady_clock::now() + bound;
  std::unique_lock lock(slot->mu);
  while (!slot->delivered) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end || cancelRequested()) return {};
    auto step = end - now;
    if (currentCancel()) step = std::min<std::chrono::steady_clock::duration>(step, kCancelCheck);
    slot->cv.wait_for(lock, step, [&] { return slot->delivered; });
  }
  return slot->name;
}

std::string rdns(const std::string& ip, const ReverseLookup& lookup) {
  return rdnsWithin(ip, std::chrono::seconds(2), lookup);
}

}  // namespace diag
