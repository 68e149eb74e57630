// Evidence about loss. A loss figure from 5 or 10 echo requests is coarse:
// one lost reply moves it by 10 or 20 points. The judgements therefore weigh
// counts rather than single figures, with bounds that hold at small counts
// (an approximation such as Wilson's calls 1 lost of 10 "surely at least
// 2.3 %"; exactly it is 0.5 %), and a router that several paths pass (or
// that is itself a target) is judged on everything it answered.
#include "engine/evidence.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "probe/stats.h"

namespace diag {
namespace {

constexpr double kAlpha = 0.05;  // one-sided 95 %

// P(X <= x) for X ~ Binomial(n, p). Summed on the shorter side, term by term
// from its end, so a handful of terms cover the usual counts; a first term
// too small for a double only stands for a tail that is as small.
double atMost(int64_t n, int64_t x, double p) {
  if (x < 0) return 0;
  if (x >= n) return 1;
  if (p <= 0) return 1;
  if (p >= 1) return 0;
  const double odds = p / (1 - p);
  double sum = 0;
  if (x <= n / 2) {
    double term = std::exp(static_cast<double>(n) * std::log1p(-p));  // k = 0
    for (int64_t k = 0; k <= x; ++k) {
      sum += term;
      term *= static_cast<double>(n - k) / static_cast<double>(k + 1) * odds;
    }
    return std::min(1.0, sum);
  }
  double term = std::exp(static_cast<double>(n) * std::log(p));  // k = n
  for (int64_t k = n; k > x; --k) {
    sum += term;
    term *= static_cast<double>(k) / static_cast<double>(n - k + 1) / odds;
  }
  return std::max(0.0, 1 - sum);
}

// The p in (0, 1) where `below` turns false; `below` holds for small p.
template <class Below>
double boundary(Below below) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 52; ++i) {  // to the last bit of a double's fraction
    const double mid = (lo + hi) / 2;
    (below(mid) ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

constexpr double kZ = 1.6448536269514722;  // one-sided 95 % of the normal curve

// Wilson score interval: centre and half-width for `lost` of `sent`.
struct Score {
  double centre, half;
};
Score wilson(LossCount c) {
  const double n = static_cast<double>(c.Sent);
  const double p = static_cast<double>(c.Lost) / n;
  const double z2 = kZ * kZ;
  const double denom = 1 + z2 / n;
  return {(p + z2 / (2 * n)) / denom, kZ * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denom};
}

double logChoose(int64_t n, int64_t k) {
  return std::lgamma(static_cast<double>(n) + 1) - std::lgamma(static_cast<double>(k) + 1) -
         std::lgamma(static_cast<double>(n - k) + 1);
}

}  // namespace

LossCount CountOf(const Hop& hop) {
  LossCount c;
  for (const Sample& s : hop.Samples) {
    ++c.Sent;
    if (!s.OK) ++c.Lost;
  }
  return c;
}

LossCount CountOf(const Ping& ping) {
  LossCount c;
  for (const Sample& s : ping.Samples) {
    ++c.Sent;
    if (!s.OK) ++c.Lost;
  }
  return c;
}

double LossLowerBound(LossCount c) {
  if (c.Sent <= 0 || c.Lost <= 0) return 0;
  const double n = static_cast<double>(c.Sent);
  if (c.Lost >= c.Sent) return std::pow(kAlpha, 1 / n);
  // The smallest loss under which this many lost replies or more would
  // still happen 5 % of the time.
  return boundary([&](double p) { return 1 - atMost(c.Sent, c.Lost - 1, p) < kAlpha; });
}

double LossUpperBound(LossCount c) {
  if (c.Sent <= 0 || c.Lost >= c.Sent) return 1;
  const double n = static_cast<double>(c.Sent);
  if (c.Lost <= 0) return 1 - std::pow(kAlpha, 1 / n);
  // The largest loss under which this few lost replies or fewer would still
  // happen 5 % of the time.
  return boundary([&](double p) { return atMost(c.Sent, c.Lost, p) > kAlpha; });
}

double WilsonLowerBound(LossCount c) {
  if (c.Sent <= 0) return 0;
  const Score s = wilson(c);
  return std::max(0.0, s.centre - s.half);
}

double WilsonUpperBound(LossCount c) {
  if (c.Sent <= 0) return 1;
  const Score s = wilson(c);
  return std::min(1.0, s.centre + s.half);
}

double MoreLossP(LossCount a, LossCount b) {
  const int64_t total = a.Sent + b.Sent, lost = a.Lost + b.Lost;
  if (a.Sent <= 0 || b.Sent <= 0 || lost <= 0) return 1;
  // Hypergeometric tail: of all `lost` replies, `a` holds k or more.
  const double all = logChoose(total, a.Sent);
  double p = 0;
  for (int64_t k = a.Lost; k <= std::min(lost, a.Sent); ++k) {
    if (a.Sent - k > total - lost) continue;
    p += std::exp(logChoose(lost, k) + logChoose(total - lost, a.Sent - k) - all);
  }
  return std::min(1.0, p);
}

LossOutcome OutcomeOf(LossCount c) {
  if (c.Sent > 0 && LossLowerBound(c) >= kLossFloor) return LossOutcome::Loss;
  const double high = LossUpperBound(c);
  if (high < kCleanHighBound) return LossOutcome::CleanHigh;
  if (high < kCleanMediumBound) return LossOutcome::CleanMedium;
  return LossOutcome::Undecided;
}

void JoinEchoes(Ping& series, const Ping& more) {
  if (more.Samples.empty()) return;
  if (!series.Measured()) {
    series = more;
    return;
  }
  if (series.Samples.empty()) return;  // figures without echo results: nothing to join to
  std::vector<Sample> all = series.Samples.vec();
  all.insert(all.end(), more.Samples.begin(), more.Samples.end());
  Ping joined = BuildPing(series.IP, std::move(all));
  if (joined.Received == 0) {
    // Still not one reply: the reason stays as first given.
    joined.Error = std::move(series.Error);
    joined.Cause = series.Cause;
  }
  series = std::move(joined);
}

}  // namespace diag
