// Moments when this machine's own line carried nothing: found from the send
// times of the target echoes, which the run sends to every group side by side.
// Loss that hits the public services and a datacenter in the same half second
// is the line's, wherever the echoes were going; the echoes of such a moment
// say nothing about the datacenters and are left out of every comparison.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/report.h"

namespace diag {

// The half second the echoes are grouped by.
inline constexpr int64_t kSliceMs = 500;
// The fewest lost echoes that make a half second dark.
inline constexpr int64_t kDarkLost = 8;

struct Outage {
  int64_t StartMs = 0;  // when it began: its first lost echo, after the run's start
  int64_t EndMs = 0;    // when it ended: the first echo that came back after it
  std::vector<std::string> Groups;  // the groups that had echoes in flight: "control", then the sites by name
  int64_t Lost = 0;     // the echoes lost in its dark half seconds
  // The echoes it took: those sent after the last reply before it and
  // before the first reply after it (-1 and INT64_MAX when there is none).
  int64_t FromMs = -1, ToMs = INT64_MAX;
  bool Open = false;    // no reply came after it: it had not ended when the run did

  bool Covers(int64_t sentMs) const { return sentMs > FromMs && sentMs < ToMs; }
};

// The outages of the line in a report whose target echoes know their send
// times. A half second is dark when at least two groups (the public services,
// each site) had echoes sent in it and at most one of all of them came back,
// over two moments of the rounds; a single moment so lost is dark only at the
// edge of the rounds, with no other moment within a half second of it, and
// not where whole moments are lost alone again and again. Dark half seconds
// in a row make one outage, which takes every echo sent between the last
// reply before it and the first reply after it. Darkness that lasts to the
// last echo of the run is not an outage but a line that is down: the line
// never came back, and the rules on loss judge it. Reports without send
// times (written before they were kept) have none.
std::vector<Outage> FindOutages(const Report& report);

// Darkness that lasts to the last echo of the run so far, replies before it
// or not: the line has not come back yet, and only more echoes can tell how
// long it stays away.
std::optional<Outage> DarkAtTheEnd(const Report& report);

// Whether any outage covers an echo sent at `sentMs` (an unknown time, -1, is
// covered by none).
bool InOutage(int64_t sentMs, const std::vector<Outage>& outages);

// The echo results of `samples` that no outage covers.
std::vector<Sample> OutsideOutages(const List<Sample>& samples, const std::vector<Outage>& outages);

// A copy of `report` whose target series keep only the echoes no outage
// covers, with their figures made anew: what every rule about loss weighs.
// The paths are kept as they are: their hops were measured outside the
// outages already.
Report WithoutOutages(const Report& report, const std::vector<Outage>& outages);

}  // namespace diag
