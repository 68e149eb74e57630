// Storage for the test hooks; each one is a single atomic value.
#include "probe/test_seams.h"

#include <atomic>

namespace diag::seams {
namespace {
std::atomic<double> gLimitScale{1.0};
std::atomic<ReverseLookup> gLookup{nullptr};
std::atomic<long> gStartsLeft{-1};
}  // namespace

// Zero, negative and NaN factors all become 1.0.
void setProbeLimitScale(double factor) { gLimitScale.store(factor > 0 ? factor : 1.0); }
double probeLimitScale() { return gLimitScale.load(); }

void setReverseLookup(ReverseLookup lookup) { gLookup.store(lookup); }
ReverseLookup reverseLookup() { return gLookup.load(); }

void failThreadStartsAfter(long starts) { gStartsLeft.store(starts < 0 ? -1 : starts); }

bool allowThreadStart() {
  long left = gStartsLeft.load();
  while (left >= 0) {
    if (left == 0) return false;
    // The exchange keeps two threads from taking the same start; when it fails, `left` holds the
    // current count and is tested again. From 2, two calls pass, then the count stays at 0 and
    // refuses.
    if (gStartsLeft.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

}  // namespace diag::seams
