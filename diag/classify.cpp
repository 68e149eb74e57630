// Hop classification: reads the measured hops of one traced path and tells
// loss that a router only shows because it rate-limits its echo replies (the
// hops after it are clean) from loss that persists to the end of the path.
#include "diag/classify.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "diag/i18n.h"
#include "diag/stats.h"

namespace diag {
namespace {

// Thresholds, compared against the figures as BuildPing rounded them.
constexpr double kLossPct = 1.0;       // loss at or above this counts as loss
constexpr double kLatencyStepMs = 30.0;
constexpr double kJitterMs = 15.0;

Finding finding(const Hop& hop, const char* type, std::string note, double value) {
  Finding f;
  f.Hop = hop.Index;
  f.IP = hop.IP;
  f.Type = type;
  f.Note = std::move(note);
  f.Value = value;
  return f;
}

// The address of the nearest earlier hop that shows one, measured or not:
// that is where the suspect segment starts.
std::string previousAddress(const List<Hop>& hops, std::size_t i) {
  for (std::size_t j = i; j-- > 0;) {
    if (!hops[j].IP.empty()) return hops[j].IP;
  }
  return "";
}

}  // namespace

HopClassification ClassifyHops(const List<Hop>& hops) {
  HopClassification out;
  const std::size_t n = hops.size();

  // The last measured hop stands for the destination, whatever its address.
  for (std::size_t i = n; i-- > 0;) {
    if (hops[i].HasData) {
      out.LossAtDest = hops[i].LossPct;
      out.ReachedDest = true;
      break;
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    const Hop& hop = hops[i];
    if (!hop.HasData) {
      out.Findings.push_back(finding(hop, "NO_ICMP_REPLY", T("find.noicmp"), 0));
      continue;
    }

    std::optional<double> laterMin;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!hops[j].HasData) continue;
      if (!laterMin || hops[j].LossPct < *laterMin) laterMin = hops[j].LossPct;
    }

    if (hop.LossPct >= kLossPct) {
      // Half the loss up to 10 %, the loss minus five points above it.
      const double threshold = std::max(hop.LossPct - 5.0, hop.LossPct * 0.5);
      if (laterMin && *laterMin < threshold) {
        out.Findings.push_back(finding(hop, "ICMP_RATELIMIT",
                                       T("find.ratelim", hop.LossPct, *laterMin), hop.LossPct));
      } else {
        out.Findings.push_back(
            finding(hop, "REAL_LOSS", T("find.realloss", hop.LossPct), hop.LossPct));
        if (!out.Culprit) {
          Culprit c;
          c.Hop = hop.Index;
          c.IP = hop.IP;
          c.Previous = previousAddress(hops, i);
          c.LossPct = hop.LossPct;
          c.Segment = (c.Previous.empty() ? std::string("?") : c.Previous) + " -> " + hop.IP;
          out.Culprit = std::move(c);
        }
      }
    }

    for (std::size_t j = i; j-- > 0;) {
      if (!hops[j].HasData) continue;
      const double step = hop.AvgMs - hops[j].AvgMs;
      if (step >= kLatencyStepMs) {
        out.Findings.push_back(
            finding(hop, "LATENCY_STEP", T("find.latstep", step), Round(step, 1)));
      }
      break;
    }

    if (hop.JitterMs >= kJitterMs && hop.LossPct < kLossPct) {
      out.Findings.push_back(finding(hop, "JITTER", T("find.jitter"), hop.JitterMs));
    }
  }
  return out;
}

}  // namespace diag
