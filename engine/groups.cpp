// The verdicts on the target groups. A group is judged on its pooled counts
// with exact bounds (see evidence.h): loss, clean at a stated bound, or
// undecided. The groups are weighed against each other as well, because one
// lucky group proves little on its own: with 5 % loss on the customer's
// line, 30 public echo requests all come back one time in five, but the
// datacenter addresses, reached through the same line, lose too.
#include "engine/groups.h"

#include <algorithm>
#include <map>
#include <set>


namespace diag {
namespace {

// One-sided significance of the comparisons between groups.
constexpr double kSignificance = 0.05;
// The control group is cleared against datacenter loss only on stronger
// evidence: a false "healthy" sends the customer to the wrong place.
constexpr double kClearSignificance = 0.01;

bool cleared(LossOutcome o) { return o == LossOutcome::CleanHigh || o == LossOutcome::CleanMedium; }

// A suspect segment that starts at an address the paths to two sites both
// pass: loss near the origin, which the control group shares.
bool lossOnSharedStretch(const Report& r) {
  std::map<std::string, std::set<std::string>> sitesOf;
  for (const Path& p : r.Paths) {
    if (!p.Error.empty()) continue;
    for (const Hop& h : p.Hops) {
      if (!h.IP.empty()) sitesOf[h.IP].insert(p.Site);
    }
  }
  for (const Path& p : r.Paths) {
    if (p.Error.empty() && p.Culprit && sitesOf[p.Culprit->IP].size() >= 2) return true;
  }
  return false;
}

std::vector<SiteCount> siteCounts(const Report& r) {
  std::map<std::string, LossCount> bySite;  // ordered by name
  for (const Result& res : r.Targets) {
    if (res.ping.Measured()) bySite[res.target.Site] += CountOf(res.ping);
  }
  std::vector<SiteCount> out;
  for (const auto& [site, count] : bySite) out.push_back({site, count, OutcomeOf(count)});
  return out;
}

ControlVerdict judgeControl(const Report& r, const std::vector<SiteCount>& sites) {
  ControlVerdict v;
  std::vector<int> measured;
  for (std::size_t i = 0; i < r.Control.size(); ++i) {
    if (r.Control[static_cast<std::size_t>(i)].ping.Measured()) measured.push_back(static_cast<int>(i));
  }
  if (measured.empty()) return v;

  // A service that surely loses, and loses more than the others together,
  // is set aside: its trouble is its own.
  double oddP = 1;
  for (int i : measured) {
    const LossCount own = CountOf(r.Control[static_cast<std::size_t>(i)].ping);
    if (LossLowerBound(own) < kLossFloor) continue;
    LossCount others;
    for (int j : measured) {
      if (j != i) others += CountOf(r.Control[static_cast<std::size_t>(j)].ping);
    }
    const double p = MoreLossP(own, others);
    if (p < kSignificance && p < oddP) {
      oddP = p;
      v.Odd = i;
    }
  }
  int withLoss = 0;
  for (int i : measured) {
    if (i == v.Odd) continue;
    const LossCount c = CountOf(r.Control[static_cast<std::size_t>(i)].ping);
    v.Rest += c;
    withLoss += c.Lost > 0;
  }

  LossCount datacenter, lossySites;
  for (const SiteCount& s : sites) {
    datacenter += s.Count;
    if (s.Outcome == LossOutcome::Loss) lossySites += s.Count;
  }

  const LossOutcome rest = OutcomeOf(v.Rest);
  if (rest == LossOutcome::Loss) {
    // The line is to blame only when the loss is spread over the services
    // and the datacenter addresses, reached through the same line, do not
    // surely lose less.
    const bool spread = withLoss >= 2;
    const bool notOnDatacenters =
        datacenter.Sent > 0 && MoreLossP(v.Rest, datacenter) < kSignificance;
    if (spread && !notOnDatacenters) {
      v.Kind = ControlKind::Bad;
    } else {
      v.Kind = ControlKind::Undecided;
      if (notOnDatacenters) {
        v.Doubt = ControlDoubt::NotOnDatacenters;
        v.Challenger = datacenter;
      }
    }
    return v;
  }
  if (!cleared(rest)) {
    v.Kind = ControlKind::Undecided;
    return v;
  }

  // Clean counts clear the line only when nothing else in the run shows
  // loss the control group cannot be told apart from: a site with loss, all
  // datacenter echoes together, loss that starts on a stretch both sites'
  // paths share, or everything measured not being clean.
  // Loss that starts near the origin reaches every site: the sites that
  // happen to show it are a lucky pick, so all datacenter echoes stand
  // against the line then.
  const bool nearOrigin = lossOnSharedStretch(r);
  if (lossySites.Sent > 0 && !nearOrigin) {
    v.Challenger = lossySites;
  } else if (datacenter.Sent > 0) {
    LossCount everything = datacenter;
    everything += v.Rest;
    if (OutcomeOf(datacenter) == LossOutcome::Loss || nearOrigin ||
        LossUpperBound(everything) >= kCleanHighBound) {
      v.Challenger = datacenter;
    }
  }
  if (v.Challenger.Sent > 0 && MoreLossP(v.Challenger, v.Rest) >= kClearSignificance) {
    v.Kind = ControlKind::Undecided;
    v.Doubt = ControlDoubt::LikeDatacenters;
    return v;
  }
  v.Challenger = LossCount{};
  v.Kind = v.Odd >= 0 ? ControlKind::OneService : ControlKind::Ok;
  v.Clean = rest;
  return v;
}

SitesVerdict judgeSites(std::vector<SiteCount> sites, const ControlVerdict& control,
                        bool nearOrigin) {
  SitesVerdict v;
  v.Sites = std::move(sites);
  if (v.Sites.empty()) return v;
  std::vector<int> lossy;
  for (std::size_t i = 0; i < v.Sites.size(); ++i) {
    if (v.Sites[i].Outcome == LossOutcome::Loss) lossy.push_back(static_cast<int>(i));
  }
  if (lossy.size() >= 2) {
    v.Kind = SitesKind::Both;
    return v;
  }
  if (lossy.size() == 1) {
    v.Named = lossy[0];
    const LossCount named = v.Sites[static_cast<std::size_t>(v.Named)].Count;
    LossCount others;
    for (std::size_t i = 0; i < v.Sites.size(); ++i) {
      if (static_cast<int>(i) != v.Named) others += v.Sites[i].Count;
    }
    // "Isolated" needs the site to lose more than the other site and than
    // the public services: loss on the customer's side would show on all.
    // Nor is it isolated when a path's loss starts before the paths to the
    // sites part.
    const bool apart = !nearOrigin &&
                       (others.Sent == 0 || MoreLossP(named, others) < kSignificance) &&
                       (control.Rest.Sent == 0 || MoreLossP(named, control.Rest) < kSignificance);
    v.Kind = apart ? SitesKind::One : SitesKind::Unclear;
    v.High = apart && (control.Kind == ControlKind::Ok || control.Kind == ControlKind::OneService);
    return v;
  }
  v.Kind = SitesKind::Ok;
  v.Clean = LossOutcome::CleanHigh;
  for (const SiteCount& s : v.Sites) {
    if (!cleared(s.Outcome)) {
      v.Kind = SitesKind::Undecided;
    } else if (s.Outcome == LossOutcome::CleanMedium) {
      v.Clean = LossOutcome::CleanMedium;
    }
  }
  return v;
}

}  // namespace

bool CountsKnown(const Report& r) {
  for (const List<Result>* group : {&r.Control, &r.Targets}) {
    for (const Result& res : *group) {
      if (res.ping.Measured() && res.ping.Samples.empty()) return false;
    }
  }
  return true;
}

GroupVerdicts JudgeGroups(const Report& r) {
  GroupVerdicts g;
  std::vector<SiteCount> sites = siteCounts(r);
  g.Control = judgeControl(r, sites);
  g.Sites = judgeSites(std::move(sites), g.Control, lossOnSharedStretch(r));

  g.ControlUnsettled = g.Control.Kind == ControlKind::Undecided;
  const SitesVerdict& s = g.Sites;
  for (std::size_t i = 0; i < s.Sites.size(); ++i) {
    const bool unsettled = s.Kind == SitesKind::Undecided ? !cleared(s.Sites[i].Outcome)
                           : s.Kind == SitesKind::Unclear ? static_cast<int>(i) != s.Named
                                                          : false;
    if (unsettled) g.UnsettledSites.push_back(s.Sites[i].Site);
  }
  return g;
}

}  // namespace diag
