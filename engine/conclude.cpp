// Conclusions and overall state: compares the control targets with the
// datacenter targets and the two sites with each other, names suspect
// segments and changed return paths, and turns all of it into plain-language
// conclusions with a level and a confidence. When the echo results behind
// the targets' figures are known, the groups are weighed on their pooled
// counts (engine/groups.h) and the texts say what the counts allow; a record
// built by hand, with figures only, is judged on the figures.
#include "engine/conclude.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/evidence.h"
#include "engine/groups.h"
#include "engine/outage.h"
#include "report/codes.h"
#include "report/trace_end.h"
#include "text/format.h"
#include "text/i18n.h"
#include "text/strings.h"

namespace diag {
namespace {

bool lost(const Ping& p) { return p.LossPct >= kLossPct; }

// A conclusion whose four explanatory texts take no arguments beyond the
// ones already formatted into `measured` and the title.
Conclusion make(const TextsIn& t, const char* level, const char* confidence, std::string title,
                std::string measured, std::string means, std::string action,
                const std::string& prefix) {
  Conclusion c;
  c.Level = level;
  c.Title = std::move(title);
  c.Measured = std::move(measured);
  c.Means = std::move(means);
  c.Action = std::move(action);
  c.Confidence = confidence;
  c.ConfidenceReason = t(prefix + ".conf");
  return c;
}

void controlGroup(Report& r, const TextsIn& t) {
  std::vector<std::string> lossy;
  int measured = 0;
  for (const Result& res : r.Control) {
    if (!res.ping.Measured()) continue;
    ++measured;
    if (lost(res.ping)) lossy.push_back(Sprintf("%s (%.1f%%)", res.target.IP, res.ping.LossPct));
  }
  if (measured == 0) return;
  if (static_cast<int>(lossy.size()) == measured) {
    r.Conclusions.push_back(make(t, kCritical, kHigh, t("c.ctrl.bad.title"),
                                 t("c.ctrl.bad.measured", Join(lossy, ", ")),
                                 t("c.ctrl.bad.means"), t("c.ctrl.bad.action"), "c.ctrl.bad"));
  } else {
    r.Conclusions.push_back(make(t, kOk, kHigh, t("c.ctrl.ok.title"), t("c.ctrl.ok.measured"),
                                 t("c.ctrl.ok.means"), t("c.ctrl.ok.action"), "c.ctrl.ok"));
  }
}

void sites(Report& r, const TextsIn& t) {
  struct Site {
    double worst = 0;
    std::vector<std::string> lossyIPs;
  };
  std::map<std::string, Site> bySite;  // ordered by name: the byte order the lists need
  for (const Result& res : r.Targets) {
    if (!res.ping.Measured()) continue;
    Site& s = bySite[res.target.Site];
    s.worst = std::max(s.worst, res.ping.LossPct);
    if (lost(res.ping)) s.lossyIPs.push_back(res.target.IP);
  }
  if (bySite.empty()) return;

  std::vector<std::string> lostSites, cleanSites;
  for (const auto& [name, s] : bySite) (s.worst >= kLossPct ? lostSites : cleanSites).push_back(name);

  if (lostSites.size() == 1) {
    const Site& s = bySite[lostSites[0]];
    const std::string name = AsciiUpper(lostSites[0]);
    const std::string extra =
        cleanSites.empty() ? std::string() : t("c.site.one.extra", AsciiUpper(Join(cleanSites, ", ")));
    r.Conclusions.push_back(make(t, kWarning, kHigh, t("c.site.one.title", name),
                                 t("c.site.one.measured", name, Join(s.lossyIPs, ", "), s.worst, extra),
                                 t("c.site.one.means"), t("c.site.one.action"), "c.site.one"));
  } else if (lostSites.size() > 1) {
    r.Conclusions.push_back(make(t, kWarning, kMedium, t("c.site.both.title"),
                                 t("c.site.both.measured", AsciiUpper(Join(lostSites, ", "))),
                                 t("c.site.both.means"), t("c.site.both.action"), "c.site.both"));
  } else {
    r.Conclusions.push_back(make(t, kOk, kMedium, t("c.site.ok.title"),
                                 t("c.site.ok.measured", kLossPct), t("c.site.ok.means"),
                                 t("c.site.ok.action"), "c.site.ok"));
  }
}

// The weighed rules: the counts and the bound in the texts, the confidence
// from what the counts allow.

int boundPct(LossOutcome clean) {
  return static_cast<int>(std::lround((clean == LossOutcome::CleanHigh ? kCleanHighBound
                                                                       : kCleanMediumBound) *
                                      100));
}
const char* confidenceOf(LossOutcome clean) {
  return clean == LossOutcome::CleanHigh ? kHigh : kMedium;
}
double lowerPct(LossCount c) { return LossLowerBound(c) * 100; }

Conclusion withReason(Conclusion c, std::string reason) {
  c.ConfidenceReason = std::move(reason);
  return c;
}
// `droppedOut`: the line had outages, named on their own; a line that
// dropped out is not called healthy, whatever it did in between.
void controlWeighed(Report& r, const ControlVerdict& v, bool droppedOut, const TextsIn& t) {
  const LossCount rest = v.Rest;
  switch (v.Kind) {
    case ControlKind::None:
      return;
    case ControlKind::Bad:
      r.Conclusions.push_back(withReason(
          make(t, kCritical, kHigh, t("c.ctrl.bad.title"),
               t("c.ctrl.bad.counted", rest.Lost, rest.Sent, lowerPct(rest)),
               t("c.ctrl.bad.means"), t("c.ctrl.bad.action"), "c.ctrl.bad"),
          t("c.ctrl.bad.counted.conf")));
      return;
    case ControlKind::Ok: {
      if (droppedOut) return;
      Conclusion c = make(t, kOk, confidenceOf(v.Clean), t("c.ctrl.ok.title"),
                          t("c.ctrl.ok.counted", rest.Lost, rest.Sent, boundPct(v.Clean)),
                          t("c.ctrl.ok.means"), t("c.ctrl.ok.action"), "c.ctrl.ok");
      if (v.Clean != LossOutcome::CleanHigh) c = withReason(std::move(c), t("c.ctrl.ok.medium.conf"));
      r.Conclusions.push_back(std::move(c));
      return;
    }
    case ControlKind::OneService: {
      const Result& odd = r.Control[static_cast<std::size_t>(v.Odd)];
      const LossCount own = CountOf(odd.ping);
      const std::string name = Sprintf("%s (%s)", odd.target.Name(t.Lang()), odd.target.IP);
      Conclusion c = make(t, kOk, confidenceOf(v.Clean), t("c.ctrl.one.title"),
                          t("c.ctrl.one.measured", name, own.Lost, own.Sent, rest.Lost, rest.Sent,
                            boundPct(v.Clean)),
                          t("c.ctrl.one.means"), t("c.ctrl.one.action"), "c.ctrl.one");
      if (v.Clean != LossOutcome::CleanHigh) c = withReason(std::move(c), t("c.ctrl.ok.medium.conf"));
      r.Conclusions.push_back(std::move(c));
      return;
    }
    case ControlKind::Undecided: {
      // The texts say what kept the counts from deciding: their number, or
      // the datacenter echoes sent through the same line.
      const LossCount dc = v.Challenger;
      std::string measured = t("c.ctrl.unsure.measured", rest.Lost, rest.Sent, std::string());
      std::string reason = t("c.ctrl.unsure.conf");
      if (v.Doubt == ControlDoubt::LikeDatacenters) {
        measured = t("c.ctrl.unsure.measured", rest.Lost, rest.Sent,
                     t("c.ctrl.unsure.also", dc.Lost, dc.Sent));
        reason = t("c.ctrl.unsure.alike.conf");
      } else if (v.Doubt == ControlDoubt::NotOnDatacenters) {
        measured = t("c.ctrl.unsure.apart.measured", rest.Lost, rest.Sent, dc.Lost, dc.Sent);
        reason = t("c.ctrl.unsure.apart.conf");
      }
      r.Conclusions.push_back(withReason(
          make(t, kInfo, kLow, t("c.ctrl.unsure.title"), std::move(measured),
               t("c.ctrl.unsure.means"), t("c.ctrl.unsure.action"), "c.ctrl.unsure"),
          std::move(reason)));
      return;
    }
  }
}

// "MIAMI: 0 of 60, the public targets: 0 of 60": every group but the named
// site, as compared with it.
std::string othersCounted(const SitesVerdict& v, const ControlVerdict& control, const TextsIn& t) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < v.Sites.size(); ++i) {
    if (static_cast<int>(i) == v.Named) continue;
    const LossCount c = v.Sites[i].Count;
    parts.push_back(t("c.count", AsciiUpper(v.Sites[i].Site), c.Lost, c.Sent));
  }
  if (control.Rest.Sent > 0) {
    parts.push_back(t("c.count", t("grp.control"), control.Rest.Lost, control.Rest.Sent));
  }
  return Join(parts, ", ");
}

void sitesWeighed(Report& r, const SitesVerdict& v, const ControlVerdict& control,
                  const TextsIn& t) {
  if (v.Kind == SitesKind::None) return;
  const SiteCount* named = v.Named >= 0 ? &v.Sites[static_cast<std::size_t>(v.Named)] : nullptr;
  switch (v.Kind) {
    case SitesKind::None:
      return;
    case SitesKind::One: {
      const std::string name = AsciiUpper(named->Site);
      Conclusion c = make(t, kWarning, v.High ? kHigh : kMedium, t("c.site.one.title", name),
                          t("c.site.one.counted", name, named->Count.Lost, named->Count.Sent,
                            lowerPct(named->Count), othersCounted(v, control, t)),
                          t("c.site.one.counted.means"), t("c.site.one.action"), "c.site.one");
      if (!v.High) c = withReason(std::move(c), t("c.site.one.medium.conf"));
      r.Conclusions.push_back(std::move(c));
      return;
    }
    case SitesKind::Unclear: {
      const std::string name = AsciiUpper(named->Site);
      r.Conclusions.push_back(make(t, kWarning, kMedium, t("c.site.unclear.title", name),
                                   t("c.site.unclear.measured", name, named->Count.Lost,
                                     named->Count.Sent, lowerPct(named->Count),
                                     othersCounted(v, control, t), name),
                                   t("c.site.unclear.means"), t("c.site.unclear.action"),
                                   "c.site.unclear"));
      return;
    }
    case SitesKind::Both: {
      std::vector<std::string> names;
      for (const SiteCount& s : v.Sites) names.push_back(s.Site);
      r.Conclusions.push_back(make(t, kWarning, kMedium, t("c.site.both.title"),
                                   t("c.site.both.measured", AsciiUpper(Join(names, ", "))),
                                   t("c.site.both.means"), t("c.site.both.action"), "c.site.both"));
      return;
    }
    case SitesKind::Ok: {
      LossCount all;
      for (const SiteCount& s : v.Sites) all += s.Count;
      r.Conclusions.push_back(make(t, kOk, confidenceOf(v.Clean), t("c.site.ok.title"),
                                   t("c.site.ok.counted", all.Lost, all.Sent, boundPct(v.Clean)),
                                   t("c.site.ok.means"), t("c.site.ok.action"), "c.site.ok"));
      return;
    }
    case SitesKind::Undecided: {
      std::vector<std::string> parts;
      for (const SiteCount& s : v.Sites) {
        parts.push_back(t("c.count", AsciiUpper(s.Site), s.Count.Lost, s.Count.Sent));
      }
      r.Conclusions.push_back(make(t, kInfo, kLow, t("c.site.unsure.title"),
                                   t("c.site.unsure.measured", Join(parts, ", ")),
                                   t("c.site.unsure.means"), t("c.site.unsure.action"),
                                   "c.site.unsure"));
      return;
    }
  }
}

void suspectSegments(Report& r, const TextsIn& t) {
  for (const Path& p : r.Paths) {
    if (!p.Error.empty() || !p.Culprit) continue;
    const Culprit& c = *p.Culprit;
    std::vector<std::string> limited;
    for (const Finding& f : p.Findings) {
      if (f.Type == kIcmpRateLimit) limited.push_back(Sprintf("%d", f.Hop));
    }
    const std::string note = limited.empty() ? std::string() : t("c.path.ratelim", Join(limited, ", "));
    // A trace that stopped short: the loss goes on as far as the answers do.
    const std::string end = TraceEndSentence(p, t.Lang());
    std::string measured = end.empty() ? t("c.path.measured", c.LossPct, c.Hop, c.IP, note)
                                       : t("c.path.measured.end", c.LossPct, c.Hop, c.IP, end, note);
    r.Conclusions.push_back(make(t, kCritical, kMedium, t("c.path.title", p.Target, c.Hop),
                                 std::move(measured),
                                 t("c.path.means", c.Previous.empty() ? std::string("?") : c.Previous),
                                 t("c.path.action", c.Segment), "c.path"));
  }
}

// Whether every measured control target lost every echo request: nothing
// answers this machine at all, which the control-group conclusion says.
bool nothingAnswersHere(const Report& r) {
  bool measured = false;
  for (const Result& res : r.Control) {
    if (!res.ping.Measured()) continue;
    if (res.ping.Received > 0) return false;
    measured = true;
  }
  return measured;
}

// Paths whose trace did not reach the target, where that says something: a
// routing loop, or answers that end while the target itself answers nothing
// (a black hole). A trace that merely stops short of a target that answers
// its pings is common, since many networks ignore traces; the path section
// says so, and no conclusion is drawn from it.
void pathEnds(Report& r, const TextsIn& t) {
  const bool localDown = nothingAnswersHere(r);
  for (const Path& p : r.Paths) {
    if (!p.Error.empty() || p.Hops.empty()) continue;
    const TraceEnd end = EndOfTrace(p);
    if (end.ReachedTarget) continue;
    if (end.Loop()) {
      const std::string loop = Join(end.LoopIPs, ", ");
      r.Conclusions.push_back(make(t, kCritical, kMedium, t("c.loop.title", p.Target, end.LoopFrom),
                                   t("c.loop.measured", end.LoopFrom, loop, p.Target),
                                   t("c.loop.means"), t("c.loop.action", loop), "c.loop"));
      continue;
    }
    if (p.Culprit || end.LastAnswering == 0 || localDown) continue;
    const auto target = std::find_if(r.Targets.begin(), r.Targets.end(),
                                     [&](const Result& res) { return res.target.IP == p.Target; });
    if (target == r.Targets.end() || !target->ping.Measured() || target->ping.Received > 0) continue;
    r.Conclusions.push_back(make(t, kCritical, kMedium,
                                 t("c.deadend.title", p.Target, end.LastAnswering),
                                 t("c.deadend.measured", p.Target, end.LastAnswering, end.LastAnsweringIP),
                                 t("c.deadend.means", end.LastAnsweringIP),
                                 t("c.deadend.action", end.LastAnsweringIP), "c.deadend"));
  }
}

void returnPaths(Report& r, const TextsIn& t) {
  for (const Result& res : r.Targets) {
    if (!res.ping.TTLUnstable) continue;
    r.Conclusions.push_back(make(t, kWarning, kHigh, t("c.ttl.title", res.target.IP),
                                 t("c.ttl.measured", res.ping.TTLs.vec()), t("c.ttl.means"),
                                 t("c.ttl.action"), "c.ttl"));
  }
}

// The what-to-do text for a probe that could not measure, by its cause.
std::string causeAction(Cause cause, const std::string& prefix, const TextsIn& t) {
  if (cause == Cause::Missing) return t(prefix + ".action.missing");
  if (cause == Cause::Denied) return t(prefix + ".action.denied");
  return t(prefix + ".action.other");
}

// A run in which no target was measured says why instead of judging loss:
// no route anywhere means no network at all; any other cause means ping
// itself could not work. Returns whether it concluded.
bool unmeasured(Report& r, const TextsIn& t) {
  std::vector<const Ping*> pings;
  for (const Result& res : r.Control) pings.push_back(&res.ping);
  for (const Result& res : r.Targets) pings.push_back(&res.ping);
  if (pings.empty()) return false;
  bool noRoute = true;
  const Ping* cause = nullptr;
  for (const Ping* p : pings) {
    if (p->Measured()) return false;
    if (p->Cause == Cause::NoRoute) continue;
    noRoute = false;
    if (cause == nullptr && !p->Error.empty()) cause = p;
  }
  // Unmeasured without any stated reason: nothing to say beyond the rules below.
  if (!noRoute && cause == nullptr) return false;
  const int64_t n = static_cast<int64_t>(pings.size());
  if (noRoute) {
    r.Conclusions.push_back(make(t, kCritical, kHigh, t("c.nonet.title"), t("c.nonet.measured", n),
                                 t("c.nonet.means"), t("c.nonet.action"), "c.nonet"));
  } else {
    r.Conclusions.push_back(make(t, kWarning, kHigh, t("c.noping.title"),
                                 t("c.noping.measured", n, cause->Error),
                                 t("c.noping.means"),
                                 causeAction(cause->Cause, "c.noping", t), "c.noping"));
  }
  return true;
}

// No path traced, for a reason other than a missing route: traceroute itself
// could not work. Informative only, the pings still carry the verdict.
void pathsNotTraced(Report& r, const TextsIn& t) {
  if (r.Paths.empty()) return;
  for (const Path& p : r.Paths) {
    if (p.Error.empty()) return;
  }
  const Path& first = r.Paths[0];
  if (first.Cause == Cause::NoRoute || first.Cause == Cause::NoHops) return;
  r.Conclusions.push_back(make(t, kInfo, kHigh, t("c.notrace.title"), t("c.notrace.measured", first.Error),
                               t("c.notrace.means"), causeAction(first.Cause, "c.notrace", t),
                               "c.notrace"));
}

// The local clock time `ms` after the run's start, from the start's own
// local time as the report states it (so that a report read elsewhere tells
// the same time), or the seconds after the start when that cannot be read.
std::string clockAt(const Report& r, int64_t ms, const TextsIn& t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  const int64_t secs = ms / 1000;
  if (std::sscanf(r.StartLocal.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 ||
      h > 23 || mi > 59 || s > 60) {
    return t("c.outage.after", secs);
  }
  const int64_t day = (static_cast<int64_t>(h) * 3600 + mi * 60 + s + secs) % 86400;
  return Sprintf("%02d:%02d:%02d", day / 3600, day / 60 % 60, day % 60);
}

// Whom an outage left without replies: the groups that had echoes in flight.
std::string outageGroups(const Outage& o, const TextsIn& t) {
  const bool control = !o.Groups.empty() && o.Groups.front() == kSiteControl;
  const std::size_t sites = o.Groups.size() - (control ? 1 : 0);
  if (control && sites >= 2) return t("c.outage.grp.all");
  if (control) return t("c.outage.grp.control", AsciiUpper(o.Groups.back()));
  return t("c.outage.grp.sites");
}

// The moments this machine's line carried nothing: one conclusion for all
// of them, naming each one's local time and length.
void outages(Report& r, const std::vector<Outage>& found, const TextsIn& t) {
  if (found.empty()) return;
  std::vector<std::string> each;
  bool allGroups = false, stillOut = false;
  for (const Outage& o : found) {
    const int64_t seconds = std::max<int64_t>(1, (o.EndMs - o.StartMs + 500) / 1000);
    each.push_back(t(o.Open ? "c.outage.each.open" : "c.outage.each", clockAt(r, o.StartMs, t), seconds,
                     outageGroups(o, t)));
    allGroups = allGroups || o.Groups.size() >= 3;
    stillOut = stillOut || o.Open;
  }
  Conclusion c;
  // A line that had not come back when the test ended is down, not flaky.
  c.Level = stillOut ? kCritical : kWarning;
  c.Title = t("c.outage.title");
  c.Measured = t("c.outage.measured", Join(each, "; "));
  c.Means = t("c.outage.means");
  c.Action = t("c.outage.action");
  c.Confidence = allGroups ? kHigh : kMedium;
  c.ConfidenceReason = t(allGroups ? "c.outage.conf.high" : "c.outage.conf.medium");
  r.Conclusions.push_back(std::move(c));
}

}  // namespace

void Conclude(Report& report) {
  // In the run's language, which a report read back for support has been
  // given anew.
  const TextsIn t(report.Language);
  // A moment in which the line itself carried nothing is named on its own;
  // every other rule weighs only the echoes sent outside it.
  const std::vector<Outage> found = FindOutages(report);
  Report judged = WithoutOutages(report, found);
  outages(judged, found, t);
  if (!unmeasured(judged, t)) {
    if (CountsKnown(judged)) {
      const GroupVerdicts g = JudgeGroups(judged);
      controlWeighed(judged, g.Control, !found.empty(), t);
      sitesWeighed(judged, g.Sites, g.Control, t);
    } else {
      controlGroup(judged, t);
      sites(judged, t);
    }
    suspectSegments(judged, t);
    pathEnds(judged, t);
    returnPaths(judged, t);
    pathsNotTraced(judged, t);
  }
  report.Conclusions = std::move(judged.Conclusions);

  std::string state = kOk;
  for (const Conclusion& c : report.Conclusions) {
    if (c.Level == kCritical) {
      state = kCritical;
    } else if (c.Level == kWarning && state == kOk) {
      state = kDegraded;
    }
  }
  report.OverallState = state;
}

}  // namespace diag
