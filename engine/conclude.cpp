// Conclusions and overall state: compares the control targets with the
// datacenter targets and the two sites with each other, names suspect
// segments and changed return paths, and turns all of it into plain-language
// conclusions with a level and a confidence.
#include "engine/conclude.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "report/codes.h"
#include "text/format.h"
#include "text/i18n.h"
#include "text/strings.h"

namespace diag {
namespace {

constexpr double kLossPct = 1.0;  // a loss below this counts as no loss

bool lost(const Ping& p) { return p.LossPct >= kLossPct; }

// A conclusion whose four explanatory texts take no arguments beyond the
// ones already formatted into `measured` and the title.
Conclusion make(const char* level, const char* confidence, std::string title,
                std::string measured, std::string means, std::string action,
                const std::string& prefix) {
  Conclusion c;
  c.Level = level;
  c.Title = std::move(title);
  c.Measured = std::move(measured);
  c.Means = std::move(means);
  c.Action = std::move(action);
  c.Confidence = confidence;
  c.ConfidenceReason = T(prefix + ".conf");
  return c;
}

void controlGroup(Report& r) {
  std::vector<std::string> lossy;
  int measured = 0;
  for (const Result& res : r.Control) {
    if (!res.ping.Measured()) continue;
    ++measured;
    if (lost(res.ping)) lossy.push_back(Sprintf("%s (%.1f%%)", res.target.IP, res.ping.LossPct));
  }
  if (measured == 0) return;
  if (static_cast<int>(lossy.size()) == measured) {
    r.Conclusions.push_back(make(kCritical, kHigh, T("c.ctrl.bad.title"),
                                 T("c.ctrl.bad.measured", Join(lossy, ", ")),
                                 T("c.ctrl.bad.means"), T("c.ctrl.bad.action"), "c.ctrl.bad"));
  } else {
    r.Conclusions.push_back(make(kOk, kHigh, T("c.ctrl.ok.title"), T("c.ctrl.ok.measured"),
                                 T("c.ctrl.ok.means"), T("c.ctrl.ok.action"), "c.ctrl.ok"));
  }
}

void sites(Report& r) {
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
        cleanSites.empty() ? std::string() : T("c.site.one.extra", AsciiUpper(Join(cleanSites, ", ")));
    r.Conclusions.push_back(make(kWarning, kHigh, T("c.site.one.title", name),
                                 T("c.site.one.measured", name, Join(s.lossyIPs, ", "), s.worst, extra),
                                 T("c.site.one.means"), T("c.site.one.action"), "c.site.one"));
  } else if (lostSites.size() > 1) {
    r.Conclusions.push_back(make(kWarning, kMedium, T("c.site.both.title"),
                                 T("c.site.both.measured", AsciiUpper(Join(lostSites, ", "))),
                                 T("c.site.both.means"), T("c.site.both.action"), "c.site.both"));
  } else {
    r.Conclusions.push_back(make(kOk, kMedium, T("c.site.ok.title"),
                                 T("c.site.ok.measured", kLossPct), T("c.site.ok.means"),
                                 T("c.site.ok.action"), "c.site.ok"));
  }
}

void suspectSegments(Report& r) {
  for (const Path& p : r.Paths) {
    if (!p.Error.empty() || !p.Culprit) continue;
    const Culprit& c = *p.Culprit;
    std::vector<std::string> limited;
    for (const Finding& f : p.Findings) {
      if (f.Type == kIcmpRateLimit) limited.push_back(Sprintf("%d", f.Hop));
    }
    const std::string note = limited.empty() ? std::string() : T("c.path.ratelim", Join(limited, ", "));
    r.Conclusions.push_back(make(kCritical, kMedium, T("c.path.title", p.Target, c.Hop),
                                 T("c.path.measured", c.LossPct, c.Hop, c.IP, note),
                                 T("c.path.means", c.Previous.empty() ? std::string("?") : c.Previous),
                                 T("c.path.action", c.Segment), "c.path"));
  }
}

void returnPaths(Report& r) {
  for (const Result& res : r.Targets) {
    if (!res.ping.TTLUnstable) continue;
    r.Conclusions.push_back(make(kWarning, kHigh, T("c.ttl.title", res.target.IP),
                                 T("c.ttl.measured", res.ping.TTLs.vec()), T("c.ttl.means"),
                                 T("c.ttl.action"), "c.ttl"));
  }
}

// Whether `text` is the key's text in any language: a report keeps its error
// texts in the language of the moment they were made.
bool isText(const std::string& text, const char* key) {
  for (const std::string& code : LangCodes()) {
    if (text == lookupIn(Tables(), code, key)) return true;
  }
  return false;
}

// The what-to-do text for a probe that could not measure, by its cause.
std::string causeAction(const std::string& cause, const char* program, const std::string& prefix) {
  const std::string p = std::string("err.") + program;
  if (isText(cause, (p + ".missing").c_str())) return T(prefix + ".action.missing");
  if (isText(cause, (p + ".denied").c_str())) return T(prefix + ".action.denied");
  return T(prefix + ".action.other");
}

// A run in which no target was measured says why instead of judging loss:
// no route anywhere means no network at all; any other cause means ping
// itself could not work. Returns whether it concluded.
bool unmeasured(Report& r) {
  std::vector<const Ping*> pings;
  for (const Result& res : r.Control) pings.push_back(&res.ping);
  for (const Result& res : r.Targets) pings.push_back(&res.ping);
  if (pings.empty()) return false;
  bool noRoute = true;
  std::string cause;
  for (const Ping* p : pings) {
    if (p->Measured()) return false;
    if (isText(p->Error, "err.noroute")) continue;
    noRoute = false;
    if (cause.empty()) cause = p->Error;
  }
  // Unmeasured without any stated reason: nothing to say beyond the rules below.
  if (!noRoute && cause.empty()) return false;
  const int64_t n = static_cast<int64_t>(pings.size());
  if (noRoute) {
    r.Conclusions.push_back(make(kCritical, kHigh, T("c.nonet.title"), T("c.nonet.measured", n),
                                 T("c.nonet.means"), T("c.nonet.action"), "c.nonet"));
  } else {
    r.Conclusions.push_back(make(kWarning, kHigh, T("c.noping.title"),
                                 T("c.noping.measured", n, cause),
                                 T("c.noping.means"),
                                 causeAction(cause, "ping", "c.noping"), "c.noping"));
  }
  return true;
}

// No path traced, for a reason other than a missing route: traceroute itself
// could not work. Informative only, the pings still carry the verdict.
void pathsNotTraced(Report& r) {
  if (r.Paths.empty()) return;
  for (const Path& p : r.Paths) {
    if (p.Error.empty()) return;
  }
  const std::string& cause = r.Paths[0].Error;
  if (isText(cause, "err.noroute") || isText(cause, "err.nohops")) return;
  r.Conclusions.push_back(make(kInfo, kHigh, T("c.notrace.title"), T("c.notrace.measured", cause),
                               T("c.notrace.means"), causeAction(cause, "trace", "c.notrace"),
                               "c.notrace"));
}

}  // namespace

void Conclude(Report& report) {
  if (!unmeasured(report)) {
    controlGroup(report);
    sites(report);
    suspectSegments(report);
    returnPaths(report);
    pathsNotTraced(report);
  }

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
