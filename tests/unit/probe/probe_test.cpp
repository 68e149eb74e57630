// The probe commands: parsing of real and hostile outputs, and PingHost and
// TracePath end to end against the fake programs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_probes.h"
#include "probe/probe_read.h"
#include "probe/probe_unix.h"
#include "probe/stats.h"
#include "text/i18n.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;
using hopwise_test::fixture;
using hopwise_test::replyLines;

TEST(WaitSeconds, WholeSecondsAtLeastOne) {
  const std::pair<std::chrono::nanoseconds, int64_t> cases[] = {
      {1500ms, 1}, {400ms, 1}, {2900ms, 2}, {0ns, 1}, {3s, 3}, {-5s, 1}};
  for (auto [timeout, want] : cases) EXPECT_EQ(waitSeconds(timeout), want) << timeout.count();
}

TEST(ParseReplies, LineForms) {
  struct Case {
    const char* line;
    int64_t seq;
    double rtt;
    int64_t ttl;
  } cases[] = {
      {"64 bytes from 10.0.0.1: icmp_seq=3 ttl=57 time=12.3 ms", 3, 12.3, 57},
      {"64 bytes from 10.0.0.1: icmp_seq 3 ttl 57 time<1 ms", 3, 1, 57},
      {"icmp_seq=1 ttl=64 time= 0.045 ms", 1, 0.045, 64},
      {"64 bytes from 10.0.0.1: icmp_seq=7 ttl=64 time=0.030 ms (DUP!)", 7, 0.03, 64},
      {"icmp_seq=1 ttl=64 time=. ms", 1, 0, 64},        // not a number
      {"icmp_seq=1 ttl=64 time=1.2.3 ms", 1, 0, 64},    // not one number either
      {"icmp_seq=1 ttl=64 time=12. ms", 1, 12, 64},
      {"icmp_seq=1 ttl=99999999999999999999999 time=5 ms", 1, 5, 0},  // TTL overflow
      {"icmp_seq=99999999999999999999999 ttl=64 time=5 ms", -1, 5, 64},  // no request's number
      {"icmp_seq=1 ttl=64 time=1" "000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       " ms", 1, 0, 64},  // too large to be finite: unreadable, not infinite
  };
  for (const Case& c : cases) {
    const auto s = parseReplies(c.line);
    ASSERT_EQ(s.size(), 1u) << c.line;
    EXPECT_EQ(s[0].Seq, c.seq) << c.line;
    EXPECT_DOUBLE_EQ(s[0].RTT, c.rtt) << c.line;
    EXPECT_EQ(s[0].TTL, c.ttl) << c.line;
    EXPECT_TRUE(s[0].OK);
  }
}

TEST(ParseReplies, RecordedOutputsOfTheRealPing) {
  const auto clean = parseReplies(fixture("iputils/ping_clean.txt"));
  ASSERT_EQ(clean.size(), 10u);
  EXPECT_DOUBLE_EQ(clean[0].RTT, 0.054);
  EXPECT_EQ(clean[0].TTL, 61);
  EXPECT_DOUBLE_EQ(clean[9].RTT, 0.1);

  EXPECT_EQ(parseReplies(fixture("iputils/ping_partial_loss.txt")).size(), 13u);
  // Unreachable notices carry icmp_seq but are not replies.
  EXPECT_TRUE(parseReplies(fixture("iputils/ping_unreachable.txt")).empty());
  EXPECT_TRUE(parseReplies(fixture("iputils/ping_no_reply.txt")).empty());
  EXPECT_TRUE(parseReplies(fixture("iputils/ping_interval_refused.txt")).empty());
}

// The figures agree with the real ping's own summary line (its mdev is the
// same population deviation), to the precision ping prints.
TEST(BuildPingOnRecordedOutput, AgreesWithPingsOwnSummary) {
  for (const char* name : {"iputils/ping_clean.txt", "iputils/ping_partial_loss.txt"}) {
    const std::string out = fixture(name);
    int sent = 0;
    double lossPct = 0, mn = 0, avg = 0, mx = 0, mdev = 0;
    const auto stat = out.find("packets transmitted");
    const auto rtt = out.find("rtt min/avg/max/mdev = ");
    ASSERT_NE(stat, std::string::npos);
    ASSERT_NE(rtt, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + out.rfind('\n', stat) + 1, "%d", &sent), 1);
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("received, ") + 10, "%lf", &lossPct), 1);
    ASSERT_EQ(std::sscanf(out.c_str() + rtt + 23, "%lf/%lf/%lf/%lf", &mn, &avg, &mx, &mdev), 4);

    const Ping p = BuildPing("x", readSeries(PingDialect::Iputils, out, sent).samples);
    EXPECT_NEAR(p.LossPct, lossPct, 0.5) << name;
    EXPECT_NEAR(p.MinMs, mn, 0.0051) << name;
    EXPECT_NEAR(p.AvgMs, avg, 0.0051) << name;
    EXPECT_NEAR(p.MaxMs, mx, 0.0051) << name;
    EXPECT_NEAR(p.JitterMs, mdev, 0.0051) << name;
  }
}

TEST(ParseReplies, InputThatIsNotPingOutput) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131) & 0xff));
  std::string junk;
  while (junk.size() < (4u << 20)) junk += "icmp_seq=1 ttl=";  // never completes a reply
  const std::string cases[] = {
      "",
      binary,
      junk,
      fixture("traceroute/traceroute_clean.txt"),
      // A ping translated by the user's locale: the reason children run with LC_ALL=C.
      "64 Bytes von 10.0.0.1: icmp_seq=1 ttl=57 Zeit=15,9 ms\n",
  };
  for (const auto& c : cases) EXPECT_TRUE(parseReplies(c).empty()) << c.substr(0, 60);

  // Megabytes of genuine replies are all counted.
  EXPECT_EQ(parseReplies(replyLines(50000, 1.5, 60)).size(), 50000u);
}

TEST(ParseHops, LineForms) {
  struct Case {
    const char* output;
    std::vector<std::string> want;
  } cases[] = {
      {"traceroute to 10.0.0.9 (10.0.0.9), 30 hops max, 60 byte packets\n", {}},
      {" 1  * *\n", {""}},
      {" 1  10.0.0.1  1.0 ms 10.0.0.9  2.0 ms\n", {"10.0.0.1"}},
      {" 1  300.1.1.1  1.0 ms\n", {""}},
      {" 1  300.1.1.1  10.0.0.5  1.0 ms\n", {"10.0.0.5"}},
      {" 1  10.0.0.1  1 ms\r\n", {"10.0.0.1"}},
      {"2\t10.1.1.1\n", {"", "10.1.1.1"}},
      {"x 1 10.0.0.1\n\n   \n", {}},
      {" 1  1234.1.1.1  1 ms\n", {""}},
      // Each line is filed under its number; a later line of an answered hop adds nothing.
      {" 2  10.0.0.2\n 4  10.0.0.4\n 3  *\n 3  10.0.0.3\n 2  10.0.0.9\n",
       {"", "10.0.0.2", "10.0.0.3", "10.0.0.4"}},
      {" 0  10.0.0.1\n 256  10.0.0.2\n 99999999999999999999  10.0.0.3\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHops(c.output), c.want) << c.output;
}

TEST(ParseHops, RecordedOutputsOfTheRealTraceroute) {
  EXPECT_EQ(parseHops(fixture("traceroute/traceroute_clean.txt")),
            (std::vector<std::string>{"198.18.1.1", "198.18.2.2", "198.18.3.2", "198.18.4.2"}));
  EXPECT_EQ(parseHops(fixture("traceroute/traceroute_star_hop.txt")),
            (std::vector<std::string>{"198.18.1.1", "", "198.18.3.2", "198.18.4.2"}));
  EXPECT_EQ(parseHops(fixture("traceroute/traceroute_unreachable.txt")),
            (std::vector<std::string>{"198.18.1.1", "198.18.2.2", "198.18.3.2", "", "", ""}));
}

TEST(ParseHops, InputThatIsNotTracerouteOutput) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) & 0xff));
  const std::string ipAddr =
      "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536\n    inet 127.0.0.1/8 scope host lo\n";
  const std::string oneHugeLine(3u << 20, '7');
  for (const std::string& c : {std::string(), binary, ipAddr, oneHugeLine}) {
    EXPECT_TRUE(parseHops(c).empty()) << c.substr(0, 40);
  }
}

class ProbeWithFakes : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLang("en");
    fakes.recordCalls();
  }
  void TearDown() override { SetLang("en"); }
  FakeProbes fakes;
  const ProbeEnv env = fakes.env();  // only a hanging probe's limit is cut short
};

TEST_F(ProbeWithFakes, PingHostArgumentsAndFixture) {
  fakes.ping("198.18.4.2", fixture("iputils/ping_clean.txt"));
  const Ping p = PingHost("198.18.4.2", 10, 1500ms, "en", PingDialect::Iputils, env);
  EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"ping -n -c 10 -i 0.25 -W 1 198.18.4.2"}));
  EXPECT_EQ(p.IP, "198.18.4.2");
  EXPECT_EQ(p.Sent, 10);
  EXPECT_EQ(p.Received, 10);
  EXPECT_EQ(p.LossPct, 0);
  EXPECT_EQ(p.MinMs, 0.05);
  EXPECT_EQ(p.AvgMs, 0.08);
  EXPECT_EQ(p.MaxMs, 0.1);
  EXPECT_EQ(p.TTLs, (List<int64_t>{61}));
  EXPECT_TRUE(p.Error.empty());

  fakes.ping("198.18.4.3", fixture("iputils/ping_partial_loss.txt"));
  const Ping partial = PingHost("198.18.4.3", 20, 2900ms, "en", PingDialect::Iputils, env);
  EXPECT_EQ(fakes.calls().back(), "ping -n -c 20 -i 0.25 -W 2 198.18.4.3");
  EXPECT_EQ(partial.LossPct, 35);  // what the real ping itself reported
}

TEST_F(ProbeWithFakes, PingHostFillsAndTrimsSamples) {
  // No summary: all 20 requested count as sent, 18 to 20 never answered.
  fakes.ping("198.18.0.1", replyLines(17, 10, 55));
  const Ping p = PingHost("198.18.0.1", 20, 1500ms, "en", PingDialect::Iputils, env);
  ASSERT_EQ(p.Samples.size(), 20u);
  EXPECT_EQ(p.LossPct, 15);
  EXPECT_TRUE(p.Samples[16].OK);
  EXPECT_FALSE(p.Samples[17].OK);
  EXPECT_EQ(p.Samples[17].Seq, 18);
  EXPECT_EQ(p.Samples[19].RTT, 0);
  EXPECT_EQ(p.Samples[0].SentMs, -1);  // a probe outside a run has no send times

  fakes.ping("198.18.0.2", replyLines(11, 10, 55));  // icmp_seq=11: no request of -c 10 had it
  const Ping beyond = PingHost("198.18.0.2", 10, 1500ms, "en", PingDialect::Iputils, env);
  EXPECT_EQ(beyond.Samples.size(), 10u);
  EXPECT_EQ(beyond.LossPct, 0);

  // ping -c 0 would never end: a count below one sends one request.
  const Ping zero = PingHost("198.18.0.2", 0, 1500ms, "en", PingDialect::Iputils, env);
  EXPECT_EQ(fakes.calls().back(), "ping -n -c 1 -i 0.25 -W 1 198.18.0.2");
  EXPECT_EQ(zero.Sent, 1);
}

TEST_F(ProbeWithFakes, PingHostRetriesOnceWhenTheIntervalIsRefused) {
  fakes.ping("198.18.0.3", fixture("iputils/ping_interval_refused.txt"));
  fakes.set("ping", "198.18.0.3.retry", replyLines(5, 2, 60));
  ProbeEnv timed = env;
  timed.origin = std::chrono::steady_clock::now();
  const Ping p = PingHost("198.18.0.3", 5, 1500ms, "en", PingDialect::Iputils, timed);
  EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"ping -n -c 5 -i 0.25 -W 1 198.18.0.3",
                                                      "ping -n -c 5 -i 1 -W 1 198.18.0.3"}));
  EXPECT_EQ(p.Received, 5);
  EXPECT_TRUE(p.Error.empty());
  // The retry's requests went out a second apart, from the retry's own start.
  ASSERT_EQ(p.Samples.size(), 5u);
  EXPECT_GE(p.Samples[0].SentMs, 0);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(p.Samples[i].SentMs - p.Samples[i - 1].SentMs, 1000);

  // Debian 13's iputils (20240905) words the refusal otherwise, still naming the interval.
  fakes.ping("198.18.0.2", fixture("iputils/ping_interval_refused_20240905.txt"));
  fakes.set("ping", "198.18.0.2.retry", replyLines(5, 2, 60));
  EXPECT_EQ(PingHost("198.18.0.2", 5, 1500ms, "en", PingDialect::Iputils, env).Received, 5);
  EXPECT_EQ(fakes.calls().back(), "ping -n -c 5 -i 1 -W 1 198.18.0.2");

  // Replies plus a remark about the interval: nothing to retry.
  fakes.ping("198.18.0.4", replyLines(3, 2, 60) + "note: interval rounded\n");
  PingHost("198.18.0.4", 3, 1500ms, "en", PingDialect::Iputils, env);
  EXPECT_EQ(fakes.calls().size(), 5u);

  // The retry is the last attempt even when it fails the same way.
  fakes.ping("198.18.0.5", "ping: bad interval\n");
  fakes.set("ping", "198.18.0.5.retry", "ping: bad interval\n");
  EXPECT_EQ(PingHost("198.18.0.5", 3, 1500ms, "en", PingDialect::Iputils, env).Error,
            "ping printed nothing this program can read");
  EXPECT_EQ(fakes.calls().size(), 7u);
}

TEST_F(ProbeWithFakes, PingHostFailures) {
  // Exit status 1 with replies (some lost): the output still counts.
  fakes.ping("198.18.0.6", replyLines(3, 4, 60));
  fakes.set("ping", "198.18.0.6.exit", "1");
  EXPECT_EQ(PingHost("198.18.0.6", 4, 1500ms, "en", PingDialect::Iputils, env).Received, 3);

  fakes.ping("198.18.0.7", fixture("iputils/ping_unreachable.txt"));
  const Ping none = PingHost("198.18.0.7", 5, 1500ms, "es", PingDialect::Iputils, env);
  EXPECT_EQ(none.Error, "sin respuesta");
  EXPECT_EQ(none.Cause, Cause::NoReply);
  EXPECT_EQ(none.LossPct, 100);
  EXPECT_EQ(none.Samples.size(), 5u);

  // A probe that hangs is killed at its limit, without a retry. Its output
  // is thrown away, so nothing shows that a request went out. The limit is
  // the environment's (0.3 s here), far below the program's own 17 s.
  fakes.set("ping", "198.18.0.8.hang", "");
  const auto start = std::chrono::steady_clock::now();
  const Ping hung = PingHost("198.18.0.8", 5, 1500ms, "en", PingDialect::Iputils, env);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(hung.Error, "timed out");
  EXPECT_FALSE(hung.Measured());
  EXPECT_EQ(hung.LossPct, 0);
  // Started once, not retried. A busy machine may kill the fake before it
  // has logged its call, so the log holds that one call at most.
  const std::vector<std::string> calls = fakes.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_LE(calls.size(), 3u);
  if (calls.size() == 3u) EXPECT_EQ(calls.back(), "ping -n -c 5 -i 0.25 -W 1 198.18.0.8");
}

TEST_F(ProbeWithFakes, PingHostWithoutAPingProgram) {
  const char* path = getenv("PATH");
  const std::string saved = path ? path : "";
  std::filesystem::create_directories(fakes.dir() / "empty");
  setenv("PATH", (fakes.dir() / "empty").c_str(), 1);  // a folder without any program
  const Ping p = PingHost("198.18.0.9", 4, 1500ms, "en", PingDialect::Iputils, env);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(p.Error, "ping could not be started: it is not installed or not on the search path");
  EXPECT_FALSE(p.Measured());
  EXPECT_EQ(p.LossPct, 0);
  EXPECT_FALSE(p.Samples.present());
}

// What the real programs print when they cannot measure (recorded with
// iputils ping 20221126 and traceroute 2.1.2, see the fixtures), against
// what they print when requests went out and came back or not.
TEST_F(ProbeWithFakes, PingThatCouldNotMeasureIsNotLoss) {
  struct Case {
    const char* name;
    std::string output;
    const char* exit;
    std::string error;  // empty: measured
    double loss;
  } cases[] = {
      {"no capability, newer iputils", fixture("iputils/ping_not_permitted.txt"), "2",
       "ping was not permitted to open its network socket", 0},
      {"no capability, older wording", fixture("iputils/ping_not_permitted_no_hint.txt"), "2",
       "ping was not permitted to open its network socket", 0},
      {"socket denied", "ping: socket: Permission denied\n", "2",
       "ping was not permitted to open its network socket", 0},
      {"only lo up", fixture("iputils/ping_no_route_20240905.txt"), "2",
       "no route: this machine has no network path to the address", 0},
      {"empty output", "", "0", "ping printed nothing this program can read", 0},
      {"usage text", "Usage: ping [-aAbBdDfhLnOqrRUvV] destination\n", "2",
       "ping printed nothing this program can read", 0},
      // Replies ping counted itself but in a form not read here: not loss.
      {"busybox ping", "64 bytes from 198.18.0.1: seq=0 ttl=57 time=1.2 ms\n\n"
       "--- 198.18.0.1 ping statistics ---\n1 packets transmitted, 1 packets received, 0% packet loss\n",
       "0", "ping printed nothing this program can read", 0},
      // Requests went out and nothing came back: real loss, as always.
      {"no reply", fixture("iputils/ping_no_reply.txt"), "1", "no reply", 100},
      {"router says unreachable", fixture("iputils/ping_unreachable.txt"), "1", "no reply", 100},
      {"macOS summary", "--- 198.18.0.1 ping statistics ---\n"
       "5 packets transmitted, 0 packets received, 100.0% packet loss\n", "2", "no reply", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.ping("198.18.0.9", c.output);
    fakes.set("ping", "198.18.0.9.exit", c.exit);
    const Ping p = PingHost("198.18.0.9", 5, 1500ms, "en", PingDialect::Iputils, env);
    EXPECT_EQ(p.Error, c.error);
    EXPECT_EQ(p.LossPct, c.loss);
    const bool measured = c.loss > 0;
    EXPECT_EQ(p.Measured(), measured);
    EXPECT_EQ(p.Samples.size(), measured ? 5u : 0u);
    EXPECT_EQ(p.IP, "198.18.0.9");
  }
  // The error is the table text in the language asked for, nothing added,
  // whatever the window's language; the code says the same.
  SetLang("es");
  fakes.ping("198.18.0.9", fixture("iputils/ping_no_route_20240905.txt"));
  const Ping pt = PingHost("198.18.0.9", 5, 1500ms, "pt", PingDialect::Iputils, env);
  EXPECT_EQ(pt.Error, TextsIn("pt")("err.noroute"));
  EXPECT_EQ(pt.Cause, Cause::NoRoute);
  SetLang("en");
}

// What ping's summary says of the requests sent is believed only as far as
// the -c count, and replies it counted that none of the requests can own are
// output this program cannot read, never loss.
TEST_F(ProbeWithFakes, SummariesThatDisagreeWithTheRequests) {
  const std::string summary = "\n--- 198.18.0.9 ping statistics ---\n";
  struct Case {
    const char* name;
    std::string output;
    int64_t sent, received;
    const char* error;
  } cases[] = {
      {"more transmitted than asked", replyLines(3, 1, 60) + summary + "900 packets transmitted, 3 received\n",
       5, 3, ""},
      {"replies numbered beyond the requests",
       "64 bytes from 198.18.0.9: icmp_seq=7 ttl=60 time=1.0 ms\n" + summary + "5 packets transmitted, 1 received\n",
       0, 0, "ping printed nothing this program can read"},
      {"nothing transmitted, yet a reply", replyLines(1, 1, 60) + summary + "0 packets transmitted, 1 received\n",
       0, 0, "ping printed nothing this program can read"},
      {"a count too large to read", replyLines(2, 1, 60) + summary +
       "99999999999999999999999 packets transmitted, 2 received\n", 0, 0,
       "ping printed nothing this program can read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.ping("198.18.0.9", c.output);
    const Ping p = PingHost("198.18.0.9", 5, 1500ms, "en", PingDialect::Iputils, env);
    EXPECT_EQ(p.Sent, c.sent);
    EXPECT_EQ(p.Received, c.received);
    EXPECT_EQ(static_cast<int64_t>(p.Samples.size()), c.sent);
    EXPECT_EQ(p.Error, c.error);
  }
}

TEST_F(ProbeWithFakes, TraceThatCouldNotRunSaysWhy) {
  struct Case {
    const char* name;
    std::string output;
    const char* error;  // nullptr: a path (possibly without hops) and no error
    Cause cause;
  } cases[] = {
      {"only lo up", fixture("traceroute/traceroute_no_route.txt"),
       "no route: this machine has no network path to the address", Cause::NoRoute},
      {"local firewall", fixture("traceroute/traceroute_not_permitted.txt"), "traceroute was not permitted to send",
       Cause::Denied},
      {"another program", " 1?: [LOCALHOST]   pmtu 1500\n", "traceroute printed nothing this program can read",
       Cause::Unreadable},
      {"heading only", "traceroute to 198.18.5.9 (198.18.5.9), 6 hops max\n", nullptr, Cause::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.trace("198.18.5.9", c.output);
    fakes.set("traceroute", "198.18.5.9.exit", "1");
    const TraceResult t = TracePath("198.18.5.9", 6, 1500ms, "en", Tracer{}, env);
    EXPECT_TRUE(t.hops.empty());
    EXPECT_EQ(t.cause, c.cause);
    if (c.error) {
      ASSERT_TRUE(t.err.has_value());
      EXPECT_EQ(t.err->message, c.error);
    } else {
      EXPECT_FALSE(t.err.has_value());
    }
  }
}

TEST_F(ProbeWithFakes, TracePathArgumentsAndOutputs) {
  fakes.trace("198.18.4.2", fixture("traceroute/traceroute_star_hop.txt"));
  const TraceResult t = TracePath("198.18.4.2", 24, 2900ms, "en", Tracer{}, env);
  EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"traceroute -n -q 2 -w 2 -m 24 198.18.4.2"}));
  EXPECT_FALSE(t.err.has_value());
  EXPECT_EQ(t.hops, (std::vector<std::string>{"198.18.1.1", "", "198.18.3.2", "198.18.4.2"}));

  // A non-zero exit with output is a path all the same.
  fakes.trace("198.18.4.3", fixture("traceroute/traceroute_unreachable.txt"));
  fakes.set("traceroute", "198.18.4.3.exit", "1");
  const TraceResult partial = TracePath("198.18.4.3", 6, 1500ms, "en", Tracer{}, env);
  EXPECT_FALSE(partial.err.has_value());
  EXPECT_EQ(partial.hops.size(), 6u);

  // Output without any hop line: an empty list and no error.
  fakes.trace("198.18.4.4", "traceroute to 198.18.4.4 (198.18.4.4), 30 hops max\n");
  const TraceResult noHops = TracePath("198.18.4.4", 6, 1500ms, "en", Tracer{}, env);
  EXPECT_FALSE(noHops.err.has_value());
  EXPECT_TRUE(noHops.hops.empty());
}

TEST_F(ProbeWithFakes, TracePathErrors) {
  fakes.trace("198.18.5.1", " \n\t\n");  // only white space counts as nothing
  const TraceResult blank = TracePath("198.18.5.1", 6, 1500ms, "en", Tracer{}, env);
  ASSERT_TRUE(blank.err.has_value());
  EXPECT_EQ(blank.err->message, "traceroute returned nothing");

  fakes.set("traceroute", "198.18.5.2.hang", "");
  const TraceResult hung = TracePath("198.18.5.2", 6, 1500ms, "pt", Tracer{}, env);  // 42 s cut to 0.3 s
  ASSERT_TRUE(hung.err.has_value());
  EXPECT_EQ(hung.err->message, "traceroute indisponivel: tempo esgotado");
  EXPECT_EQ(hung.cause, Cause::TimedOut);

  fakes.set("traceroute", "198.18.5.3.exit", "2");  // no output file: prints nothing
  const TraceResult failed = TracePath("198.18.5.3", 6, 1500ms, "en", Tracer{}, env);
  ASSERT_TRUE(failed.err.has_value());
  EXPECT_EQ(failed.err->message, "traceroute unavailable: exit status 2");
  EXPECT_EQ(failed.cause, Cause::Failed);

  const char* path = getenv("PATH");
  const std::string saved = path ? path : "";
  std::filesystem::create_directories(fakes.dir() / "empty");
  setenv("PATH", (fakes.dir() / "empty").c_str(), 1);
  const TraceResult missing = TracePath("198.18.5.4", 6, 1500ms, "en", Tracer{}, env);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(missing.err.has_value());
  EXPECT_EQ(missing.err->message,
            "traceroute could not be started: it is not installed or not on the search path");
  EXPECT_EQ(missing.cause, Cause::Missing);
}

}  // namespace
}  // namespace diag
