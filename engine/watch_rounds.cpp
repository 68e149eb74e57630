// The watch's targets and its rounds.
#include "engine/watch_rounds.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace diag {
namespace {

GroupRound& groupOf(WatchRound& r, const std::string& name) {
  for (GroupRound& g : r.Groups) {
    if (g.Group == name) return g;
  }
  r.Groups.push_back(GroupRound{name, 0, 0, {}});
  return r.Groups.back();
}

void addSamples(WatchRound& r, const std::string& group, const std::vector<const Sample*>& samples) {
  GroupRound& g = groupOf(r, group);
  for (const Sample* s : samples) {
    ++g.Sent;
    if (s->OK) {
      g.RTTs.push_back(s->RTT);
    } else {
      ++g.Lost;
    }
  }
}

}  // namespace

std::vector<WatchTarget> WatchTargets(const std::vector<Target>& control,
                                      const std::vector<Target>& datacenter, const std::string& gateway) {
  std::vector<WatchTarget> out;
  for (const auto* table : {&control, &datacenter}) {
    for (const Target& t : *table) out.push_back(WatchTarget{t.IP, t.Site});
  }
  if (!gateway.empty()) out.push_back(WatchTarget{gateway, kGroupGateway});
  return out;
}

std::chrono::milliseconds RoundInterval(std::size_t targets) {
  const auto least = std::chrono::milliseconds(
      static_cast<int64_t>(std::ceil(1000.0 * static_cast<double>(targets) / kMaxEchoesPerSecond)));
  return std::max(kRoundInterval, least);
}

WatchRound RoundOf(const std::vector<WatchTarget>& targets, const std::vector<Ping>& pings,
                   int64_t monoMs, int64_t wallMs, const std::string& gateway) {
  WatchRound r{monoMs, wallMs, gateway, false, {}};
  for (std::size_t i = 0; i < targets.size() && i < pings.size(); ++i) {
    std::vector<const Sample*> samples;
    if (pings[i].Measured()) {
      for (const Sample& s : pings[i].Samples) samples.push_back(&s);
    }
    addSamples(r, targets[i].Group, samples);
    if (!pings[i].Measured() && (pings[i].Cause == Cause::NoRoute || pings[i].Cause == Cause::TimedOut)) {
      // No path from here to an address a round or two ago had one to (or
      // no answer in all the time a ping may take): the line is down.
      GroupRound& g = groupOf(r, targets[i].Group);
      ++g.Sent;
      ++g.Lost;
    }
  }
  return r;
}

std::vector<WatchRound> RoundsFromReport(const Report& report, int64_t monoMs, int64_t wallMs,
                                         const std::string& gateway, std::chrono::milliseconds interval) {
  const int64_t step = std::max<int64_t>(1, interval.count());
  // slice -> group -> its echoes
  std::map<int64_t, std::map<std::string, std::vector<const Sample*>>> slices;
  for (const auto* list : {&report.Control, &report.Targets}) {
    for (const Result& res : *list) {
      if (!res.ping.Measured()) continue;
      for (const Sample& s : res.ping.Samples) {
        if (s.SentMs >= 0) slices[s.SentMs / step][res.target.Site].push_back(&s);
      }
    }
  }
  std::vector<WatchRound> rounds;
  for (const auto& [slice, groups] : slices) {
    WatchRound r{monoMs + slice * step, wallMs + slice * step, gateway, true, {}};
    for (const auto& [group, samples] : groups) addSamples(r, group, samples);
    rounds.push_back(std::move(r));
  }
  return rounds;
}

}  // namespace diag
