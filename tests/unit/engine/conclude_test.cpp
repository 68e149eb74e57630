// Conclusions and overall state: the rules' conditions, their texts'
// arguments, their order and the state they add up to.
#include "engine/conclude.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe/stats.h"
#include "report/causes.h"
#include "text/i18n.h"

namespace diag {
namespace {

// A report made by hand has no language: its texts are English.
const TextsIn T("en");

// Fills in percentages only and leaves the echo results out, so reports built from it are judged
// on LossPct. The loss is taken as given and need not agree with Received. A sent of 0 stands for
// a target that was never measured, whatever loss says. The address is needed twice, so it is
// copied into the target first and moved into the ping last.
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

// Being in r.Control rather than r.Targets is what puts a result in the control group here, so
// callers must still place it there.
Result control(std::string ip, double loss, int64_t sent = 5) {
  return target(std::move(ip), "control", loss, sent);
}

// Flattens each conclusion to "LEVEL/CONFIDENCE" in report order, so a single comparison checks
// how many conclusions there are, their order and their codes.
std::vector<std::string> levels(const Report& r) {
  std::vector<std::string> out;
  for (const Conclusion& c : r.Conclusions) out.push_back(c.Level + "/" + c.Confidence);
  return out;
}

class ConcludeTest : public ::testing::Test {
 protected:
  // SetLang changes state that outlives a test object, so the language is put back both before and
  // after each test. Otherwise a test that switched it could change the results of the next one.
  void SetUp() override { SetLang("en"); }
  void TearDown() override { SetLang("en"); }
};

// With bare percentages the control group is bad only when each measured target lost something,
// and loss starts at 1.0%. So {0, 5, 0} stays OK because two targets are clean, and three targets
// at 0.9 count as no loss at all.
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
    // Addresses are paired with losses by index, so a case can hold at most three losses.
    for (std::size_t i = 0; i < tc.losses.size(); ++i) r.Control.push_back(control(ips[i], tc.losses[i]));
    Conclude(r);
    // Stops the case on a wrong count, because the next lines index the list.
    ASSERT_EQ(r.Conclusions.size(), 1u);
    EXPECT_EQ(r.Conclusions[0].Level, tc.level);
    EXPECT_EQ(r.Conclusions[0].Confidence, "HIGH");
  }

  Report bad;
  // The first target sits exactly on the 1.0 limit and must still count as lost. At 0.9 the group
  // would turn OK.
  bad.Control = {control("1.1.1.1", 1.0), control("8.8.8.8", 2.5), control("9.9.9.9", 100)};
  Conclude(bad);
  const Conclusion& c = bad.Conclusions[0];
  EXPECT_EQ(c.Title, T("c.ctrl.bad.title"));
  // Lost targets are listed in the order of r.Control, each with one decimal, so 100 is written as
  // 100.0%.
  EXPECT_EQ(c.Measured, T("c.ctrl.bad.measured", "1.1.1.1 (1.0%), 8.8.8.8 (2.5%), 9.9.9.9 (100.0%)"));
  EXPECT_EQ(c.Means, T("c.ctrl.bad.means"));
  EXPECT_EQ(c.Action, T("c.ctrl.bad.action"));
  EXPECT_EQ(c.ConfidenceReason, T("c.ctrl.bad.conf"));
  EXPECT_EQ(bad.OverallState, "CRITICAL");
}

TEST_F(ConcludeTest, UnmeasuredControlTargetsAreSkipped) {
  Report none;
  // A sent of 0 on both leaves nothing to judge. The 0% loss in them must not be read as a clean
  // result.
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
  // Two of three Orlando targets lost replies and Miami is clean, so the loss belongs to one site.
  // The text lists just the losing addresses and gives the worst figure, 3.2 out of 3.2 and 1.5.
  r.Targets = {target("10.1.0.1", "orlando", 0), target("10.1.0.2", "orlando", 3.2),
               target("10.1.0.3", "orlando", 1.5), target("10.2.0.1", "miami", 0)};
  Conclude(r);
  ASSERT_EQ(levels(r), (std::vector<std::string>{"WARNING/HIGH"}));
  const Conclusion& c = r.Conclusions[0];
  EXPECT_EQ(c.Title, T("c.site.one.title", "ORLANDO"));
  // The sentence about the other site is a text of its own, passed in as the last argument. It is
  // there only because Miami was measured and clean.
  EXPECT_EQ(c.Measured, T("c.site.one.measured", "ORLANDO", "10.1.0.2, 10.1.0.3", 3.2,
                          T("c.site.one.extra", "MIAMI")));
  EXPECT_EQ(r.OverallState, "DEGRADED");

  // Without a measured Miami target the sentence ends right after the worst case.
  Report alone;
  // Miami sent nothing here, so it cannot serve as the clean site to compare with, and its
  // sentence is replaced by an empty argument.
  alone.Targets = {target("10.1.0.2", "orlando", 3.2), target("10.2.0.1", "miami", 0, 0)};
  Conclude(alone);
  ASSERT_EQ(alone.Conclusions.size(), 1u);
  const std::string& m = alone.Conclusions[0].Measured;
  EXPECT_EQ(m, T("c.site.one.measured", "ORLANDO", "10.1.0.2", 3.2, ""));
  // The last six characters are compared to prove that the empty argument leaves no trailing space
  // or stray words after the full stop.
  EXPECT_EQ(m.substr(m.size() - 6), "3.2%).");
}

TEST_F(ConcludeTest, BothSitesLostAndNoneLost) {
  Report both;
  // Loss at both sites lowers the confidence to MEDIUM. The targets are added Orlando first, yet
  // the text reads "MIAMI, ORLANDO", so the names do not follow the order of the list.
  both.Targets = {target("10.1.0.1", "orlando", 2), target("10.2.0.1", "miami", 40)};
  Conclude(both);
  ASSERT_EQ(levels(both), (std::vector<std::string>{"WARNING/MEDIUM"}));
  EXPECT_EQ(both.Conclusions[0].Measured, T("c.site.both.measured", "MIAMI, ORLANDO"));

  Report clean;
  // Orlando's 0.9 is under the limit of 1.0, so both sites count as clean. The text quotes the
  // limit, 1.0%, and not the 0.9 that was measured.
  clean.Targets = {target("10.1.0.1", "orlando", 0.9), target("10.2.0.1", "miami", 0)};
  Conclude(clean);
  ASSERT_EQ(levels(clean), (std::vector<std::string>{"OK/MEDIUM"}));
  EXPECT_EQ(clean.Conclusions[0].Measured, T("c.site.ok.measured", 1.0));
  EXPECT_NE(clean.Conclusions[0].Measured.find("1.0%"), std::string::npos);
  EXPECT_EQ(clean.OverallState, "OK");

  Report unmeasured;
  // A site whose only target sent nothing gets no conclusion, not even an OK one.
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
  // Reads c.Previous and not the parameter, which was moved from two lines above and no longer has
  // a dependable value.
  c.Segment = (c.Previous.empty() ? "?" : c.Previous) + " -> 10.9.0.12";
  p.Culprit = c;
  return p;
}

// Four paths go in and two conclusions come out, in path order. A path with an error is passed
// over even though it has a culprit, and so is a path without a culprit.
TEST_F(ConcludeTest, SuspectSegments) {
  Report r;
  Path limited = pathWithCulprit("10.1.0.1", "10.9.0.11");
  // Two rate limited hops check that their numbers are joined as "10, 11" in the measured text.
  for (int64_t hop : {10, 11}) {
    Finding f;
    f.Hop = hop;
    f.Type = "ICMP_RATELIMIT";
    limited.Findings.push_back(f);
  }
  // A finding of another type at the culprit's own hop. It must stay out of the rate limit list,
  // which would otherwise read "10, 11, 12".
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
  // This path has no findings, so the rate limit sentence is replaced by an empty argument.
  EXPECT_EQ(b.Measured, T("c.path.measured", 33.3, 12, "10.9.0.12", ""));
  // An empty Previous is shown as "?", so the sentence still names something before the arrow.
  EXPECT_EQ(b.Means, T("c.path.means", "?"));
  EXPECT_EQ(r.OverallState, "CRITICAL");
}

Path tracedTo(std::string target, const std::vector<std::string>& ips) {
  Path p;
  p.Target = std::move(target);
  for (std::size_t i = 0; i < ips.size(); ++i) {
    Hop h;
    h.Index = static_cast<int64_t>(i + 1);
    h.IP = ips[i];
    h.HasData = !ips[i].empty();
    p.Hops.push_back(h);
  }
  return p;
}

Result silentTarget(std::string ip) {
  Result r = target(std::move(ip), "orlando", 100);
  r.ping.Received = 0;
  return r;
}

// A trace that did not reach its target is judged by what else is known: a
// target that answers nothing behind the last answering hop is a black hole,
// an address that comes round again a loop; a trace that merely stops short
// of a target that answers its pings says nothing.
TEST_F(ConcludeTest, TracesThatDidNotReachTheirTarget) {
  const std::string r1 = "10.9.0.1", r2 = "10.9.0.2", r3 = "10.9.0.3";
  Report r;
  r.Control = {control("1.1.1.1", 0)};
  r.Targets = {silentTarget("10.1.0.1"), target("10.1.0.2", "orlando", 0), silentTarget("10.1.0.3")};
  r.Paths = {tracedTo("10.1.0.1", {r1, r2, "", ""}),       // black hole after hop 2
             tracedTo("10.1.0.2", {r1, r2, "", ""}),       // the target answers: no conclusion
             tracedTo("10.1.0.3", {r1, r2, r3, r2, r3}),   // loop from hop 4
             tracedTo("10.1.0.3", {r1, "10.1.0.3"})};      // reached
  Conclude(r);

  std::vector<std::string> titles;
  for (const Conclusion& c : r.Conclusions) titles.push_back(c.Level + " " + c.Title);
  EXPECT_EQ(titles, (std::vector<std::string>{"OK " + T("c.ctrl.ok.title"),
                                              "WARNING " + T("c.site.one.title", "ORLANDO"),
                                              "CRITICAL " + T("c.deadend.title", "10.1.0.1", 2),
                                              "CRITICAL " + T("c.loop.title", "10.1.0.3", 4)}));
  const Conclusion& hole = r.Conclusions[2];
  EXPECT_EQ(hole.Measured, T("c.deadend.measured", "10.1.0.1", 2, r2));
  EXPECT_EQ(hole.Means, T("c.deadend.means", r2));
  EXPECT_EQ(hole.Action, T("c.deadend.action", r2));
  EXPECT_EQ(hole.Confidence, "MEDIUM");
  const Conclusion& loop = r.Conclusions[3];
  EXPECT_EQ(loop.Measured, T("c.loop.measured", 4, r2 + ", " + r3, "10.1.0.3"));
  EXPECT_EQ(loop.Action, T("c.loop.action", r2 + ", " + r3));

  // Nothing answers this machine at all: the control group says so, and the
  // silent paths add no black hole of their own.
  Report down;
  down.Control = {silentTarget("1.1.1.1")};
  down.Control[0].target.Site = "control";
  down.Targets = {silentTarget("10.1.0.1")};
  down.Paths = {tracedTo("10.1.0.1", {r1, ""})};
  Conclude(down);
  for (const Conclusion& c : down.Conclusions) EXPECT_NE(c.Title, T("c.deadend.title", "10.1.0.1", 1));

  // Loss on a trace that stopped short goes on as far as the answers do.
  Report lossy;
  Path cut = pathWithCulprit("10.1.0.4", "10.9.0.11");
  cut.Hops = tracedTo("10.1.0.4", {"10.9.0.11", "10.9.0.12", ""}).Hops;
  lossy.Paths = {cut};
  Conclude(lossy);
  ASSERT_EQ(lossy.Conclusions.size(), 1u);
  EXPECT_EQ(lossy.Conclusions[0].Measured,
            T("c.path.measured.end", 33.3, 12, "10.9.0.12", T("trace.deadend", "10.1.0.4", 2), ""));
}

TEST_F(ConcludeTest, ReturnPathChangeOnlyForDatacenterTargets) {
  Report r;
  Result ctl = control("1.1.1.1", 0);
  // The control target gets the same kind of unstable TTLs as the datacenter target. Only three
  // conclusions may follow: the two OK ones from the pings and one warning for 10.1.0.1.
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
  // rfind with position 0 can match only at the start, so this asks whether the title begins with
  // the address.
  EXPECT_EQ(c.Title.rfind("10.1.0.1", 0), 0u) << c.Title;
  // The TTLs are passed as a vector and come out as "[52 53]", which the next check spells out so
  // that a change in list formatting is noticed.
  EXPECT_EQ(c.Measured, T("c.ttl.measured", std::vector<int64_t>{52, 53}));
  EXPECT_NE(c.Measured.find("[52 53]"), std::string::npos);
  EXPECT_EQ(r.OverallState, "DEGRADED");
}

// Fixes the order of the rules: control group, sites, suspect segments, then return path changes.
// One report sets off all four, so the two WARNING/HIGH entries are the site at index 1 and the
// return path at index 3.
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

// The state is worked out from the whole list, including conclusions that were there before the
// call. One CRITICAL outweighs the rest wherever it stands, a WARNING gives DEGRADED, and INFO
// beside OK leaves the state at OK.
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
    // The report has no targets or paths, so the conclusions put in by hand are the only input to
    // the state.
    Conclude(r);
    EXPECT_EQ(r.Conclusions.size(), tc.existing.size());  // nothing to add
    EXPECT_EQ(r.OverallState, tc.state) << ::testing::PrintToString(tc.existing);
  }
  Report empty;
  Conclude(empty);
  // With nothing to say the list stays absent, which is different from being present and empty.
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
  // Turns a measured result into one that sent nothing. Error and Cause are derived from the same
  // key so that they agree; the cases further down set them apart on purpose. The result is taken
  // by value, so the caller's copy is untouched.
  auto unmeasured = [](Result r, const std::string& key) {
    r.ping.Sent = r.ping.Received = 0;
    r.ping.Error = T(key);
    r.ping.Cause = CauseOfKey(key);
    return r;
  };
  // Only a missing route on all three targets gives the CRITICAL conclusion about the network. As
  // soon as one has another cause it becomes the WARNING about ping, and that cause picks the
  // action: missing and denied have their own, while unreadable and timeout share "other".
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
    // One conclusion stands in for both the control and the site conclusion, although both groups
    // have targets.
    ASSERT_EQ(r.Conclusions.size(), 1u);
    EXPECT_EQ(r.Conclusions[0].Title, T(tc.title));
    EXPECT_EQ(r.Conclusions[0].Level, tc.level);
    EXPECT_EQ(r.Conclusions[0].Action, T(tc.action));
    // A run that measured nothing must not end up looking healthy.
    EXPECT_NE(r.OverallState, "OK");
  }

  // The measured text names the first cause other than a missing route.
  Report r;
  r.Control = {unmeasured(control("1.1.1.1", 0), "err.noroute")};
  r.Targets = {unmeasured(target("10.1.0.1", "orlando", 0), "err.ping.denied")};
  Conclude(r);
  // The 2 counts both unmeasured targets, the one without a route included, while the cause quoted
  // is the second target's.
  EXPECT_EQ(r.Conclusions[0].Measured, T("c.noping.measured", 2, T("err.ping.denied")));

  // The cause's code decides, whatever words its text has, and the
  // conclusion speaks the report's language.
  Report es;
  es.Language = "es";
  es.Control = {unmeasured(control("1.1.1.1", 0), "err.noroute")};
  // The words no longer match any text for a missing route, but Cause still says so, and the
  // conclusion must follow Cause.
  es.Control[0].ping.Error = "sin ruta (palabras de otra version)";
  Conclude(es);
  EXPECT_EQ(es.Conclusions[0].Title, TextsIn("es")("c.nonet.title"));
  // Conclude adds to the conclusions it finds, so the old one has to go before the second call.
  // Otherwise index 0 would still show the first result.
  es.Conclusions = List<Conclusion>();
  es.Control[0].ping.Error = T("err.noroute");
  // The reverse mix: the text speaks of a missing route while the cause is Denied. The action for
  // a denied ping must win.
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
  // An empty key gives a path without an error, which counts as traced even though it has no hops.
  auto failed = [](const std::string& ip, const std::string& key) {
    Path p;
    p.Target = ip;
    if (key.empty()) return p;
    p.Error = T(key);
    p.Cause = CauseOfKey(key);
    return p;
  };
  // The INFO appears only when both paths failed because of the tracing tool itself. A missing
  // route or silent hops say something about the network and not the tool, and a single traced
  // path is enough to drop the conclusion.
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
    // The tracing note comes after the conclusions drawn from the pings, and as an INFO it does
    // not change the state.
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
    // The title must come from the report's own language although the current language was just
    // set to English.
    EXPECT_EQ(r.Conclusions[0].Title, TextsIn(lang)("c.ctrl.bad.title"));
    // Without this check a title left untranslated would pass the line above, since both sides
    // would then be the same English text.
    EXPECT_NE(r.Conclusions[0].Title, T("c.ctrl.bad.title")) << lang;
  }
}

// ---- Groups weighed on their counts: targets whose echo results are known.

// A target whose `lost` of `sent` echo requests went unanswered.
Result counted(std::string ip, std::string site, int lost, int sent) {
  std::vector<Sample> results(static_cast<std::size_t>(sent));
  for (int i = 0; i < sent; ++i) {
    results[static_cast<std::size_t>(i)].Seq = i + 1;
    results[static_cast<std::size_t>(i)].OK = i >= lost;
    results[static_cast<std::size_t>(i)].RTT = 20;
  }
  Result r;
  r.target.IP = ip;
  r.target.Site = std::move(site);
  // Only one address has a label, so the texts are tried both with a label and with a bare
  // address. The comparison has to come before ip is moved into BuildPing.
  r.target.Label = ip == "1.1.1.1" ? "Cloudflare" : "";
  r.ping = BuildPing(std::move(ip), std::move(results));
  return r;
}

// The order is lost, then sent, so {2, 20} reads as 2 of 20. Swapping them would ask for 20 losses
// among 2 echoes.
struct Counts {
  int lost, sent;
};

// Control targets 1.1.1.1, 8.8.8.8, 9.9.9.9; Orlando 10.1.0.x; Miami 10.2.0.x.
Report countedReport(const std::vector<Counts>& control, const std::vector<Counts>& orlando,
                     const std::vector<Counts>& miami) {
  // Three addresses are available, so the control list must not be longer than three.
  const char* ctl[] = {"1.1.1.1", "8.8.8.8", "9.9.9.9"};
  Report r;
  r.Language = "en";
  for (std::size_t i = 0; i < control.size(); ++i) {
    r.Control.push_back(counted(ctl[i], "control", control[i].lost, control[i].sent));
  }
  for (std::size_t i = 0; i < orlando.size(); ++i) {
    r.Targets.push_back(counted("10.1.0." + std::to_string(i + 1), "orlando", orlando[i].lost,
                                orlando[i].sent));
  }
  for (std::size_t i = 0; i < miami.size(); ++i) {
    r.Targets.push_back(counted("10.2.0." + std::to_string(i + 1), "miami", miami[i].lost,
                                miami[i].sent));
  }
  return r;
}

TEST_F(ConcludeTest, WeighedGroups) {
  // Three clean services pool to 0 of 60, which puts the one-sided 95% upper bound at 4.9%, just
  // under the 5% that HIGH needs. With 10 echoes each it is 0 of 30 and 9.5%, under 10% only,
  // hence MEDIUM in the second case.
  const std::vector<Counts> clean20 = {{0, 20}, {0, 20}, {0, 20}};
  struct Case {
    const char* name;
    std::vector<Counts> control, orlando, miami;
    std::vector<std::string> levels;
    std::vector<std::string> titles;  // keys; a site title takes ORLANDO
  } cases[] = {
      {"healthy: every bound below 5 %", clean20, {{0, 30}, {0, 30}, {0, 30}, {0, 30}}, {{0, 30}, {0, 30}},
       {"OK/HIGH", "OK/HIGH"}, {"c.ctrl.ok.title", "c.site.ok.title"}},
      {"fewer replies: below 10 %, not 5 %", {{0, 10}, {0, 10}, {0, 10}},
       {{0, 30}, {0, 30}, {0, 30}, {0, 30}}, {{1, 30}, {0, 30}},
       {"OK/MEDIUM", "OK/MEDIUM"}, {"c.ctrl.ok.title", "c.site.ok.title"}},
      {"too few to tell", {{1, 10}, {0, 10}, {0, 10}}, {{1, 10}, {0, 10}}, {{0, 10}},
       {"INFO/LOW", "INFO/LOW"}, {"c.ctrl.unsure.title", "c.site.unsure.title"}},
      {"the line loses: every group alike", {{2, 20}, {2, 20}, {1, 20}},
       {{3, 30}, {3, 30}, {2, 30}, {4, 30}}, {{3, 30}, {2, 30}},
       {"CRITICAL/HIGH", "WARNING/MEDIUM"}, {"c.ctrl.bad.title", "c.site.both.title"}},
      {"lost replies at one service only are not the line", {{2, 20}, {0, 20}, {0, 20}},
       {{0, 30}, {0, 30}, {0, 30}, {0, 30}}, {{0, 30}, {0, 30}},
       {"INFO/LOW", "OK/HIGH"}, {"c.ctrl.unsure.title", "c.site.ok.title"}},
      {"one service loses on its own", {{9, 20}, {0, 20}, {0, 20}},
       {{0, 30}, {0, 30}, {0, 30}, {0, 30}}, {{0, 30}, {0, 30}},
       {"OK/MEDIUM", "OK/HIGH"}, {"c.ctrl.one.title", "c.site.ok.title"}},
      {"the services lose, the datacenters reached through the same line do not",
       {{2, 20}, {2, 20}, {1, 20}}, {{0, 30}, {0, 30}, {0, 30}, {0, 30}}, {{0, 30}, {0, 30}},
       {"INFO/LOW", "OK/HIGH"}, {"c.ctrl.unsure.title", "c.site.ok.title"}},
      {"clean services, but datacenter loss of the same size", clean20,
       {{2, 30}, {2, 30}, {2, 30}, {2, 30}}, {{2, 30}, {2, 30}},
       {"INFO/LOW", "WARNING/MEDIUM"}, {"c.ctrl.unsure.title", "c.site.both.title"}},
      {"one site, told apart: HIGH", clean20, {{6, 30}, {5, 30}, {6, 30}, {4, 30}}, {{0, 30}, {0, 30}},
       {"OK/HIGH", "WARNING/HIGH"}, {"c.ctrl.ok.title", "c.site.one.title"}},
      {"one site, the line not cleared: MEDIUM", {{1, 10}, {0, 10}, {0, 10}},
       {{6, 30}, {5, 30}, {6, 30}, {4, 30}}, {{0, 30}, {0, 30}},
       {"INFO/LOW", "WARNING/MEDIUM"}, {"c.ctrl.unsure.title", "c.site.one.title"}},
      {"one site, the other site and the line too few to clear", clean20,
       {{2, 10}, {1, 10}, {1, 10}, {0, 10}}, {{1, 10}},
       {"INFO/LOW", "WARNING/MEDIUM"}, {"c.ctrl.unsure.title", "c.site.unclear.title"}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Report r = countedReport(tc.control, tc.orlando, tc.miami);
    Conclude(r);
    EXPECT_EQ(levels(r), tc.levels);
    std::vector<std::string> want;
    for (const std::string& key : tc.titles) {
      // Only these two site titles name a site. The others take no argument, so their keys are
      // looked up as they are.
      const bool named = key == "c.site.one.title" || key == "c.site.unclear.title";
      want.push_back(named ? T(key.c_str(), "ORLANDO") : T(key.c_str()));
    }
    // Whole lists of titles are compared, so a wrong number of conclusions shows up as a
    // difference and cannot lead to a read past the end.
    std::vector<std::string> got;
    for (const Conclusion& c : r.Conclusions) got.push_back(c.Title);
    EXPECT_EQ(got, want);
  }
}

TEST_F(ConcludeTest, WeighedTextsNameTheCountsAndTheBound) {
  // The control group pools to 0 of 30, so its text quotes a bound of 10. Orlando has 0 of 60 and
  // would reach 5 alone, but the sites share one conclusion.
  Report healthy = countedReport({{0, 10}, {0, 10}, {0, 10}}, {{0, 30}, {0, 30}}, {{0, 30}});
  Conclude(healthy);
  ASSERT_EQ(levels(healthy), (std::vector<std::string>{"OK/MEDIUM", "OK/MEDIUM"}));
  EXPECT_EQ(healthy.Conclusions[0].Measured, T("c.ctrl.ok.counted", 0, 30, 10));
  EXPECT_NE(healthy.Conclusions[0].Measured.find("0 of 30"), std::string::npos);
  EXPECT_NE(healthy.Conclusions[0].Measured.find("below 10%"), std::string::npos);
  EXPECT_EQ(healthy.Conclusions[0].ConfidenceReason, T("c.ctrl.ok.medium.conf"));
  // The weaker site, Miami with 30 replies, sets the bound.
  EXPECT_EQ(healthy.Conclusions[1].Measured, T("c.site.ok.counted", 0, 90, 10));

  Report one = countedReport({{0, 20}, {0, 20}, {0, 20}}, {{6, 30}, {5, 30}, {6, 30}, {4, 30}},
                             {{0, 30}, {0, 30}});
  Conclude(one);
  ASSERT_EQ(one.Conclusions.size(), 2u);
  const std::string& m = one.Conclusions[1].Measured;
  // Orlando's 6 + 5 + 6 + 4 lost replies make 21 of 4 x 30 = 120. The check stops after "at least
  // " so that the exact lower bound is not pinned here.
  EXPECT_EQ(m.rfind("ORLANDO lost 21 of 120 replies (at least ", 0), 0u) << m;
  EXPECT_NE(m.find("MIAMI: 0 of 60, the public targets: 0 of 60."), std::string::npos) << m;
  EXPECT_EQ(one.Conclusions[1].ConfidenceReason, T("c.site.one.conf"));
  EXPECT_EQ(one.OverallState, "DEGRADED");

  Report odd = countedReport({{9, 20}, {0, 20}, {0, 20}}, {{0, 30}}, {{0, 30}});
  Conclude(odd);
  // The service that stands out is given with its own 9 of 20, and the remaining two are pooled to
  // 0 of 40 with a bound of 10. It is also the one with a label, shown before the address.
  EXPECT_EQ(odd.Conclusions[0].Measured, T("c.ctrl.one.measured", "Cloudflare (1.1.1.1)", 9, 20, 0, 40, 10));

  // Clean services beside datacenter loss they cannot be told apart from:
  // the text says what keeps the line from being cleared.
  Report guarded = countedReport({{0, 20}, {0, 20}, {0, 20}}, {{2, 30}, {2, 30}, {2, 30}, {2, 30}},
                                 {{2, 30}, {2, 30}});
  Conclude(guarded);
  // The services lost 0 of 60, and the extra sentence adds the datacenter count: six targets with
  // 2 of 30 each make 12 of 180.
  EXPECT_EQ(guarded.Conclusions[0].Measured,
            T("c.ctrl.unsure.measured", 0, 60, T("c.ctrl.unsure.also", 12, 180)));
  EXPECT_EQ(guarded.Conclusions[0].ConfidenceReason, T("c.ctrl.unsure.alike.conf"));
  // The warning about the sites sets the state; the INFO about the control group has no part in
  // it.
  EXPECT_EQ(guarded.OverallState, "DEGRADED");

  // Loss at the services that the datacenter addresses, through the same
  // line, do not share is not called "too few": the text says why the line
  // is not blamed.
  Report apart = countedReport({{2, 20}, {2, 20}, {1, 20}}, {{0, 30}, {0, 30}, {0, 30}, {0, 30}},
                               {{0, 30}, {0, 30}});
  Conclude(apart);
  // The services lost 2 + 2 + 1 = 5 of 60 while six datacenter targets lost 0 of 180. Both counts
  // are in the text because the contrast between them is the reason.
  EXPECT_EQ(apart.Conclusions[0].Measured, T("c.ctrl.unsure.apart.measured", 5, 60, 0, 180));
  EXPECT_EQ(apart.Conclusions[0].ConfidenceReason, T("c.ctrl.unsure.apart.conf"));
  Report few = countedReport({{1, 10}, {0, 10}, {0, 10}}, {{0, 30}}, {{0, 30}});
  Conclude(few);
  // Here 1 of 30 really is too little to judge, and the datacenters lost nothing, so the extra
  // sentence is empty.
  EXPECT_EQ(few.Conclusions[0].Measured, T("c.ctrl.unsure.measured", 1, 30, ""));
  EXPECT_EQ(few.Conclusions[0].ConfidenceReason, T("c.ctrl.unsure.conf"));

  // Two of the three services losing is not "three destinations with the
  // same symptom".
  Report line = countedReport({{3, 20}, {3, 20}, {0, 20}}, {{3, 30}, {3, 30}}, {{3, 30}});
  Conclude(line);
  ASSERT_EQ(levels(line)[0], "CRITICAL/HIGH");
  EXPECT_EQ(line.Conclusions[0].ConfidenceReason, T("c.ctrl.bad.counted.conf"));

  // The codes stay English, the texts follow the report's language.
  Report pt = countedReport({{0, 20}, {0, 20}, {0, 20}}, {{0, 30}}, {{0, 30}});
  // The language must be set before Conclude, which writes the texts into the report.
  pt.Language = "pt";
  Conclude(pt);
  EXPECT_EQ(levels(pt), (std::vector<std::string>{"OK/HIGH", "OK/MEDIUM"}));
  EXPECT_EQ(pt.Conclusions[0].Measured, TextsIn("pt")("c.ctrl.ok.counted", 0, 60, 5));
}

// Loss that starts on a stretch the paths to both sites share is loss near
// the origin: clean public services beside it cannot clear the line, and no
// site is called isolated.
TEST_F(ConcludeTest, LossOnASharedStretchKeepsTheLineFromBeingCleared) {
  // Builds a three hop path whose first two hops are the same for whatever target is given. The
  // culprit sits at hop 2, which therefore lies on the paths to both sites. The target is copied
  // and not moved at first because the last hop needs it again.
  auto path = [](std::string target, std::string site, bool culprit) {
    Path p;
    p.Target = target;
    p.Site = std::move(site);
    for (const char* ip : {"192.168.1.1", "10.9.0.1"}) {
      Hop h;
      // Taken from the size before the hop is added, so the two shared hops get 1 and 2 and the
      // target's hop follows as 3.
      h.Index = static_cast<int64_t>(p.Hops.size() + 1);
      h.IP = ip;
      h.HasData = true;
      p.Hops.push_back(h);
    }
    Hop last;
    last.Index = 3;
    last.IP = target;
    last.HasData = true;
    p.Hops.push_back(last);
    if (culprit) {
      Culprit c;
      c.Hop = 2;
      c.IP = "10.9.0.1";
      c.Previous = "192.168.1.1";
      c.LossPct = 8;
      c.Segment = "192.168.1.1 -> 10.9.0.1";
      p.Culprit = c;
    }
    return p;
  };
  // The cases come in pairs with equal counts, so the suspect segment alone explains the
  // difference. With Orlando at 8 of 60 and Miami at 0 of 30, the shared stretch turns the control
  // group from OK/HIGH to INFO/LOW, and the site from isolated with HIGH to unclear with MEDIUM.
  struct Case {
    const char* name;
    std::vector<Counts> orlando, miami;
    bool shared;
    std::vector<std::string> levels;  // the control group's and the sites'
    const char* siteTitle;
  } cases[] = {
      {"a little loss, no suspect segment", {{1, 30}, {0, 30}}, {{0, 30}}, false,
       {"OK/HIGH", "OK/MEDIUM"}, "c.site.ok.title"},
      {"a little loss from a shared stretch", {{1, 30}, {0, 30}}, {{0, 30}}, true,
       {"INFO/LOW", "OK/MEDIUM", "CRITICAL/MEDIUM"}, "c.site.ok.title"},
      // The site that happens to show more of it is neither a reason to
      // clear the line nor isolated.
      {"one site loses, no suspect segment", {{4, 30}, {4, 30}}, {{0, 30}}, false,
       {"OK/HIGH", "WARNING/HIGH"}, "c.site.one.title"},
      {"one site loses, from a shared stretch", {{4, 30}, {4, 30}}, {{0, 30}}, true,
       {"INFO/LOW", "WARNING/MEDIUM", "CRITICAL/MEDIUM"}, "c.site.unclear.title"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Report r = countedReport({{0, 20}, {0, 20}, {0, 20}}, tc.orlando, tc.miami);
    // Only Orlando's path can carry the culprit. That the stretch is shared has to be found from
    // Miami's hops, which include the same addresses.
    r.Paths = {path("10.1.0.1", "orlando", tc.shared), path("10.2.0.1", "miami", false)};
    Conclude(r);
    EXPECT_EQ(levels(r), tc.levels);
    // The comparison of levels does not stop the test, so the size is checked again before index 1
    // is read.
    ASSERT_GE(r.Conclusions.size(), 2u);
    const std::string title = tc.siteTitle;
    EXPECT_EQ(r.Conclusions[1].Title,
              title == "c.site.ok.title" ? T(tc.siteTitle) : T(tc.siteTitle, "ORLANDO"));
  }
}

// A record with a measured target whose echo results are not known is
// judged on its figures, as the rules were written.
TEST_F(ConcludeTest, WithoutEchoResultsTheFiguresDecide) {
  // On counts the services would have 2 of 30 lost, with an upper bound of 19.5%, far from clean.
  // On percentages they read 10, 10 and 0, and one clean target is enough for OK/HIGH.
  Report r = countedReport({{1, 10}, {1, 10}, {0, 10}}, {{1, 10}}, {{0, 10}});
  // This single target has a loss figure but no echo results, and that is enough to have the whole
  // report judged on percentages, the control group included.
  r.Targets.push_back(target("10.2.0.9", "miami", 0));
  Conclude(r);
  EXPECT_EQ(levels(r), (std::vector<std::string>{"OK/HIGH", "WARNING/HIGH"}));
}

}  // namespace
}  // namespace diag
