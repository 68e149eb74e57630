// Evidence about loss. A loss figure from 5 or 10 echo requests is coarse:
// one lost reply moves it by 10 or 20 points. The hop rule therefore weighs
// counts rather than single figures, and a router that several paths pass
// (or that is itself a target) is judged on everything it answered.
#include "engine/evidence.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "probe/stats.h"

namespace diag {
namespace {

constexpr double kZ = 1.6448536269514722;  // one-sided 95 %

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

}  // namespace

LossCount CountOf(const Hop& hop) {
  LossCount c;
  for (const Sample& s : hop.Samples) {
    ++c.Sent;
    if (!s.OK) ++c.Lost;
  }
  return c;
}

double LossLowerBound(LossCount c) {
  if (c.Sent <= 0) return 0;
  const Score s = wilson(c);
  return std::max(0.0, s.centre - s.half);
}

double LossUpperBound(LossCount c) {
  if (c.Sent <= 0) return 1;
  const Score s = wilson(c);
  return std::min(1.0, s.centre + s.half);
}

void PoolByAddress(const List<Result>& targets, List<Path>& paths) {
  std::map<std::string, std::vector<Sample>> pooled;
  for (const Path& p : paths) {
    for (const Hop& h : p.Hops) {
      if (!h.HasData || h.Samples.empty()) continue;
      std::vector<Sample>& all = pooled[h.IP];
      all.insert(all.end(), h.Samples.begin(), h.Samples.end());
    }
  }
  for (const Result& r : targets) {
    auto it = pooled.find(r.target.IP);
    if (it == pooled.end() || r.ping.Samples.empty()) continue;
    it->second.insert(it->second.end(), r.ping.Samples.begin(), r.ping.Samples.end());
  }
  for (Path& p : paths) {
    for (Hop& h : p.Hops) {
      if (!h.HasData || h.Samples.empty()) continue;
      const Ping all = BuildPing(h.IP, pooled[h.IP]);
      h.LossPct = all.LossPct;
      h.AvgMs = all.AvgMs;
      h.JitterMs = all.JitterMs;
      h.RespondsICMP = all.Received > 0;
      h.Samples = all.Samples;
    }
  }
}

}  // namespace diag
