// Ping statistics: loss, min/avg/max, jitter and reply TTLs of one series.
#include "probe/stats.h"

#include <cmath>
#include <set>

namespace diag {

double Round(double v, int places) {
  const double f = std::pow(10.0, places);
  return std::round(v * f) / f;  // std::round takes halves away from zero
}

RttStats stats(const std::vector<double>& rtts) {
  RttStats s;
  if (rtts.empty()) return s;
  double sum = 0;
  // Seeded from the first value, since a Min starting at 0 would stay below every positive time.
  s.Min = s.Max = rtts.front();
  for (double v : rtts) {
    if (v < s.Min) s.Min = v;
    if (v > s.Max) s.Max = v;
    sum += v;
  }
  const double n = static_cast<double>(rtts.size());
  s.Avg = sum / n;
  if (rtts.size() > 1) {
    double sq = 0;
    // For 10 and 14 ms the mean is 12, the squares sum to 8 and the jitter is sqrt(8 / 2) = 2 ms.
    for (double v : rtts) sq += (v - s.Avg) * (v - s.Avg);
    s.Jitter = std::sqrt(sq / n);  // population deviation, not the n-1 estimate
  }
  return s;
}

Ping BuildPing(std::string ip, std::vector<Sample> samples) {
  Ping p;
  p.IP = std::move(ip);
  p.Sent = static_cast<int64_t>(samples.size());

  std::vector<double> rtts;
  std::set<int64_t> ttls;
  for (const Sample& s : samples) {
    if (!s.OK) continue;
    ++p.Received;
    rtts.push_back(s.RTT);
    // A TTL of 0 or less stays out, so it cannot make the series count as unstable.
    if (s.TTL > 0) ttls.insert(s.TTL);
  }
  // Three sent and two received give 100 / 3, kept as 33.3. With nothing sent, 0 / 0 would be NaN,
  // which the JSON writer rejects.
  if (p.Sent > 0) {
    p.LossPct = Round(static_cast<double>(p.Sent - p.Received) * 100.0 / static_cast<double>(p.Sent), 1);
  }
  const RttStats st = stats(rtts);
  p.MinMs = Round(st.Min, 2);
  p.AvgMs = Round(st.Avg, 2);
  p.MaxMs = Round(st.Max, 2);
  p.JitterMs = Round(st.Jitter, 2);
  for (int64_t t : ttls) p.TTLs.push_back(t);  // std::set keeps them ascending
  p.TTLUnstable = ttls.size() > 1;
  // Moved last, because the loop above reads the samples.
  if (!samples.empty()) p.Samples = List<Sample>(std::move(samples));
  return p;
}

}  // namespace diag
