// Outages of this machine's line, told from the times of the target echoes.
#include "engine/outage.h"

#include <algorithm>
#include <map>
#include <set>

#include "probe/stats.h"
#include "report/codes.h"

namespace diag {
namespace {

struct Slice {
  std::set<std::string> groups;  // groups with echoes sent in it
  int64_t sent = 0, replies = 0;
};

}  // namespace

std::vector<Outage> FindOutages(const Report& report) {
  std::map<int64_t, Slice> slices;  // by index: (sent_ms / kSliceMs)
  const auto add = [&](const Result& r, const std::string& group) {
    for (const Sample& s : r.ping.Samples) {
      if (s.SentMs < 0) continue;
      Slice& slice = slices[s.SentMs / kSliceMs];
      slice.groups.insert(group);
      ++slice.sent;
      if (s.OK) ++slice.replies;
    }
  };
  for (const Result& r : report.Control) add(r, kSiteControl);
  for (const Result& r : report.Targets) add(r, r.target.Site);
  if (slices.empty()) return {};

  std::vector<Outage> out;
  bool open = false;
  std::set<std::string> groups;
  int64_t last = slices.rbegin()->first;
  for (const auto& [index, slice] : slices) {
    // Two lost echoes of two groups can be chance; three of eighteen that all
    // went dark cannot.
    const bool dark = slice.groups.size() >= 2 && slice.replies <= 1 && slice.sent - slice.replies >= 3;
    if (dark) {
      if (!open || out.back().EndMs != index * kSliceMs) {
        // A half second without any echo sent in it ends an outage as well:
        // nothing is known of it.
        if (open) out.back().Groups.assign(groups.begin(), groups.end());
        out.push_back(Outage{index * kSliceMs, index * kSliceMs, {}, 0});
        groups.clear();
        open = true;
      }
      out.back().EndMs = (index + 1) * kSliceMs;
      out.back().Lost += slice.sent - slice.replies;
      groups.insert(slice.groups.begin(), slice.groups.end());
    } else if (open) {
      out.back().Groups.assign(groups.begin(), groups.end());
      open = false;
    }
  }
  if (open) {
    out.back().Groups.assign(groups.begin(), groups.end());
    // Dark to the end: the line did not come back while it was measured.
    if (out.back().EndMs == (last + 1) * kSliceMs) out.pop_back();
  }
  // "control" first, then the sites by name.
  for (Outage& o : out) {
    std::stable_partition(o.Groups.begin(), o.Groups.end(),
                          [](const std::string& g) { return g == kSiteControl; });
  }
  return out;
}

bool InOutage(int64_t sentMs, const std::vector<Outage>& outages) {
  if (sentMs < 0) return false;
  return std::any_of(outages.begin(), outages.end(), [&](const Outage& o) { return o.Covers(sentMs); });
}

std::vector<Sample> OutsideOutages(const List<Sample>& samples, const std::vector<Outage>& outages) {
  std::vector<Sample> kept;
  kept.reserve(samples.size());
  for (const Sample& s : samples) {
    if (!InOutage(s.SentMs, outages)) kept.push_back(s);
  }
  return kept;
}

Report WithoutOutages(const Report& report, const std::vector<Outage>& outages) {
  Report judged = report;
  if (outages.empty()) return judged;
  const auto mask = [&](List<Result>& results) {
    for (Result& r : results) {
      if (r.ping.Samples.empty()) continue;
      Ping kept = BuildPing(r.ping.IP, OutsideOutages(r.ping.Samples, outages));
      // What the outage took is not loss; what is left keeps the reason given
      // for a series without a reply, and the return path's TTLs as seen.
      if (kept.Received == 0) {
        kept.Error = r.ping.Error;
        kept.Cause = r.ping.Cause;
      }
      kept.TTLs = r.ping.TTLs;
      kept.TTLUnstable = r.ping.TTLUnstable;
      r.ping = std::move(kept);
    }
  };
  mask(judged.Control);
  mask(judged.Targets);
  return judged;
}

}  // namespace diag
