// Hop classification: reads the measured hops of one traced path and tells
// loss that a router only shows because it rate-limits its echo replies (the
// hops after it are clean) from loss that persists to the end of the path.
// When the echo results behind the figures are known, the decision weighs
// their counts (see weighLoss): with 5 or 10 requests per hop, single
// figures are too coarse to compare one by one.
#include "engine/classify.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/evidence.h"
#include "probe/stats.h"
#include "report/codes.h"
#include "text/i18n.h"

namespace diag {
namespace {

// Thresholds, compared against the figures as BuildPing rounded them.
constexpr double kLatencyStepMs = 30.0;
constexpr double kJitterMs = 15.0;
constexpr int64_t kLastHopLost = 3;    // lost replies the last hop needs before its loss counts
constexpr int64_t kHopLost = 2;        // ... and any other hop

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

// Half the loss up to 10 %, the loss minus five points above it: the size of
// difference that separates a router limiting its replies from loss that
// goes on.
double limitThreshold(double lossPct) { return std::max(lossPct - 5.0, lossPct * 0.5); }

// Whether each hop shows an address an earlier hop of the path already
// showed: the same router again (a loop, or one listed twice). It was
// measured where it first appeared; counting it again would weigh its
// replies twice.
std::vector<bool> repeatsOf(const List<Hop>& hops) {
  std::vector<bool> repeat(hops.size(), false);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < hops.size(); ++i) {
    if (!hops[i].IP.empty()) repeat[i] = !seen.insert(hops[i].IP).second;
  }
  return repeat;
}

// Only when every measured hop of the path knows its echo results can the
// counts be weighed; otherwise the figures are all there is.
bool countsKnown(const List<Hop>& hops) {
  for (const Hop& h : hops) {
    if (h.HasData && h.Samples.empty()) return false;
  }
  return true;
}

// What a hop's loss is. Limited: the later hops surely lose less (a reply
// limiter). LimitedByFigures: they lose less, but too few replies were lost
// to be sure. Persists: loss that goes on to the end. Noise: the odd lost
// reply, too little to count.
enum class LossKind { None, Limited, LimitedByFigures, Persists, Noise };

// Weighs the echo results of a hop whose loss is at least 1 % (`own`) against
// those of the later hops taken together (`later`). `laterStartLow` is the
// highest lower bound of loss among the stretches that start after this hop
// and run to the end: where loss may start instead, so that clean hops in
// between do not water it down. Both sides are estimates, so each comparison
// takes the bound of each side that makes the case hardest: a difference
// counts only when chance alone does not explain it.
//
// The bounds are Wilson's score bounds (evidence.h): the rule's sizes of
// difference were set with them, and the exact bounds, which need two lost
// replies of ten before a hop loses at all, would lose two paths in five at
// 5 echo requests per hop.
LossKind weighLoss(LossCount own, LossCount later, double laterStartLow) {
  const double ownLow = WilsonLowerBound(own) * 100.0;
  const double ownHigh = WilsonUpperBound(own) * 100.0;
  const double laterLow = WilsonLowerBound(later) * 100.0;
  const double laterHigh = WilsonUpperBound(later) * 100.0;

  // The later hops surely lose less than this hop surely loses, by the
  // rule's size of difference: the router limits its replies.
  if (later.Sent > 0 && laterHigh < limitThreshold(ownLow)) return LossKind::Limited;

  // Loss persists from here when this hop surely loses (the odd lost reply
  // of a clean hop must not start a stretch) and so do the hops after it
  // taken together, unless this hop surely loses less than they do (then the
  // loss starts further on). The last hop has only itself to go on: it is
  // a target, pooled with its own pings into 30 or more echo requests, and
  // two lost replies among those come up by chance at a background loss of a
  // few per thousand; it takes three. A single lost reply is no loss at any
  // hop: of 20 echo requests it still puts Wilson's lower bound above 1 %,
  // and one moment the line went dark while nothing else measured it takes
  // one from every router at once.
  const bool lossFromHere =
      ownLow >= kLossPct && own.Lost >= kHopLost &&
      (later.Sent > 0 ? laterLow >= kLossPct : own.Lost >= kLastHopLost);
  const bool lessThanLater = later.Sent > 0 && ownHigh < limitThreshold(laterStartLow);
  if (lossFromHere && !lessThanLater) return LossKind::Persists;

  // Too few lost replies to tell: a hop whose later hops lose less is still
  // read as limiting, as the figures say; otherwise its loss is not counted.
  const double ownPct = static_cast<double>(own.Lost) * 100.0 / static_cast<double>(own.Sent);
  const double laterPct =
      later.Sent > 0 ? static_cast<double>(later.Lost) * 100.0 / static_cast<double>(later.Sent) : 0;
  if (later.Sent > 0 && laterPct < limitThreshold(ownPct)) return LossKind::LimitedByFigures;
  return LossKind::Noise;
}

// The kind of loss of every hop, weighed on counts. Decided from the last hop
// back, because a later hop that surely limits its replies shows loss of its
// own that says nothing about the hops before it: it is left out of their
// comparison.
std::vector<LossKind> weighAll(const List<Hop>& hops, const std::vector<bool>& repeat) {
  std::vector<LossKind> kinds(hops.size(), LossKind::None);
  LossCount later;
  double laterStartLow = 0;
  for (std::size_t i = hops.size(); i-- > 0;) {
    const Hop& hop = hops[i];
    if (!hop.HasData || repeat[i]) continue;
    const LossCount own = CountOf(hop);
    if (hop.LossPct >= kLossPct) kinds[i] = weighLoss(own, later, laterStartLow);
    if (kinds[i] == LossKind::Limited) continue;
    later += own;
    laterStartLow = std::max(laterStartLow, WilsonLowerBound(later) * 100.0);
  }
  return kinds;
}

// Where the suspect stretch before hop `i` starts: the nearest earlier hop
// with an address, passing over those that lost a few replies too few to
// tell from chance. Such a hop may be where the loss already starts, so the
// stretch is named from the last hop that showed none; with figures only
// (`kinds` empty) it is the nearest earlier hop.
std::string stretchStart(const List<Hop>& hops, std::size_t i, const std::vector<LossKind>& kinds) {
  for (std::size_t j = i; j-- > 0;) {
    if (hops[j].IP.empty()) continue;
    if (j < kinds.size() && kinds[j] == LossKind::Noise && j > 0) continue;
    return hops[j].IP;
  }
  return previousAddress(hops, i);
}

}  // namespace

HopClassification ClassifyHops(const List<Hop>& hops, std::string_view lang) {
  const TextsIn t(lang);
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

  const std::vector<bool> repeat = repeatsOf(hops);
  const bool weigh = countsKnown(hops);
  const std::vector<LossKind> weighed = weigh ? weighAll(hops, repeat) : std::vector<LossKind>{};
  for (std::size_t i = 0; i < n; ++i) {
    const Hop& hop = hops[i];
    if (!hop.HasData) {
      out.Findings.push_back(finding(hop, kNoIcmpReply, t("find.noicmp"), 0));
      continue;
    }
    // A router met again was judged where it first appeared.
    if (repeat[i]) continue;

    std::optional<double> laterMin;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!hops[j].HasData || repeat[j]) continue;
      if (!laterMin || hops[j].LossPct < *laterMin) laterMin = hops[j].LossPct;
    }

    if (hop.LossPct >= kLossPct) {
      LossKind kind = LossKind::Persists;
      if (weigh) {
        kind = weighed[i];
      } else if (laterMin && *laterMin < limitThreshold(hop.LossPct)) {
        kind = LossKind::Limited;
      }
      if (kind == LossKind::Limited || kind == LossKind::LimitedByFigures) {
        // The note names the smallest later figure, which the reader can find in the table.
        out.Findings.push_back(finding(hop, kIcmpRateLimit,
                                       t("find.ratelim", hop.LossPct, *laterMin), hop.LossPct));
      } else if (kind == LossKind::Persists) {
        out.Findings.push_back(
            finding(hop, kRealLoss, t("find.realloss", hop.LossPct), hop.LossPct));
        if (!out.Culprit) {
          Culprit c;
          c.Hop = hop.Index;
          c.IP = hop.IP;
          c.Previous = stretchStart(hops, i, weighed);
          c.LossPct = hop.LossPct;
          c.Segment = (c.Previous.empty() ? std::string("?") : c.Previous) + " -> " + hop.IP;
          out.Culprit = std::move(c);
        }
      }
    }

    for (std::size_t j = i; j-- > 0;) {
      if (!hops[j].HasData || repeat[j]) continue;
      const double step = hop.AvgMs - hops[j].AvgMs;
      if (step >= kLatencyStepMs) {
        out.Findings.push_back(
            finding(hop, kLatencyStep, t("find.latstep", step), Round(step, 1)));
      }
      break;
    }

    if (hop.JitterMs >= kJitterMs && hop.LossPct < kLossPct) {
      out.Findings.push_back(finding(hop, kJitter, t("find.jitter"), hop.JitterMs));
    }
  }
  return out;
}

void ShowRepeatedHops(Path& path) {
  std::map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < path.Hops.size(); ++i) {
    Hop& hop = path.Hops[i];
    if (hop.IP.empty()) continue;
    const auto [it, fresh] = first.try_emplace(hop.IP, i);
    if (fresh) continue;
    const Hop& seen = path.Hops[it->second];
    if (!seen.HasData) continue;
    hop.RDNS = seen.RDNS;
    hop.RespondsICMP = seen.RespondsICMP;
    hop.LossPct = seen.LossPct;
    hop.AvgMs = seen.AvgMs;
    hop.JitterMs = seen.JitterMs;
    hop.HasData = true;
    hop.Samples = seen.Samples;
  }
}

void ClassifyPath(Path& path, std::string_view lang) {
  ShowRepeatedHops(path);
  HopClassification c = ClassifyHops(path.Hops, lang);
  path.Findings = std::move(c.Findings);
  path.Culprit = std::move(c.Culprit);
  path.LossAtDest = c.LossAtDest;
  path.ReachedDest = c.ReachedDest;
}

void ClassifyPaths(Report& report) {
  for (Path& p : report.Paths) {
    if (p.Error.empty()) ClassifyPath(p, report.Language);
  }
}

}  // namespace diag
