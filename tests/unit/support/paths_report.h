// Test helper: a report whose paths hold every case the paths drawing
// knows, judged by the engine's own hop classification. Six paths:
//   0  Orlando, 24 hops: a reply limit at hop 5, loss that persists from
//      hop 10 (the culprit, after hop 9), long host names
//   1  Orlando, 24 hops: clean, hop 4 with an address that gave no figures
//   2  Orlando: five hops, then hops 6-24 without address or answer: the
//      trace did not reach its target
//   3  Orlando: not traced (an error)
//   4  Miami, 24 hops: clean but for a reply limit at hop 7
//   5  Miami, 24 hops: loss from hop 1 on, so the culprit has no hop before it
#pragma once

#include <memory>
#include <string>

#include "engine/classify.h"
#include "report/report.h"
#include "text/format.h"

namespace hopwise_test {

inline diag::Hop pathsHop(int64_t index, std::string ip, std::string rdns, bool data, double loss, double avg) {
  diag::Hop h;
  h.Index = index;
  h.IP = std::move(ip);
  h.RDNS = std::move(rdns);
  h.HasData = data;
  h.RespondsICMP = data;
  h.LossPct = loss;
  h.AvgMs = avg;
  return h;
}

inline diag::Path judgedPath(std::string target, std::string label, std::string site, diag::List<diag::Hop> hops) {
  diag::Path p;
  p.Target = std::move(target);
  p.Label = std::move(label);
  p.Site = std::move(site);
  p.Hops = std::move(hops);
  const diag::HopClassification c = diag::ClassifyHops(p.Hops, "en");
  p.Findings = c.Findings;
  p.Culprit = c.Culprit;
  p.ReachedDest = c.ReachedDest;
  p.LossAtDest = c.LossAtDest;
  return p;
}

// An address of the lab's form for hop i of path p.
inline std::string pathsAddress(int p, int i) { return diag::Sprintf("198.18.%d.%d", 100 + p, i); }

inline std::shared_ptr<diag::Report> sixPathsReport(const std::string& lang = "en") {
  auto r = std::make_shared<diag::Report>();
  r->Version = "1.1";
  r->Language = lang;
  r->Machine = "DESKTOP-EXAMPLE";
  r->System = "linux/amd64";
  r->StartLocal = "2026-08-10 14:30:00";
  r->StartUTC = "2026-08-10 17:30:00 UTC";
  r->LocalZone = "-03";
  r->Method = "system ping/traceroute (linux)";
  r->OverallState = "CRITICAL";

  diag::List<diag::Hop> a;
  for (int i = 1; i <= 24; ++i) {
    const double loss = i == 5 ? 30 : i >= 10 ? 20 : 0;
    std::string name;
    if (i % 3 == 0) name = diag::Sprintf("ae-%d.r0%d.orlando-transit.backbone.example.net", i, i % 7);
    a.push_back(pathsHop(i, pathsAddress(0, i), name, true, loss, 10.0 + 4.5 * i));
  }
  diag::List<diag::Hop> b;
  for (int i = 1; i <= 24; ++i)
    b.push_back(pathsHop(i, pathsAddress(1, i), i == 2 ? "gw.home.example" : "", i != 4, 0, 8.0 + 3.1 * i));
  diag::List<diag::Hop> c;
  for (int i = 1; i <= 24; ++i)
    c.push_back(i <= 5 ? pathsHop(i, pathsAddress(2, i), "", true, 0, 9.0 + 2 * i) : pathsHop(i, "", "", false, 0, 0));
  diag::List<diag::Hop> e;
  for (int i = 1; i <= 24; ++i) e.push_back(pathsHop(i, pathsAddress(4, i), "", true, i == 7 ? 40 : 0, 20.0 + 5 * i));
  diag::List<diag::Hop> f;
  for (int i = 1; i <= 24; ++i) f.push_back(pathsHop(i, pathsAddress(5, i), "", true, 10, 30.0 + 5 * i));

  // The traces that reach their target end with its address; path 2 stops short.
  a[23].IP = "192.0.2.10";
  b[23].IP = "192.0.2.11";
  e[23].IP = "198.51.100.10";
  f[23].IP = "198.51.100.1";
  r->Paths.push_back(judgedPath("192.0.2.10", "DORVANTEX Orlando - transit edge A", "orlando", a));
  r->Paths.push_back(judgedPath("192.0.2.11", "DORVANTEX Orlando - transit edge B", "orlando", b));
  r->Paths.push_back(judgedPath("192.0.2.1", "DORVANTEX Orlando - primary router", "orlando", c));
  diag::Path failed = judgedPath("192.0.2.2", "DORVANTEX Orlando - secondary router", "orlando", {});
  failed.Error = "traceroute unavailable: timed out";
  failed.Hops = diag::List<diag::Hop>();
  r->Paths.push_back(failed);
  r->Paths.push_back(judgedPath("198.51.100.10", "DORVANTEX Miami - transit edge", "miami", e));
  r->Paths.push_back(judgedPath("198.51.100.1", "DORVANTEX Miami - router", "miami", f));
  return r;
}

}  // namespace hopwise_test
