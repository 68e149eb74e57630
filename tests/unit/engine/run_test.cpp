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

#include "engine/run.h"
#include "fakes/fake_probes.h"
#include "probe/stats.h"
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
    fakes.ping("default", replyLines(20, 12.3, 57));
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
  std::vector<Call> want = {
      {1, 3, 0, h1, ""},
      {1, 3, 1, h1, "198.18.0.1       loss   0.0%   latency   12.3ms"},
      {1, 3, 2, h1, "198.18.0.2       loss 100.0%   latency        -"},
      {1, 3, 3, h1, "198.18.0.3       loss   0.0%   latency   12.3ms"},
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

  EXPECT_EQ(rep->Version, "1.1");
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
    // Its own 20 echo requests and the 10 it answered as the last hop of its path.
    EXPECT_EQ(rep->Targets[i].ping.Sent, 30);
    EXPECT_EQ(rep->Targets[i].ping.AvgMs, 12.3);
  }
  // As many as a datacenter target gets: 10 in phase 1, 10 beside phase 2.
  EXPECT_EQ(rep->Control[0].ping.Sent, 20);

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
  // The repeated address and the '*' hop are not measured.
  EXPECT_TRUE(p.Hops[1].HasData);
  EXPECT_FALSE(p.Hops[2].HasData);
  EXPECT_EQ(p.Hops[2].IP, "198.18.7.2");
  EXPECT_TRUE(p.Hops[2].RDNS.empty());
  EXPECT_FALSE(p.Hops[3].HasData);
  EXPECT_EQ(p.Hops[3].IP, "");
  EXPECT_TRUE(p.Hops[4].HasData);
  EXPECT_EQ(p.Hops[4].Index, 5);
  EXPECT_TRUE(p.ReachedDest);
  EXPECT_EQ(p.LossAtDest, 0);
  EXPECT_FALSE(p.Culprit.has_value());
  ASSERT_TRUE(p.Findings.present());  // the two unmeasured hops
  EXPECT_EQ(p.Findings.size(), 2u);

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
    std::string control, controlAgain, target, hop, trace;
  } cases[] = {
      {Options{}, "-c 10 -i 0.25 -W 1", "-c 10 ", "-c 20 -i 0.25 -W 1", "-c 10 -i 0.25 -W 1", "-w 1 -m 24"},
      {Options{"", 50, 50, 50, 0, 0ns, true}, "-c 5 ", "-c 5 ", "-c 10 ", "-c 5 ", "-w 1 -m 18"},
      {Options{"", 7, 3, 9, 2, 3500ms, false}, "-c 3 -i 0.25 -W 3", "-c 4 ", "-c 7 ", "-c 3 ", "-w 3 -m 9"},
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
      // A control address is pinged in phase 1, then for the rest of its
      // share beside phase 2; a datacenter address is pinged as a target
      // first, then as the last hop of its path. With 7 echo requests per
      // target the groups cannot be cleared, and their targets also get
      // confirmation pings of 5 (beside phase 3) or 8 (after it).
      const bool controlIP = ip.rfind("198.18.0.", 0) == 0;
      const bool targetIP = controlIP || ip.rfind("198.18.10.", 0) == 0;
      if (c.opt.Packets == 7 && !trace && targetIP &&
          (call.find("-c 5 ") != std::string::npos || call.find("-c 8 ") != std::string::npos)) {
        ++confirmations;
        continue;
      }
      const int nth = trace ? 0 : callsTo[ip]++;
      const std::string& want = trace       ? c.trace
                                : controlIP ? (nth == 0 ? c.control : c.controlAgain)
                                : targetIP  ? (nth == 0 ? c.target : c.hop)
                                            : c.hop;
      if (trace) EXPECT_EQ(call.rfind("traceroute -n -q 2 ", 0), 0u) << call;
      EXPECT_NE(call.find(want), std::string::npos) << call << " should hold " << want;
    }
    // The check: what the two programs are, then one ping and a one-hop trace
    // of the loopback, at the run's wait.
    const std::string w = c.trace.substr(0, c.trace.find(" -m"));
    std::sort(checks.begin(), checks.end());
    EXPECT_EQ(checks, (std::vector<std::string>{"ping -V", "ping -n -c 1 -i 0.25 -W" + w.substr(2) + " 127.0.0.1",
                                                "traceroute -V", "traceroute -n -q 2 " + w + " -m 1 127.0.0.1"}));
    // Then 3 + 6 + 3 pings, 6 traces, and per path the two routers and the
    // target. Clean answers at the schedule's counts leave nothing to
    // confirm; 7 clean answers per target are too few to clear a group.
    EXPECT_EQ(fakes.calls().size() - confirmations, 4u + 3u + 6u + 3u + 6u + 6u * 3u)
        << ::testing::PrintToString(fakes.calls());
    EXPECT_EQ(confirmations > 0, c.opt.Packets == 7) << confirmations;
  }
}

TEST_F(RunWithFakes, ConcurrencyIsBoundedAndTasksStartAtOnce) {
  fakes.recordCalls();
  // Each ping of the step that measures the datacenter targets (and the
  // control targets' second halves) waits until `n` fakes run at once (at
  // most 20 s), so the count does not hang on how fast a busy machine starts
  // them; the wait is withdrawn when the paths are traced, where targets are
  // hops.
  std::vector<Target> stepTwo = datacenter();
  for (const Target& t : control()) stepTwo.push_back(t);
  std::string n;
  const ProgressFn awaitInStepTwo = [&](int phase, int, int done, const std::string&,
                                        const std::string&) {
    for (const Target& t : stepTwo) {
      const auto file = fakes.dir() / "ping" / (t.IP + ".await");
      if (phase == 2 && done == 0) fakes.set("ping", t.IP + ".await", n);
      if (phase == 3) std::filesystem::remove(file);
    }
  };
  Options o;
  o.Parallel = 3;
  n = "3";
  runWithTargets(o, awaitInStepTwo, control(), datacenter(), env);
  EXPECT_EQ(fakes.maxRunning(), 3);

  // With the default of 8 the six datacenter targets and two of the control
  // targets' second halves run at once.
  std::filesystem::remove(fakes.dir() / "state" / "max");
  n = "8";
  runWithTargets(Options{}, awaitInStepTwo, control(), datacenter(), env);
  EXPECT_EQ(fakes.maxRunning(), 8);
}

// Also: the short limit of a probe that hangs is its own; a slower probe
// beside it keeps the program's limit and is measured.
TEST_F(RunWithFakes, MeasureTargetsKeepsTableOrder) {
  fakes.set("ping", "198.18.0.1.sleep", "0.6");  // finishes last, after the hang's limit
  fakes.set("ping", "198.18.0.2.hang", "");
  fakes.ping("198.18.0.3", replyLines(4, 1, 1));
  const List<Result> r = measureTargets(control(), 4, 1500ms, 8, "en", PingDialect::Iputils, env);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].target.IP, "198.18.0.1");
  EXPECT_EQ(r[0].ping.IP, "198.18.0.1");
  EXPECT_EQ(r[0].ping.Received, 4);
  EXPECT_EQ(r[1].ping.Cause, Cause::TimedOut);
  EXPECT_EQ(r[2].ping.AvgMs, 1);
  EXPECT_TRUE(measureTargets({}, 4, 1500ms, 8, "en", PingDialect::Iputils, env).present());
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
  for (const Call& c : calls) confirming += c.line.rfind("more echo requests", 0) == 0;
  EXPECT_EQ(calls.size(), 24u + confirming);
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
  for (const Result& r : noTrace->Targets) EXPECT_EQ(r.ping.Received, 20) << r.target.IP;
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
  // From the middle router on, 3 of 10 hop pings are lost: a suspect segment
  // on each path. (The targets' own 20-ping series lose 13 of 20.)
  fakes.ping("198.18.7.2", replyLines(7, 12.3, 57));
  for (const auto& t : datacenter()) fakes.ping(t.IP, replyLines(7, 12.3, 57));
  const auto rep = run(Options{});
  ASSERT_EQ(rep->Paths.size(), 6u);
  for (const Path& p : rep->Paths) {
    ASSERT_TRUE(p.Culprit.has_value()) << p.Target;
    EXPECT_EQ(p.Culprit->Hop, 2);
    EXPECT_EQ(p.Culprit->Segment, "198.18.7.1 -> 198.18.7.2");
    // Each address is judged on everything it answered in the run: the
    // middle router on its pings in all six paths, the target on its hop
    // pings and its own series (3 + 13 lost of 10 + 20).
    EXPECT_EQ(p.Hops[1].LossPct, 30);
    EXPECT_EQ(p.Hops[1].Samples.size(), 60u);
    EXPECT_EQ(p.Hops[4].Samples.size(), 30u);
    EXPECT_EQ(p.LossAtDest, 53.3);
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
         fakes.ping("198.18.7.2", replyLines(7, 12.3, 57));
         for (const auto& t : datacenter()) fakes.ping(t.IP, replyLines(7, 12.3, 57));
       }},
      {"system busybox ping/inetutils traceroute (linux)",
       [&] {
         fakes.keepOnly({"ping", "traceroute"});
         fakes.set("ping", "version", hopwise_test::fixture("busybox/ping_version.txt"));
         fakes.ping("127.0.0.1", hopwise_test::fixture("busybox/ping_loopback.txt"));
         fakes.ping("default", busyboxReplies(20, 20));
         fakes.set("traceroute", "version", hopwise_test::fixture("inetutils/traceroute_version.txt"));
         fakes.trace("127.0.0.1", hopwise_test::fixture("inetutils/traceroute_loopback.txt"));
         for (const auto& t : datacenter()) {
           std::vector<std::string> hops = route;
           hops.push_back(t.IP);
           fakes.trace(t.IP, inetutilsTraceLines(t.IP, hops));
         }
         fakes.ping("198.18.7.2", busyboxReplies(7, 10));
         for (const auto& t : datacenter()) fakes.ping(t.IP, busyboxReplies(7, 10));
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

// A group whose counts cannot decide gets more echo requests, beside the
// paths and within its budget; the progress shows it, the series keep them.
TEST_F(RunWithFakes, UndecidedGroupsGetConfirmationPings) {
  // Each Miami address loses one of its 20 echo requests (and one of its 10
  // as the last hop): 4 of 60 is neither loss nor clean.
  fakes.ping("198.18.10.5", replyLines(19, 12.3, 57));
  fakes.ping("198.18.10.6", replyLines(19, 12.3, 57));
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
  EXPECT_EQ(confirming[0], (Call{3, 6, 0, en("step.3"), en("step.confirm", "MIAMI")}));
  for (std::size_t i = 4; i < 6; ++i) {
    const Ping& p = rep->Targets[i].ping;
    EXPECT_GT(p.Sent, 30) << rep->Targets[i].target.IP;
    EXPECT_LE(p.Sent, 30 + 10) << rep->Targets[i].target.IP;
  }
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rep->Targets[i].ping.Sent, 30);
  EXPECT_EQ(rep->Control[0].ping.Sent, 20);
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
