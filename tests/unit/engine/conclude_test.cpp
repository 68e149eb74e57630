// Conclusions and overall state: the rules' conditions, their texts'
// arguments, their order and the state they add up to.
#include "engine/conclude.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/causes.h"
#include "text/i18n.h"

namespace diag {
namespace {

// A report made by hand has no language: its texts are English.
const TextsIn T("en");

Result target(std::string ip, std::string site, double loss, int64_t sent = 10) {
  Result r;
  r.target.IP = ip;
  r.target.Site = std::move(site);
  r.ping.IP = std::move(ip);
  r.ping.Sent = sent;
  r.ping.Received = sent;  // only Measured() and LossPct matter here
  r.ping.LossPct = loss;
  return r;
}

Result control(std::string ip, double loss, int64_t sent = 5) {
  return target(std::move(ip), "control", loss, sent);
}

std::vector<std::string> levels(const Report& r) {
  std::vector<std::string> out;
  for (const Conclusion& c : r.Conclusions) out.push_back(c.Level + "/" + c.Confidence);
  return out;
}

class ConcludeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLang("en"); }
  void TearDown() override { SetLang("en"); }
};

TEST_F(ConcludeTest, ControlGroup) {
  struct Case {
    const char* name;
    std::vector<double> losses;
    std::string level;  // empty: no control conclusion
  } cases[] = {
      {"one of three lost", {0, 5, 0}, "OK"},
      {"all lost", {1.0, 2.5, 100}, "CRITICAL"},
      {"0.9 is no loss", {0.9, 0.9, 0.9}, "OK"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Report r;
    const char* ips[] = {"1.1.1.1", "8.8.8.8", "9.9.9.9"};
    for (std::size_t i = 0; i < tc.losses.size(); ++i) r.Control.push_back(control(ips[i], tc.losses[i]));
    Conclude(r);
    ASSERT_EQ(r.Conclusions.size(), 1u);
    EXPECT_EQ(r.Conclusions[0].Level, tc.level);
    EXPECT_EQ(r.Conclusions[0].Confidence, "HIGH");
  }

  Report bad;
  bad.Control = {control("1.1.1.1", 1.0), control("8.8.8.8", 2.5), control("9.9.9.9", 100)};
  Conclude(bad);
  const Conclusion& c = bad.Conclusions[0];
  EXPECT_EQ(c.Title, T("c.ctrl.bad.title"));
  EXPECT_EQ(c.Measured, T("c.ctrl.bad.measured", "1.1.1.1 (1.0%), 8.8.8.8 (2.5%), 9.9.9.9 (100.0%)"));
  EXPECT_EQ(c.Means, T("c.ctrl.bad.means"));
  EXPECT_EQ(c.Action, T("c.ctrl.bad.action"));
  EXPECT_EQ(c.ConfidenceReason, T("c.ctrl.bad.conf"));
  EXPECT_EQ(bad.OverallState, "CRITICAL");
}

TEST_F(ConcludeTest, UnmeasuredControlTargetsAreSkipped) {
  Report none;
  none.Control = {control("1.1.1.1", 0, 0), control("8.8.8.8", 0, 0)};
  Conclude(none);
  EXPECT_TRUE(none.Conclusions.empty());

  // The unmeasured one does not count against "every measured one lost".
  Report one;
  one.Control = {control("1.1.1.1", 0, 0), control("8.8.8.8", 50)};
  Conclude(one);
  ASSERT_EQ(one.Conclusions.size(), 1u);
  EXPECT_EQ(one.Conclusions[0].Level, "CRITICAL");
  EXPECT_EQ(one.Conclusions[0].Measured, T("c.ctrl.bad.measured", "8.8.8.8 (50.0%)"));
}

TEST_F(ConcludeTest, OneSiteLost) {
  Report r;
  r.Targets = {target("10.1.0.1", "orlando", 0), target("10.1.0.2", "orlando", 3.2),
               target("10.1.0.3", "orlando", 1.5), target("10.2.0.1", "miami", 0)};
  Conclude(r);
  ASSERT_EQ(levels(r), (std::vector<std::string>{"WARNING/HIGH"}));
  const Conclusion& c = r.Conclusions[0];
  EXPECT_EQ(c.Title, T("c.site.one.title", "ORLANDO"));
  EXPECT_EQ(c.Measured, T("c.site.one.measured", "ORLANDO", "10.1.0.2, 10.1.0.3", 3.2,
                          T("c.site.one.extra", "MIAMI")));
  EXPECT_EQ(r.OverallState, "DEGRADED");

  // Without a measured Miami target the sentence ends right after the worst case.
  Report alone;
  alone.Targets = {target("10.1.0.2", "orlando", 3.2), target("10.2.0.1", "miami", 0, 0)};
  Conclude(alone);
  ASSERT_EQ(alone.Conclusions.size(), 1u);
  const std::string& m = alone.Conclusions[0].Measured;
  EXPECT_EQ(m, T("c.site.one.measured", "ORLANDO", "10.1.0.2", 3.2, ""));
  EXPECT_EQ(m.substr(m.size() - 6), "3.2%).");
}

TEST_F(ConcludeTest, BothSitesLostAndNoneLost) {
  Report both;
  both.Targets = {target("10.1.0.1", "orlando", 2), target("10.2.0.1", "miami", 40)};
  Conclude(both);
  ASSERT_EQ(levels(both), (std::vector<std::string>{"WARNING/MEDIUM"}));
  EXPECT_EQ(both.Conclusions[0].Measured, T("c.site.both.measured", "MIAMI, ORLANDO"));

  Report clean;
  clean.Targets = {target("10.1.0.1", "orlando", 0.9), target("10.2.0.1", "miami", 0)};
  Conclude(clean);
  ASSERT_EQ(levels(clean), (std::vector<std::string>{"OK/MEDIUM"}));
  EXPECT_EQ(clean.Conclusions[0].Measured, T("c.site.ok.measured", 1.0));
  EXPECT_NE(clean.Conclusions[0].Measured.find("1.0%"), std::string::npos);
  EXPECT_EQ(clean.OverallState, "OK");

  Report unmeasured;
  unmeasured.Targets = {target("10.1.0.1", "orlando", 0, 0)};
  Conclude(unmeasured);
  EXPECT_TRUE(unmeasured.Conclusions.empty());
}

Path pathWithCulprit(std::string target, std::string previous) {
  Path p;
  p.Target = std::move(target);
  Culprit c;
  c.Hop = 12;
  c.IP = "10.9.0.12";
  c.Previous = std::move(previous);
  c.LossPct = 33.3;
  c.Segment = (c.Previous.empty() ? "?" : c.Previous) + " -> 10.9.0.12";
  p.Culprit = c;
  return p;
}

TEST_F(ConcludeTest, SuspectSegments) {
  Report r;
  Path limited = pathWithCulprit("10.1.0.1", "10.9.0.11");
  for (int64_t hop : {10, 11}) {
    Finding f;
    f.Hop = hop;
    f.Type = "ICMP_RATELIMIT";
    limited.Findings.push_back(f);
  }
  Finding real;
  real.Hop = 12;
  real.Type = "REAL_LOSS";
  limited.Findings.push_back(real);
  Path failed = pathWithCulprit("10.1.0.2", "x");
  failed.Error = "no hop answered";
  Path noCulprit;
  noCulprit.Target = "10.1.0.3";
  r.Paths = {limited, failed, noCulprit, pathWithCulprit("10.2.0.1", "")};
  Conclude(r);

  ASSERT_EQ(levels(r), (std::vector<std::string>{"CRITICAL/MEDIUM", "CRITICAL/MEDIUM"}));
  const Conclusion& a = r.Conclusions[0];
  EXPECT_EQ(a.Title, T("c.path.title", "10.1.0.1", 12));
  EXPECT_EQ(a.Measured, T("c.path.measured", 33.3, 12, "10.9.0.12", T("c.path.ratelim", "10, 11")));
  EXPECT_EQ(a.Means, T("c.path.means", "10.9.0.11"));
  EXPECT_EQ(a.Action, T("c.path.action", "10.9.0.11 -> 10.9.0.12"));

  const Conclusion& b = r.Conclusions[1];
  EXPECT_EQ(b.Title, T("c.path.title", "10.2.0.1", 12));
  EXPECT_EQ(b.Measured, T("c.path.measured", 33.3, 12, "10.9.0.12", ""));
  EXPECT_EQ(b.Means, T("c.path.means", "?"));
  EXPECT_EQ(r.OverallState, "CRITICAL");
}

TEST_F(ConcludeTest, ReturnPathChangeOnlyForDatacenterTargets) {
  Report r;
  Result ctl = control("1.1.1.1", 0);
  ctl.ping.TTLs = {57, 58};
  ctl.ping.TTLUnstable = true;
  Result dc = target("10.1.0.1", "orlando", 0);
  dc.ping.TTLs = {52, 53};
  dc.ping.TTLUnstable = true;
  r.Control = {ctl};
  r.Targets = {dc};
  Conclude(r);
  ASSERT_EQ(levels(r), (std::vector<std::string>{"OK/HIGH", "OK/MEDIUM", "WARNING/HIGH"}));
  const Conclusion& c = r.Conclusions[2];
  EXPECT_EQ(c.Title.rfind("10.1.0.1", 0), 0u) << c.Title;
  EXPECT_EQ(c.Measured, T("c.ttl.measured", std::vector<int64_t>{52, 53}));
  EXPECT_NE(c.Measured.find("[52 53]"), std::string::npos);
  EXPECT_EQ(r.OverallState, "DEGRADED");
}

TEST_F(ConcludeTest, RuleOrderAcrossAllRules) {
  Report r;
  r.Control = {control("1.1.1.1", 0)};
  Result dc = target("10.1.0.1", "orlando", 20);
  dc.ping.TTLs = {52, 53};
  dc.ping.TTLUnstable = true;
  r.Targets = {dc, target("10.2.0.1", "miami", 0)};
  r.Paths = {pathWithCulprit("10.1.0.1", "10.9.0.11")};
  Conclude(r);
  EXPECT_EQ(levels(r), (std::vector<std::string>{"OK/HIGH", "WARNING/HIGH", "CRITICAL/MEDIUM",
                                                 "WARNING/HIGH"}));
  EXPECT_EQ(r.Conclusions[1].Title, T("c.site.one.title", "ORLANDO"));
  EXPECT_EQ(r.OverallState, "CRITICAL");
}

TEST_F(ConcludeTest, StateCountsConclusionsAlreadyPresent) {
  struct Case {
    std::vector<std::string> existing;
    std::string state;
  } cases[] = {
      {{}, "OK"},
      {{"OK", "WARNING"}, "DEGRADED"},
      {{"CRITICAL", "WARNING"}, "CRITICAL"},
      {{"WARNING", "CRITICAL", "OK"}, "CRITICAL"},
      {{"INFO", "OK"}, "OK"},
  };
  for (const Case& tc : cases) {
    Report r;
    for (const std::string& level : tc.existing) {
      Conclusion c;
      c.Level = level;
      r.Conclusions.push_back(c);
    }
    Conclude(r);
    EXPECT_EQ(r.Conclusions.size(), tc.existing.size());  // nothing to add
    EXPECT_EQ(r.OverallState, tc.state) << ::testing::PrintToString(tc.existing);
  }
  Report empty;
  Conclude(empty);
  EXPECT_FALSE(empty.Conclusions.present());
}

TEST_F(ConcludeTest, CleanControlAndTargetGiveTwoOkConclusions) {
  Report r;
  r.Control = {control("1.1.1.1", 0)};
  r.Targets = {target("10.1.0.1", "orlando", 0)};
  Conclude(r);
  EXPECT_EQ(levels(r), (std::vector<std::string>{"OK/HIGH", "OK/MEDIUM"}));
  EXPECT_EQ(r.Conclusions[0].Title, T("c.ctrl.ok.title"));
  EXPECT_EQ(r.OverallState, "OK");
}

// Pings that sent nothing carry their cause as error; a run of them gives one
// conclusion that names the cause, never a loss verdict.
TEST_F(ConcludeTest, NothingMeasuredSaysWhy) {
  auto unmeasured = [](Result r, const std::string& key) {
    r.ping.Sent = r.ping.Received = 0;
    r.ping.Error = T(key);
    r.ping.Cause = CauseOfKey(key);
    return r;
  };
  struct Case {
    const char* name;
    std::vector<std::string> errors;  // control, then the two datacenter targets
    const char* title;
    const char* level;
    const char* action;
  } cases[] = {
      {"no route anywhere", {"err.noroute", "err.noroute", "err.noroute"}, "c.nonet.title", "CRITICAL",
       "c.nonet.action"},
      {"ping missing", {"err.ping.missing", "err.ping.missing", "err.ping.missing"}, "c.noping.title",
       "WARNING", "c.noping.action.missing"},
      {"not permitted", {"err.ping.denied", "err.ping.denied", "err.ping.denied"}, "c.noping.title",
       "WARNING", "c.noping.action.denied"},
      {"unreadable, some without route", {"err.noroute", "err.ping.unreadable", "err.noroute"},
       "c.noping.title", "WARNING", "c.noping.action.other"},
      {"timed out", {"err.timeout", "err.timeout", "err.timeout"}, "c.noping.title", "WARNING",
       "c.noping.action.other"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Report r;
    r.Control = {unmeasured(control("1.1.1.1", 0), tc.errors[0])};
    r.Targets = {unmeasured(target("10.1.0.1", "orlando", 0), tc.errors[1]),
                 unmeasured(target("10.2.0.1", "miami", 0), tc.errors[2])};
    Conclude(r);
    ASSERT_EQ(r.Conclusions.size(), 1u);
    EXPECT_EQ(r.Conclusions[0].Title, T(tc.title));
    EXPECT_EQ(r.Conclusions[0].Level, tc.level);
    EXPECT_EQ(r.Conclusions[0].Action, T(tc.action));
    EXPECT_NE(r.OverallState, "OK");
  }

  // The measured text names the first cause other than a missing route.
  Report r;
  r.Control = {unmeasured(control("1.1.1.1", 0), "err.noroute")};
  r.Targets = {unmeasured(target("10.1.0.1", "orlando", 0), "err.ping.denied")};
  Conclude(r);
  EXPECT_EQ(r.Conclusions[0].Measured, T("c.noping.measured", 2, T("err.ping.denied")));

  // The cause's code decides, whatever words its text has, and the
  // conclusion speaks the report's language.
  Report es;
  es.Language = "es";
  es.Control = {unmeasured(control("1.1.1.1", 0), "err.noroute")};
  es.Control[0].ping.Error = "sin ruta (palabras de otra version)";
  Conclude(es);
  EXPECT_EQ(es.Conclusions[0].Title, TextsIn("es")("c.nonet.title"));
  es.Conclusions = List<Conclusion>();
  es.Control[0].ping.Error = T("err.noroute");
  es.Control[0].ping.Cause = Cause::Denied;
  Conclude(es);
  EXPECT_EQ(es.Conclusions[0].Action, TextsIn("es")("c.noping.action.denied"));

  // One measured target and the usual rules apply again.
  Report some;
  some.Control = {unmeasured(control("1.1.1.1", 0), "err.noroute"), control("8.8.8.8", 0)};
  Conclude(some);
  EXPECT_EQ(levels(some), (std::vector<std::string>{"OK/HIGH"}));
}

TEST_F(ConcludeTest, PathsThatCouldNotBeTracedAddOneInfo) {
  auto failed = [](const std::string& ip, const std::string& key) {
    Path p;
    p.Target = ip;
    if (key.empty()) return p;
    p.Error = T(key);
    p.Cause = CauseOfKey(key);
    return p;
  };
  struct Case {
    const char* name;
    std::vector<std::string> errors;
    const char* action;  // nullptr: no conclusion about tracing
  } cases[] = {
      {"traceroute missing", {"err.trace.missing", "err.trace.missing"}, "c.notrace.action.missing"},
      {"not permitted", {"err.trace.denied", "err.trace.denied"}, "c.notrace.action.denied"},
      {"unreadable", {"err.trace.unreadable", "err.trace.unreadable"}, "c.notrace.action.other"},
      {"no route", {"err.noroute", "err.noroute"}, nullptr},
      {"no hop answered", {"err.nohops", "err.nohops"}, nullptr},
      {"one path traced", {"err.trace.missing", ""}, nullptr},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Report r;
    r.Control = {control("1.1.1.1", 0)};
    r.Targets = {target("10.1.0.1", "orlando", 0)};
    r.Paths = {failed("10.1.0.1", tc.errors[0]), failed("10.1.0.2", tc.errors[1])};
    Conclude(r);
    if (!tc.action) {
      EXPECT_EQ(levels(r), (std::vector<std::string>{"OK/HIGH", "OK/MEDIUM"}));
      continue;
    }
    ASSERT_EQ(levels(r), (std::vector<std::string>{"OK/HIGH", "OK/MEDIUM", "INFO/HIGH"}));
    EXPECT_EQ(r.Conclusions[2].Title, T("c.notrace.title"));
    EXPECT_EQ(r.Conclusions[2].Measured, T("c.notrace.measured", T(tc.errors[0])));
    EXPECT_EQ(r.Conclusions[2].Action, T(tc.action));
    EXPECT_EQ(r.OverallState, "OK");  // left to the pings
  }
}

TEST_F(ConcludeTest, CodesStayEnglishInEveryLanguage) {
  for (const char* lang : {"pt", "es"}) {
    Report r;
    r.Language = lang;
    r.Control = {control("1.1.1.1", 50)};
    r.Targets = {target("10.1.0.1", "orlando", 5)};
    SetLang("en");  // the window's language plays no part
    Conclude(r);
    EXPECT_EQ(levels(r), (std::vector<std::string>{"CRITICAL/HIGH", "WARNING/HIGH"})) << lang;
    EXPECT_EQ(r.OverallState, "CRITICAL");
    EXPECT_EQ(r.Conclusions[0].Title, TextsIn(lang)("c.ctrl.bad.title"));
    EXPECT_NE(r.Conclusions[0].Title, T("c.ctrl.bad.title")) << lang;
  }
}

}  // namespace
}  // namespace diag
