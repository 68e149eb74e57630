// Faults of the probe programs as a whole diagnosis meets them: programs that
// are missing, a traceroute that prints far more hops than it was allowed,
// and the output formats of other ping and traceroute programs. (Hung,
// failing and runaway probes one at a time are covered by the command, probe,
// run and hygiene tests.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/run.h"
#include "fakes/fake_probes.h"
#include "probe/probe_read.h"
#include "probe/probe_unix.h"
#include "text/i18n.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;
using hopwise_test::replyLines;
using hopwise_test::traceLines;

std::vector<Target> control() { return hopwise_test::labControlTargets(); }
std::vector<Target> datacenter() { return hopwise_test::labDatacenterTargets(); }
std::string noName(const std::string&) { return ""; }

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLang("en");
    env.reverseLookup = noName;
  }
  void TearDown() override { SetLang("en"); }
  FakeProbes fakes;  // also cuts the test off the network
  ProbeEnv env = fakes.env();
};

// A machine without ping and traceroute must not look healthy, nor sick: the
// run stops after its check, every target unmeasured with the reason, no
// path, and one conclusion that says what to install. It ends at once.
TEST_F(Faults, RunWithoutPingOrTraceroute) {
  const char* path = getenv("PATH");
  const std::string saved = path ? path : "";
  std::filesystem::create_directories(fakes.dir() / "empty");
  setenv("PATH", (fakes.dir() / "empty").c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  const auto rep = runWithTargets(Options{}, nullptr, control(), datacenter(), env);
  const auto took = std::chrono::steady_clock::now() - start;
  setenv("PATH", saved.c_str(), 1);

  EXPECT_LT(took, 5s);
  ASSERT_EQ(rep->Control.size(), 3u);
  ASSERT_EQ(rep->Targets.size(), 6u);
  for (const auto* list : {&rep->Control, &rep->Targets}) {
    for (const Result& r : *list) {
      EXPECT_EQ(r.ping.Error, TextsIn("en")("err.ping.missing")) << r.target.IP;
      EXPECT_EQ(r.ping.Cause, Cause::Missing) << r.target.IP;
      EXPECT_EQ(r.ping.Sent, 0) << r.target.IP;
      EXPECT_EQ(r.ping.LossPct, 0) << r.target.IP;
    }
  }
  EXPECT_FALSE(rep->Paths.present());
  ASSERT_EQ(rep->Conclusions.size(), 1u);
  EXPECT_EQ(rep->Conclusions[0].Action, TextsIn("en")("c.noping.action.missing"));
  EXPECT_EQ(rep->OverallState, "DEGRADED");
}

// traceroute -m N prints at most N hop lines. A program that prints more
// (a wrapper, a different tool, a hostile one) must not turn each extra line
// into a ping of its own: thousands of lines would mean thousands of
// addresses probed and a run that never ends.
TEST_F(Faults, HopLinesBeyondTheLargestTTLAreNotProbed) {
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) {
    many.push_back("198.19." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
  }
  fakes.trace("default", traceLines("198.18.10.1", many));
  fakes.ping("default", replyLines(70, 12.3, 57));

  const TraceResult t = TracePath("198.18.10.1", 24, 1500ms, "en", Tracer{}, env);
  ASSERT_FALSE(t.err.has_value());
  EXPECT_EQ(t.hops, std::vector<std::string>(many.begin(), many.begin() + 24));

  fakes.recordCalls();
  Options o;
  o.MaxTTL = 5;
  const auto rep = runWithTargets(o, nullptr, control(), datacenter(), env);
  for (const Path& p : rep->Paths) EXPECT_EQ(p.Hops.size(), 5u) << p.Target;
  int pings = 0;
  for (const std::string& c : fakes.calls()) pings += c.rfind("ping -n ", 0) == 0;
  // The loopback check, the nine targets, and the five routers that every
  // path shows, once each.
  EXPECT_EQ(pings, 1 + 9 + 5);
}

// Other programs' formats are not guessed at: each dialect's reader reads its
// own form only (iputils' also reads inetutils' and macOS' replies, which
// share it; the traceroute reader also BusyBox's and inetutils' hop lines),
// and the rest gives no replies and no hops, never a made-up figure.
TEST(ForeignFormats, WhatIsReadAndWhatIsNot) {
  // Each reader reads its own dialect's form and nothing else.
  struct PingCase {
    const char* name;
    std::string output;
    std::size_t iputils, busybox;  // replies read by each reader
  } pings[] = {
      {"busybox ping", "64 bytes from 198.18.0.1: seq=0 ttl=57 time=12.345 ms\n", 0, 1},
      {"windows ping", "Reply from 198.18.0.1: bytes=32 time=12ms TTL=57\n", 0, 0},
      {"fping", "198.18.0.1 : [0], 64 bytes, 12.3 ms (12.3 avg, 0% loss)\n", 0, 0},
      {"macOS ping", "64 bytes from 198.18.0.1: icmp_seq=0 ttl=57 time=12.345 ms\n", 1, 0},
      {"inetutils ping", "64 bytes from 198.18.0.1: icmp_seq=0 ttl=57 time=12.345 ms\n", 1, 0},
  };
  for (const PingCase& c : pings) {
    EXPECT_EQ(parseReplies(c.output).size(), c.iputils) << c.name;
    EXPECT_EQ(parseBusyBoxReplies(c.output).size(), c.busybox) << c.name;
  }

  struct TraceCase {
    const char* name;
    std::string output;
    std::vector<std::string> traceroute, tracepath;  // hops read by each reader
  } traces[] = {
      {"tracepath", " 1?: [LOCALHOST]   pmtu 1500\n 1:  198.18.1.1   0.101ms\n", {}, {"198.18.1.1"}},
      {"mtr --report", "  1.|-- 198.18.1.1   0.0%    10    0.1   0.1\n", {}, {}},
      {"busybox traceroute", " 1  198.18.1.1  0.101 ms  0.090 ms\n 2  *  *\n", {"198.18.1.1", ""}, {}},
      {"inetutils traceroute", "  1   198.18.1.1  0.101ms  0.090ms \n", {"198.18.1.1"}, {}},
  };
  for (const TraceCase& c : traces) {
    EXPECT_EQ(parseHops(c.output), c.traceroute) << c.name;
    EXPECT_EQ(parseTracepath(c.output).hops, c.tracepath) << c.name;
  }
}

}  // namespace
}  // namespace diag
