// Outages of this machine's line, told from the times of the target echoes.
#include "engine/outage.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>

#include "probe/stats.h"
#include "report/codes.h"

namespace diag {
namespace {

// One target echo: when it was sent, to which group, whether it came back.
struct Echo {
  int64_t sentMs;
  const std::string* group;
  bool ok;
};

// Every dark stretch of the report, the last one open when no reply came
// after it.
struct Spans {
  std::vector<Outage> closed;
  std::optional<Outage> open;
};

// The gap that parts two moments of the rounds: the probes of a round start
// together and send every 0.25 s, so the echoes of one moment go out within
// a few milliseconds of one another.
constexpr int64_t kMomentMs = 100;
// Whole moments lost alone among moments that came back this often tell a
// series that drops every second request, not a line that went dark.
constexpr int kLostAloneAgain = 3;

// Whether the echoes [begin, end) went dark together: two groups or more
// lost echoes (two each at least) and at most one came back, of at least
// eight lost: a whole moment of the nine series gone. One group's series
// that runs on alone after the others ended is not the line.
bool darkEchoes(const std::vector<Echo>& echoes, std::size_t begin, std::size_t end) {
  std::map<std::string, int64_t> lostBy;  // lost echoes by group
  int64_t replies = 0, lost = 0;
  for (std::size_t k = begin; k < end; ++k) {
    if (echoes[k].ok) {
      ++replies;
    } else {
      ++lost;
      ++lostBy[*echoes[k].group];
    }
  }
  const auto groupsDark = std::count_if(lostBy.begin(), lostBy.end(),
                                        [](const auto& g) { return g.second >= 2; });
  return groupsDark >= 2 && replies <= 1 && lost >= kDarkLost;
}

Spans darkSpans(const Report& report) {
  std::vector<Echo> echoes;
  const std::string control = kSiteControl;
  for (const Result& r : report.Control) {
    for (const Sample& s : r.ping.Samples) {
      if (s.SentMs >= 0) echoes.push_back({s.SentMs, &control, s.OK});
    }
  }
  for (const Result& r : report.Targets) {
    for (const Sample& s : r.ping.Samples) {
      if (s.SentMs >= 0) echoes.push_back({s.SentMs, &r.target.Site, s.OK});
    }
  }
  std::sort(echoes.begin(), echoes.end(), [](const Echo& a, const Echo& b) { return a.sentMs < b.sentMs; });

  // The dark half seconds: every half second that starts at an echo and
  // whose echoes went dark together (darkEchoes). A few lost echoes at the
  // end of a round can be chance; eight cannot. Overlapping ones, or ones
  // with no echo sent between them, make one stretch [from, to).
  std::vector<std::pair<int64_t, int64_t>> stretches;
  std::size_t end = 0;
  for (std::size_t begin = 0; begin < echoes.size(); ++begin) {
    const int64_t from = echoes[begin].sentMs;
    end = std::max(end, begin);
    while (end < echoes.size() && echoes[end].sentMs < from + kSliceMs) ++end;
    if (!darkEchoes(echoes, begin, end)) continue;
    // Two moments of the series at least (they send every 0.25 s): one moment
    // lost among moments that came back, as by a router that drops every
    // second request, tells no outage.
    int64_t firstLost = INT64_MAX, lastLost = -1;
    for (std::size_t k = begin; k < end; ++k) {
      if (echoes[k].ok) continue;
      firstLost = std::min(firstLost, echoes[k].sentMs);
      lastLost = std::max(lastLost, echoes[k].sentMs);
    }
    if (lastLost - firstLost < kSliceMs / 2 - 50) continue;
    stretches.push_back({from, echoes[end - 1].sentMs + 1});
  }

  // A moment at the edge of the rounds, the first one or one after which
  // nothing was sent for a half second (a round waiting for its last reply,
  // the run's end), has no second moment beside it that could show the line
  // dark again: the whole moment lost there, every group at once, is the
  // line's all the same. Loss of that size at one moment is no chance: nine
  // series at 30 % lose eight of nine together once in two thousand. But
  // where whole moments are lost alone among moments that came back, the
  // line is not going dark: something drops every second request, and a
  // moment at the edge tells nothing either.
  std::vector<std::pair<std::size_t, std::size_t>> moments;  // [first, end) of each
  for (std::size_t k = 0; k < echoes.size(); ++k) {
    if (k == 0 || echoes[k].sentMs - echoes[k - 1].sentMs >= kMomentMs) moments.push_back({k, k});
    moments.back().second = k + 1;
  }
  const auto within = [&](int64_t ms) {
    return std::any_of(stretches.begin(), stretches.end(),
                       [&](const auto& st) { return ms >= st.first && ms < st.second; });
  };
  std::vector<std::pair<int64_t, int64_t>> edges;
  int lostAlone = 0;
  for (std::size_t m = 0; m < moments.size(); ++m) {
    const auto [lo, hi] = moments[m];
    if (!darkEchoes(echoes, lo, hi) || within(echoes[lo].sentMs)) continue;
    // No other moment within a half second before it, or after it.
    const bool first = m == 0 || echoes[hi - 1].sentMs - echoes[lo - 1].sentMs >= kSliceMs;
    const bool last = hi == echoes.size() || echoes[hi].sentMs - echoes[lo].sentMs >= kSliceMs;
    if (first || last) {
      edges.push_back({echoes[lo].sentMs, echoes[hi - 1].sentMs + 1});
    } else {
      ++lostAlone;
    }
  }
  // Once may be a line dark for a quarter second; again and again it is not.
  if (lostAlone < kLostAloneAgain) stretches.insert(stretches.end(), edges.begin(), edges.end());
  std::sort(stretches.begin(), stretches.end());
  std::vector<std::pair<int64_t, int64_t>> merged;
  for (const auto& st : stretches) {
    const bool joins = !merged.empty() && std::none_of(echoes.begin(), echoes.end(), [&](const Echo& e) {
      return e.sentMs >= merged.back().second && e.sentMs < st.first;
    });
    if (joins) {
      merged.back().second = std::max(merged.back().second, st.second);
    } else {
      merged.push_back(st);
    }
  }
  stretches = std::move(merged);

  Spans spans;
  for (const auto& [from, to] : stretches) {
    Outage o;
    std::set<std::string> groups;
    // What the line took lies between the last reply before the dark half
    // seconds and the first one after them: the moments around them went
    // dark in part.
    int64_t firstLost = INT64_MAX, lastLost = -1;
    for (const Echo& e : echoes) {
      if (e.ok || e.sentMs < from || e.sentMs >= to) continue;
      firstLost = std::min(firstLost, e.sentMs);
      lastLost = std::max(lastLost, e.sentMs);
    }
    for (const Echo& e : echoes) {
      if (e.ok && e.sentMs < firstLost) o.FromMs = e.sentMs;
      if (e.ok && e.sentMs > lastLost && o.ToMs == INT64_MAX) o.ToMs = e.sentMs;
    }
    o.StartMs = firstLost;
    for (const Echo& e : echoes) {
      if (!o.Covers(e.sentMs)) continue;
      if (!e.ok) ++o.Lost;
      if (e.sentMs >= from && e.sentMs < to) groups.insert(*e.group);
    }
    o.Groups.assign(groups.begin(), groups.end());
    // "control" first, then the sites by name.
    std::stable_partition(o.Groups.begin(), o.Groups.end(),
                          [](const std::string& g) { return g == kSiteControl; });
    if (o.ToMs == INT64_MAX) {
      // No reply after it: the line did not come back while it was measured.
      // With replies before it, it is an outage all the same, one that had
      // not ended; without, the line never worked.
      o.Open = true;
      o.EndMs = echoes.back().sentMs + kSliceMs;
      spans.open = o;
      if (o.FromMs >= 0) spans.closed.push_back(std::move(o));
    } else {
      o.EndMs = o.ToMs;
      spans.closed.push_back(std::move(o));
    }
  }
  return spans;
}

}  // namespace

std::vector<Outage> FindOutages(const Report& report) { return darkSpans(report).closed; }

std::optional<Outage> DarkAtTheEnd(const Report& report) { return darkSpans(report).open; }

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
