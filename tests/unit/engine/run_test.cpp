// The diagnostic run end to end over the fake probes: progress protocol,
// report contents, parameters, the concurrency bound and failing probes.
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/rejudge.h"
#include "engine/run.h"
#include "fakes/fake_probes.h"
#include "probe/stats.h"
#include "report/json.h"
#include "report/render.h"
#include "report/report_read.h"
#include "text/i18n.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;
using hopwise_test::replyLines;
using hopwise_test::traceLines;

std::string labName(const std::string& ip) {
  if (ip.rfind("198.18.7.", 0) == 0) return "hop" + ip.substr(9) + ".lab.";
  return "";
}

// The lab tables; the first datacenter target has a translated name.
std::vector<Target> control() { return hopwise_test::labControlTargets(); }
std::vector<Target> datacenter() {
  std::vector<Target> t = hopwise_test::labDatacenterTargets();
  t[0].LabelKey = "tgt.orl.edge_a";
  return t;
}

struct Call {
  int phase, total, done;
  std::string label, line;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Call& c) {
  return o << "(" << c.phase << "," << c.total << "," << c.done << ",\"" << c.label << "\",\""
           << c.line << "\")";
}

class RunWithFakes : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLang("en");
    env = fakes.env();
    env.reverseLookup = labName;
    // Every address answers 12.3 ms unless a test says otherwise; every trace
    // goes through three routers, the middle one listed twice, a '*' hop,
    // then the target itself.
    fakes.ping("default", replyLines(70, 12.3, 57));  // more than any series asks for
    for (const auto& t : datacenter()) {
      fakes.trace(t.IP, traceLines(t.IP, {"198.18.7.1", "198.18.7.2", "198.18.7.2", "", t.IP}));
    }
  }
  void TearDown() override { SetLang("en"); }
  std::shared_ptr<const Report> run(const Options& o, std::vector<Call>* calls = nullptr) {
    ProgressFn fn;
    if (calls) {
      fn = [calls](int p, int t, int d, const std::string& l, const std::string& line) {
        calls->push_back({p, t, d, l, line});
      };
    }
    return runWithTargets(o, fn, control(), datacenter(), env);
  }
  FakeProbes fakes;
  ProbeEnv env;  // the fakes' hangs cut short, the lab's names
};

TEST_F(RunWithFakes, ProgressSequenceAndDetailLines) {
  fakes.ping("198.18.0.2", hopwise_test::fixture("iputils/ping_no_reply.txt"));  // no reply at all
  std::vector<Call> calls;
  run(Options{}, &calls);

  const std::string h1 = "[1/3] Testing this machine's Internet connection...";
  const std::string h2 = "[2/3] Testing the connection to the datacenters...";
  const std::string h3 = "[3/3] Tracing the path to each datacenter...";
  // While the main round is out, the first step counts its 30 echo
  // intervals; those counts depend on how fast the fakes answer, so only
  // the calls with a line, and the first, are compared.
  std::vector<Call> kept;
  for (const Call& c : calls) {
    if (c.phase != 1 || !c.line.empty() || c.done == 0) kept.push_back(c);
  }
  for (const Call& c : calls) {
    if (c.phase == 1) EXPECT_EQ(c.total, 30) << c;
  }
  calls = kept;
  std::vector<Call> want = {
      {1, 30, 0, h1, ""},
      {1, 30, 30, h1, "198.18.0.1       loss   0.0%   latency   12.3ms"},
      {1, 30, 30, h1, "198.18.0.2       loss 100.0%   latency        -"},
      {1, 30, 30, h1, "198.18.0.3       loss   0.0%   latency   12.3ms"},
      {2, 6, 0, h2, ""},
  };
  for (int k = 1; k <= 6; ++k) {
    want.push_back({2, 6, k, h2,
                    "198.18.10." + std::to_string(k) + (k <= 4 ? "      ORLANDO " : "      MIAMI   ") +
                        " loss   0.0%   latency   12.3ms"});
  }
  want.push_back({3, 6, 0, h3, ""});
  for (int j = 0; j < 6; ++j) {
    want.push_back({3, 6, j, h3, "path to 198.18.10." + std::to_string(j + 1) + " ..."});
    want.push_back({3, 6, j + 1, h3, ""});
  }
  EXPECT_EQ(calls, want);

  // Fed to the window's log (heading when present, then the indented line),
  // a whole run leaves 39 lines.
  int lines = 0;
  for (const Call& c : calls) lines += !c.label.empty() + !c.line.empty();
  EXPECT_EQ(lines, 39);
}

TEST_F(RunWithFakes, ReportContents) {
  Options o;
  o.Customer = "  ACME <ops> \t";
  const auto rep = run(o);
  ASSERT_TRUE(rep);

  EXPECT_EQ(rep->Version, "1.2");
  EXPECT_EQ(rep->Language, "en");
  EXPECT_EQ(rep->Customer, "  ACME <ops> \t");
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(rep->Machine, u.nodename);
#if defined(__x86_64__)
  EXPECT_EQ(rep->System, "linux/amd64");
#elif defined(__aarch64__)
  EXPECT_EQ(rep->System, "linux/arm64");
#endif
  EXPECT_TRUE(std::regex_match(rep->StartUTC, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")))
      << rep->StartUTC;
  EXPECT_TRUE(std::regex_match(rep->StartLocal, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  EXPECT_FALSE(rep->LocalZone.empty());
  EXPECT_EQ(rep->Method, "system ping/traceroute (linux)");
  EXPECT_GE(rep->DurationS, 0);
  EXPECT_EQ(rep->DurationS, Round(rep->DurationS, 1));

  ASSERT_EQ(rep->Control.size(), 3u);
  ASSERT_EQ(rep->Targets.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rep->Control[i].target.IP, control()[i].IP);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rep->Targets[i].target.IP, datacenter()[i].IP);
    // Its own 20 echo requests and the 10 it would answer as the last hop of its path.
    EXPECT_EQ(rep->Targets[i].ping.Sent, 30);
    EXPECT_EQ(rep->Targets[i].ping.AvgMs, 12.3);
  }
  // As many as a datacenter target gets, at the same moments.
  EXPECT_EQ(rep->Control[0].ping.Sent, 30);

  ASSERT_EQ(rep->Paths.size(), 6u);
  const Path& p = rep->Paths[0];
  EXPECT_EQ(p.Target, "198.18.10.1");
  EXPECT_EQ(p.Label, "DORVANTEX Orlando - transit edge A");  // Name in the run's language
  EXPECT_EQ(p.Site, "orlando");
  EXPECT_TRUE(p.Error.empty());
  ASSERT_EQ(p.Hops.size(), 5u);
  const Hop& h1 = p.Hops[0];
  EXPECT_EQ(h1.Index, 1);
  EXPECT_EQ(h1.IP, "198.18.7.1");
  EXPECT_EQ(h1.RDNS, "hop1.lab");
  EXPECT_TRUE(h1.HasData);
  EXPECT_TRUE(h1.RespondsICMP);
  EXPECT_EQ(h1.AvgMs, 12.3);
  // The repeated address is pinged once and shows those figures at both
  // hops; the '*' hop is not measured.
  EXPECT_TRUE(p.Hops[1].HasData);
  EXPECT_TRUE(p.Hops[2].HasData);
  EXPECT_EQ(p.Hops[2].IP, "198.18.7.2");
  EXPECT_EQ(p.Hops[2].RDNS, "hop2.lab");
  EXPECT_EQ(p.Hops[2].AvgMs, p.Hops[1].AvgMs);
  EXPECT_FALSE(p.Hops[3].HasData);
  EXPECT_EQ(p.Hops[3].IP, "");
  EXPECT_TRUE(p.Hops[4].HasData);
  EXPECT_EQ(p.Hops[4].Index, 5);
  EXPECT_TRUE(p.ReachedDest);
  EXPECT_EQ(p.LossAtDest, 0);
  EXPECT_FALSE(p.Culprit.has_value());
  ASSERT_TRUE(p.Findings.present());  // the unmeasured hop
  EXPECT_EQ(p.Findings.size(), 1u);

  EXPECT_FALSE(rep->Conclusions.empty());
  EXPECT_EQ(rep->OverallState, "OK");

  // No callback: the same run completes all the same.
  const auto quiet = runWithTargets(Options{}, nullptr, control(), datacenter(), env);
  EXPECT_EQ(quiet->Paths.size(), 6u);
  EXPECT_EQ(quiet->OverallState, "OK");
}

TEST_F(RunWithFakes, ProbeArgumentsFollowTheOptions) {
  fakes.recordCalls();
  struct Case {
    Options opt;
    std::string target, router, trace;
  } cases[] = {
      // Every target gets its own echo requests and those it would have
      // answered as its path's last hop, in one series; each router one
      // series as long as all the paths that pass it would have given it.
      {Options{}, "-c 30 -i 0.25 -W 1", "-c 60 -i 0.25 -W 1", "-w 1 -m 24"},
      {Options{"", 50, 50, 50, 0, 0ns, true}, "-c 15 ", "-c 30 ", "-w 1 -m 18"},
      {Options{"", 7, 3, 9, 2, 3500ms, false}, "-c 10 -i 0.25 -W 3", "-c 18 ", "-w 3 -m 9"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(fakes.dir() / "state" / "calls");
    run(c.opt);
    std::map<std::string, int> callsTo;
    std::vector<std::string> checks;
    int confirmations = 0;
    for (const std::string& call : fakes.calls()) {
      const std::string ip = call.substr(call.rfind(' ') + 1);
      if (ip == "127.0.0.1" || ip == "-V") {
        checks.push_back(call);
        continue;
      }
      const bool trace = call.rfind("traceroute", 0) == 0;
      const bool targetIP = ip.rfind("198.18.0.", 0) == 0 || ip.rfind("198.18.10.", 0) == 0;
      // With 10 echo requests per target the groups cannot be cleared: every
      // target gets confirmation rounds of 5 after the main round.
      if (!trace && targetIP && callsTo[ip]++ > 0) {
        EXPECT_NE(call.find("-c 5 "), std::string::npos) << call;
        ++confirmations;
        continue;
      }
      const std::string& want = trace ? c.trace : targetIP ? c.target : c.router;
      if (trace) EXPECT_EQ(call.rfind("traceroute -n -q 2 ", 0), 0u) << call;
      EXPECT_NE(call.find(want), std::string::npos) << call << " should hold " << want;
    }
    // The check: what the two programs are, then one ping and a one-hop trace
    // of the loopback, at the run's wait.
    const std::string w = c.trace.substr(0, c.trace.find(" -m"));
    std::sort(checks.begin(), checks.end());
    EXPECT_EQ(checks, (std::vector<std::string>{"ping -V", "ping -n -c 1 -i 0.25 -W" + w.substr(2) + " 127.0.0.1",
                                                "traceroute -V", "traceroute -n -q 2 " + w + " -m 1 127.0.0.1"}));
    // Then the 9 targets, 6 traces and the two routers every path shows.
    EXPECT_EQ(fakes.calls().size() - confirmations, 4u + 9u + 6u + 2u) << ::testing::PrintToString(fakes.calls());
    EXPECT_EQ(confirmations > 0, c.opt.Packets == 7) << confirmations;
    EXPECT_EQ(confirmations % 9, 0) << "every target in every round";
    EXPECT_LE(confirmations, 2 * 9);
  }
}

TEST_F(RunWithFakes, ConcurrencyIsBoundedAndTasksStartAtOnce) {
  fakes.recordCalls();
  // Every target's ping waits until all nine run at once (at most 20 s), so
  // the count does not hang on how fast a busy machine starts them: the
  // groups are measured at the same moments whatever the bound. Traces and
  // router series beside them keep to the bound.
  for (const std::vector<Target>& group : {control(), datacenter()}) {
    for (const Target& t : group) fakes.set("ping", t.IP + ".await", "9");
  }
  for (const Target& t : datacenter()) fakes.set("traceroute", t.IP + ".sleep", "0.2");
  Options o;
  o.Parallel = 3;
  runWithTargets(o, nullptr, control(), datacenter(), env);
  EXPECT_GE(fakes.maxRunning(), 9);
  EXPECT_LE(fakes.maxRunning(), 9 + 3);

  std::filesystem::remove(fakes.dir() / "state" / "max");
  runWithTargets(Options{}, nullptr, control(), datacenter(), env);
  EXPECT_GE(fakes.maxRunning(), 9);
  EXPECT_LE(fakes.maxRunning(), 9 + 8);
}

TEST_F(RunWithFakes, BeatRoundsDoNotWaitForALateReply) {
  fakes.recordCalls();
  // One public target's ping takes 2.5 s each time (a last reply waited
  // for), the paths 3 s, one trace at a time. The next beat goes out when
  // the round before has had its time, beside the late ping: more than the
  // nine pings of one round and the trace at once, never more than two
  // rounds and the trace.
  // Every other ping takes 0.6 s, so that a round's nine are out together
  // even where starting a process is slow (a sanitizer's build, a loaded
  // machine); the late one 2.5 s, over the next beat.
  fakes.set("ping", "default.sleep", "0.6");
  fakes.set("ping", control()[0].IP + ".sleep", "2.5");
  for (const Target& t : datacenter()) fakes.set("traceroute", t.IP + ".sleep", "0.5");
  Options o;
  o.Packets = 1;
  o.HopPackets = 1;
  o.Parallel = 1;
  const auto rep = runWithTargets(o, nullptr, control(), datacenter(), env);
  EXPECT_GE(fakes.maxRunning(), 9 + 1 + 1);
  EXPECT_LE(fakes.maxRunning(), 2 * 9 + 1);
  // Every round's echoes joined, in the order sent: each series in time order.
  for (const List<Result>* group : {&rep->Control, &rep->Targets}) {
    for (const Result& r : *group) {
      EXPECT_GT(r.ping.Sent, 2) << r.target.IP;  // the main round's and beats'
      EXPECT_TRUE(std::is_sorted(r.ping.Samples.begin(), r.ping.Samples.end(),
                                 [](const Sample& a, const Sample& b) { return a.SentMs < b.SentMs; }))
          << r.target.IP;
    }
  }
}

// Also: the short limit of a probe that hangs is its own; a slower probe
// beside it keeps the program's limit and is measured.
TEST_F(RunWithFakes, MeasureTargetsKeepsTableOrder) {
  fakes.set("ping", "198.18.0.1.sleep", "0.6");  // finishes last, after the hang's limit
  fakes.set("ping", "198.18.0.2.hang", "");
  fakes.ping("198.18.0.3", replyLines(4, 1, 1));
  const RunProbes probes{RunSettings{}, "en", ProbeTools{}, env};
  const List<Result> r = measureEach(control(), {4, 4, 4}, probes);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].target.IP, "198.18.0.1");
  EXPECT_EQ(r[0].ping.IP, "198.18.0.1");
  EXPECT_EQ(r[0].ping.Received, 4);
  EXPECT_EQ(r[1].ping.Cause, Cause::TimedOut);
  EXPECT_EQ(r[2].ping.AvgMs, 1);
  EXPECT_TRUE(measureEach({}, {}, probes).present());
}

TEST_F(RunWithFakes, FailingProbesLeaveErrorsAndTheRunGoesOn) {
  fakes.set("ping", "198.18.10.2.hang", "");                      // killed at its limit
  fakes.set("traceroute", "198.18.10.1.hang", "");                // killed at its limit
  fakes.trace("198.18.10.3", "  \n");                             // nothing
  fakes.trace("198.18.10.4", "traceroute to 198.18.10.4\n");      // no hop line
  fakes.trace("198.18.10.5", std::string(2u << 20, '\x01'));      // binary junk
  std::vector<Call> calls;
  const auto rep = run(Options{}, &calls);

  EXPECT_EQ(rep->Targets[1].ping.Error, "timed out");
  EXPECT_FALSE(rep->Targets[1].ping.Measured());
  EXPECT_EQ(rep->Paths[0].Error, "traceroute unavailable: timed out");
  EXPECT_EQ(rep->Paths[2].Error, "traceroute returned nothing");
  EXPECT_EQ(rep->Paths[3].Error, "no hop answered");
  EXPECT_EQ(rep->Paths[4].Error, "traceroute printed nothing this program can read");
  for (int i : {0, 2, 3, 4}) {
    EXPECT_FALSE(rep->Paths[i].Hops.present());
    EXPECT_FALSE(rep->Paths[i].Findings.present());
    EXPECT_FALSE(rep->Paths[i].Culprit.has_value());
  }
  EXPECT_TRUE(rep->Paths[5].Error.empty());
  // The protocol is complete whatever failed; the groups that the failures
  // leave undecided may add a line for their confirmation pings.
  std::size_t confirming = 0;
  int ticks = 0;  // the main round's echo intervals, as many as passed
  for (const Call& c : calls) {
    confirming += c.line.rfind("more echo requests", 0) == 0;
    ticks += c.phase == 1 && c.line.empty() && c.done > 0;
  }
  EXPECT_EQ(calls.size(), 24u + confirming + ticks);
  EXPECT_NE(std::find(calls.begin(), calls.end(), Call{3, 6, 6, calls.back().label, ""}), calls.end());
}

// The loopback check finds a probe that cannot measure before any target is
// touched, and the report says why instead of claiming loss.
TEST_F(RunWithFakes, ProbesThatCannotMeasureAreFoundFirst) {
  fakes.recordCalls();
  fakes.ping("127.0.0.1", hopwise_test::fixture("iputils/ping_not_permitted.txt"));
  fakes.set("ping", "127.0.0.1.exit", "2");
  const auto noPing = run(Options{});
  EXPECT_EQ(fakes.calls().size(), 4u) << "only the check ran: -V and the loopback, for each program";
  ASSERT_EQ(noPing->Control.size() + noPing->Targets.size(), 9u);
  for (const auto* list : {&noPing->Control, &noPing->Targets}) {
    for (const Result& r : *list) {
      EXPECT_FALSE(r.ping.Measured()) << r.target.IP;
      EXPECT_EQ(r.ping.Error, "ping was not permitted to open its network socket");
      EXPECT_EQ(r.ping.IP, r.target.IP);
    }
  }
  EXPECT_FALSE(noPing->Paths.present());
  ASSERT_EQ(noPing->Conclusions.size(), 1u);
  EXPECT_EQ(noPing->Conclusions[0].Title, TextsIn("en")("c.noping.title"));
  EXPECT_EQ(noPing->Conclusions[0].Action, TextsIn("en")("c.noping.action.denied"));
  EXPECT_EQ(noPing->OverallState, "DEGRADED");

  // Only traceroute fails: the pings are judged as usual, no target is traced.
  std::filesystem::remove(fakes.dir() / "ping" / "127.0.0.1");
  std::filesystem::remove(fakes.dir() / "ping" / "127.0.0.1.exit");
  std::filesystem::remove(fakes.dir() / "state" / "calls");
  fakes.trace("127.0.0.1", hopwise_test::fixture("traceroute/traceroute_not_permitted.txt"));
  const auto noTrace = run(Options{});
  int traces = 0;
  for (const std::string& c : fakes.calls()) traces += c.rfind("traceroute -n", 0) == 0;
  EXPECT_EQ(traces, 1);
  for (const Result& r : noTrace->Targets) EXPECT_EQ(r.ping.Received, 30) << r.target.IP;
  ASSERT_EQ(noTrace->Paths.size(), 6u);
  for (const Path& p : noTrace->Paths) {
    EXPECT_EQ(p.Error, "traceroute was not permitted to send");
    EXPECT_EQ(p.Site, p.Target == "198.18.10.5" || p.Target == "198.18.10.6" ? "miami" : "orlando");
    EXPECT_FALSE(p.Hops.present());
  }
  ASSERT_EQ(noTrace->Conclusions.size(), 3u);
  EXPECT_EQ(noTrace->Conclusions[2].Level, "INFO");
  EXPECT_EQ(noTrace->Conclusions[2].Title, TextsIn("en")("c.notrace.title"));
  EXPECT_EQ(noTrace->OverallState, "OK");

  // A check that runs out of time proves nothing: the run goes on.
  std::filesystem::remove(fakes.dir() / "traceroute" / "127.0.0.1");
  fakes.set("ping", "127.0.0.1.hang", "");
  fakes.set("traceroute", "127.0.0.1.hang", "");
  const auto slow = run(Options{});
  EXPECT_EQ(slow->Targets.size(), 6u);
  EXPECT_EQ(slow->Paths.size(), 6u);
  for (const Path& p : slow->Paths) EXPECT_NE(p.Error, "traceroute unavailable: timed out");
}

// No route anywhere: the machine has no network. Not loss.
TEST_F(RunWithFakes, NoRouteAnywhereIsNoNetwork) {
  fakes.ping("default", hopwise_test::fixture("iputils/ping_no_route_20240905.txt"));
  fakes.set("ping", "default.exit", "2");
  for (const auto& t : datacenter()) fakes.trace(t.IP, hopwise_test::fixture("traceroute/traceroute_no_route.txt"));
  const auto rep = run(Options{});
  for (const auto* list : {&rep->Control, &rep->Targets}) {
    for (const Result& r : *list) {
      EXPECT_FALSE(r.ping.Measured()) << r.target.IP;
      EXPECT_EQ(r.ping.LossPct, 0) << r.target.IP;
    }
  }
  for (const Path& p : rep->Paths) EXPECT_EQ(p.Error, TextsIn("en")("err.noroute"));
  ASSERT_EQ(rep->Conclusions.size(), 1u);
  EXPECT_EQ(rep->Conclusions[0].Title, "This machine has no working network connection");
  EXPECT_EQ(rep->Conclusions[0].Level, "CRITICAL");
  EXPECT_EQ(rep->OverallState, "CRITICAL");
}

TEST_F(RunWithFakes, LossAfterTheMiddleRouterIsJudged) {
  // From the middle router on, 3 in 10 echo requests are lost: a suspect
  // segment on each path.
  fakes.ping("198.18.7.2", replyLines(42, 12.3, 57));
  for (const auto& t : datacenter()) fakes.ping(t.IP, replyLines(21, 12.3, 57));
  const auto rep = run(Options{});
  ASSERT_EQ(rep->Paths.size(), 6u);
  for (const Path& p : rep->Paths) {
    ASSERT_TRUE(p.Culprit.has_value()) << p.Target;
    EXPECT_EQ(p.Culprit->Hop, 2);
    EXPECT_EQ(p.Culprit->Segment, "198.18.7.1 -> 198.18.7.2");
    // Each address is judged on everything it answered in the run: the
    // middle router on its one series for all six paths, the target on its
    // own series.
    EXPECT_EQ(p.Hops[1].LossPct, 30);
    EXPECT_EQ(p.Hops[1].Samples.size(), 60u);
    EXPECT_EQ(p.Hops[4].Samples.size(), 30u);
    EXPECT_EQ(p.LossAtDest, 30);
  }
  EXPECT_EQ(rep->OverallState, "CRITICAL");
}

// The route of traceLines in tracepath's words: hop 1 twice (after the MTU
// line), "no reply" for a hop that never answered, "reached" at the end.
std::string tracepathLines(const std::vector<std::string>& hops) {
  std::string out = " 1?: [LOCALHOST]                      pmtu 1500\n";
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    if (hops[i].empty()) {
      out += " " + n + ":  no reply\n";
      continue;
    }
    const std::string line =
        " " + n + ":  " + hops[i] + "   1.000ms" + (i + 1 == hops.size() ? " reached" : " ") + "\n";
    out += i == 0 ? line + line : line;
  }
  return out + "     Resume: pmtu 1500 hops " + std::to_string(hops.size()) + " back 4 \n";
}

// The same in inetutils' traceroute's words.
std::string inetutilsTraceLines(const std::string& target, const std::vector<std::string>& hops) {
  std::string out = "traceroute to " + target + " (" + target + "), 24 hops max\n";
  for (std::size_t i = 0; i < hops.size(); ++i) {
    out += "  " + std::to_string(i + 1) + "   ";
    out += (hops[i].empty() ? "*  * " : hops[i] + "  1.000ms  1.100ms ") + "\n";
  }
  return out;
}

// n replies and the summary in BusyBox ping's words.
std::string busyboxReplies(int n, int of) {
  std::string out = "PING 198.18.0.1 (198.18.0.1): 56 data bytes\n";
  for (int i = 0; i < n; ++i) {
    out += "64 bytes from 198.18.0.1: seq=" + std::to_string(i) + " ttl=57 time=12.300 ms\n";
  }
  return out + "\n--- 198.18.0.1 ping statistics ---\n" + std::to_string(of) + " packets transmitted, " +
         std::to_string(n) + " packets received\n";
}

// The same loss as above, measured with the other programs a desktop may
// have: the same verdicts, and the report names the programs it used.
std::vector<std::string> conclusionTexts(const Report& r) {
  std::vector<std::string> out;
  for (const Conclusion& c : r.Conclusions) out.push_back(c.Level + " " + c.Title + " | " + c.Measured);
  return out;
}

// Two dead ends through the whole run: a black hole (the trace ends in
// stars after hop 3 while the target loses every echo request) and a
// routing loop (two routers alternating up to the TTL limit). Neither is
// called clean, the loop's routers show their figures at every hop, and the
// stored report, read back, is judged the same.
TEST_F(RunWithFakes, BlackHoleAndRoutingLoopAreNamedAsSuch) {
  const std::string hole = "198.18.10.1", looped = "198.18.10.5";
  fakes.ping(hole, hopwise_test::fixture("iputils/ping_no_reply.txt"));
  fakes.trace(hole, hopwise_test::fixture("traceroute/traceroute_black_hole_2.1.6.txt"));
  fakes.trace(looped, hopwise_test::fixture("traceroute/traceroute_routing_loop_2.1.6.txt"));
  const auto rep = run(Options{});
  ASSERT_TRUE(rep);
  const Path& h = rep->Paths[0];
  const Path& l = rep->Paths[4];
  ASSERT_EQ(h.Target, hole);
  ASSERT_EQ(l.Target, looped);

  // The stored meaning stays: the last measured hop stands for the destination.
  EXPECT_TRUE(h.ReachedDest);
  EXPECT_EQ(h.LossAtDest, 0);
  EXPECT_FALSE(h.Culprit);
  ASSERT_EQ(l.Hops.size(), 24u);
  for (const Hop& hop : l.Hops) {
    EXPECT_TRUE(hop.HasData) << "hop " << hop.Index;
    EXPECT_EQ(hop.AvgMs, 12.3) << "hop " << hop.Index;
  }
  EXPECT_FALSE(l.Findings.present()) << l.Findings[0].Type << " at hop " << l.Findings[0].Hop;

  const TextsIn t("en");
  const std::vector<std::string> got = conclusionTexts(*rep);
  const auto has = [&](const std::string& title) {
    return std::any_of(got.begin(), got.end(), [&](const std::string& c) { return c.find(title) != std::string::npos; });
  };
  EXPECT_TRUE(has("CRITICAL " + t("c.deadend.title", hole, 3))) << ::testing::PrintToString(got);
  EXPECT_TRUE(has("CRITICAL " + t("c.loop.title", looped, 5))) << ::testing::PrintToString(got);

  // The .txt: no "No loss persisting" for either; each says how it ends.
  const std::string txt = RenderText(*rep);
  const auto count = [&](const std::string& s) {
    std::size_t n = 0;
    for (auto at = txt.find(s); at != std::string::npos; at = txt.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(t("path.clean")), 4u);
  EXPECT_EQ(count(">> " + t("trace.deadend", hole, 3)), 1u);
  EXPECT_EQ(count(">> " + t("trace.loop", 5, "198.18.7.3, 198.18.7.4", looped).substr(0, 60)), 1u);
  EXPECT_EQ(count("    24   198.18.7.4       hop4.lab"), 1u) << txt;

  // Read back from its .json, the report is judged the same.
  std::string json;
  ASSERT_FALSE(EncodeReportJSON(*rep, json));
  Report back;
  ASSERT_FALSE(ParseReport(json, back));
  Rejudge(back, "en");
  EXPECT_EQ(conclusionTexts(back), got);
  EXPECT_EQ(back.OverallState, rep->OverallState);
}

TEST_F(RunWithFakes, OtherProbeProgramsGiveTheSameVerdicts) {
  const std::vector<std::string> route = {"198.18.7.1", "198.18.7.2", "198.18.7.2", ""};
  struct Case {
    const char* method;
    std::function<void()> machine;
  } cases[] = {
      {"system ping/tracepath (linux)",
       [&] {
         fakes.keepOnly({"ping", "tracepath"});
         fakes.set("tracepath", "version", hopwise_test::fixture("tracepath/tracepath_version.txt"));
         fakes.set("tracepath", "127.0.0.1", hopwise_test::fixture("tracepath/tracepath_loopback.txt"));
         for (const auto& t : datacenter()) {
           std::vector<std::string> hops = route;
           hops.push_back(t.IP);
           fakes.set("tracepath", t.IP, tracepathLines(hops));
         }
         fakes.ping("198.18.7.2", replyLines(42, 12.3, 57));
         for (const auto& t : datacenter()) fakes.ping(t.IP, replyLines(21, 12.3, 57));
       }},
      {"system busybox ping/inetutils traceroute (linux)",
       [&] {
         fakes.keepOnly({"ping", "traceroute"});
         fakes.set("ping", "version", hopwise_test::fixture("busybox/ping_version.txt"));
         fakes.ping("127.0.0.1", hopwise_test::fixture("busybox/ping_loopback.txt"));
         // Each series as many replies as it asks for: 30 per target, 60 for a router.
         fakes.ping("default", busyboxReplies(30, 30));
         fakes.ping("198.18.7.1", busyboxReplies(60, 60));
         fakes.set("traceroute", "version", hopwise_test::fixture("inetutils/traceroute_version.txt"));
         fakes.trace("127.0.0.1", hopwise_test::fixture("inetutils/traceroute_loopback.txt"));
         for (const auto& t : datacenter()) {
           std::vector<std::string> hops = route;
           hops.push_back(t.IP);
           fakes.trace(t.IP, inetutilsTraceLines(t.IP, hops));
         }
         fakes.ping("198.18.7.2", busyboxReplies(42, 60));
         for (const auto& t : datacenter()) fakes.ping(t.IP, busyboxReplies(21, 30));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    c.machine();
    const auto rep = run(Options{});
    EXPECT_EQ(rep->Method, c.method);
    ASSERT_EQ(rep->Paths.size(), 6u);
    for (const Path& p : rep->Paths) {
      EXPECT_TRUE(p.Error.empty()) << p.Error;
      ASSERT_EQ(p.Hops.size(), 5u);
      ASSERT_TRUE(p.Culprit.has_value()) << p.Target;
      EXPECT_EQ(p.Culprit->Hop, 2);
      EXPECT_EQ(p.Culprit->Segment, "198.18.7.1 -> 198.18.7.2");
      EXPECT_EQ(p.Hops[1].LossPct, 30);
    }
    EXPECT_EQ(rep->OverallState, "CRITICAL");
  }
}

// The run speaks the language it started in to the end, whatever the
// window switches to after its first progress call.
TEST_F(RunWithFakes, TheLanguageAtTheStartIsTheRunsThroughout) {
  SetLang("pt");
  std::vector<Call> calls;
  ProgressFn fn = [&calls](int p, int t, int d, const std::string& l, const std::string& line) {
    calls.push_back({p, t, d, l, line});
    SetLang("es");
  };
  const auto rep = runWithTargets(Options{}, fn, control(), datacenter(), env);
  SetLang("en");
  const TextsIn pt("pt");
  EXPECT_EQ(rep->Language, "pt");
  EXPECT_EQ(rep->Method, pt("method.unix", "ping", "traceroute", "linux"));
  EXPECT_EQ(calls[1].line.find("perda"), 17u);
  for (const Call& c : calls) EXPECT_EQ(c.label, pt("step." + std::to_string(c.phase)));
  EXPECT_EQ(rep->Paths[0].Label, pt("tgt.orl.edge_a"));
  bool silentHop = false;
  for (const Finding& f : rep->Paths[0].Findings) {
    if (f.Type != "NO_ICMP_REPLY") continue;
    EXPECT_EQ(f.Note, pt("find.noicmp"));
    silentHop = true;
  }
  EXPECT_TRUE(silentHop);
  for (const Conclusion& c : rep->Conclusions) {
    EXPECT_NE(c.ConfidenceReason, TextsIn("es")("c.ctrl.ok.conf"));
  }
  EXPECT_EQ(rep->Conclusions[0].ConfidenceReason, pt("c.ctrl.ok.conf"));
}

// A group whose counts cannot decide gets more echo requests within its
// budget, and so do the other groups, measured at the same moments as ever;
// the progress shows it, the series keep them.
TEST_F(RunWithFakes, UndecidedGroupsGetConfirmationPings) {
  // Each Miami address loses one of its 30 echo requests: 2 of 60 is neither
  // loss nor clean.
  fakes.ping("198.18.10.5", replyLines(29, 12.3, 57));
  fakes.ping("198.18.10.6", replyLines(29, 12.3, 57));
  std::vector<Call> calls;
  const auto rep = run(Options{}, &calls);
  ASSERT_TRUE(rep);
  const std::vector<Call> confirming = [&] {
    std::vector<Call> out;
    for (const Call& c : calls) {
      if (c.line.rfind("more echo requests", 0) == 0) out.push_back(c);
    }
    return out;
  }();
  ASSERT_FALSE(confirming.empty());
  const TextsIn en("en");
  EXPECT_EQ(confirming[0], (Call{3, 6, 6, en("step.3"), en("step.confirm", "MIAMI")}));
  const int64_t sent = rep->Targets[4].ping.Sent;
  EXPECT_GT(sent, 30);
  EXPECT_LE(sent, 30 + 10);
  for (const auto* group : {&rep->Control, &rep->Targets}) {
    for (const Result& r : *group) EXPECT_EQ(r.ping.Sent, sent) << r.target.IP;
  }
  // The last hop shows the figures of its target's whole series.
  EXPECT_EQ(rep->Paths[4].Hops[4].LossPct, rep->Targets[4].ping.LossPct);
}

TEST_F(RunWithFakes, ThreadsThatCannotStartRunInline) {
  // After four threads the system has none left to give.
  auto left = std::make_shared<std::atomic<int>>(4);
  env.startThread = [left](std::function<void()> body) {
    if (left->fetch_sub(1) <= 0) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(body));
  };
  const auto rep = run(Options{});
  EXPECT_LE(left->load(), 0) << "every start went through the run's starter";
  for (const auto& r : rep->Targets) EXPECT_EQ(r.ping.Received, 30) << r.target.IP;
  for (const auto& p : rep->Paths) EXPECT_TRUE(p.Hops[0].HasData) << p.Target;
}

TEST(RunOptions, TimeZoneFields) {
  // A fixed zone three hours west of UTC.
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "<-03>3", 1);
  FakeProbes fakes;
  const auto rep = runWithTargets(Options{}, nullptr, {}, {}, fakes.env());
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(rep->LocalZone, "-03");
  const int utcHour = std::stoi(rep->StartUTC.substr(11, 2));
  const int localHour = std::stoi(rep->StartLocal.substr(11, 2));
  EXPECT_EQ((utcHour - localHour + 24) % 24, 3);
  EXPECT_TRUE(rep->Control.present());
  EXPECT_TRUE(rep->Control.empty());
  EXPECT_FALSE(rep->Paths.present());
}

}  // namespace
}  // namespace diag
