// The probe dialects on recorded outputs of the real programs (Debian 12's
// iputils ping and tracepath 20221126, traceroute 2.1.2, inetutils 2.4 and
// BusyBox 1.35; Debian 13's iputils 20240905, traceroute 2.1.6 and BusyBox
// 1.37), captured in a lab of network namespaces: who each program says it
// is, how its output is read, and what it is started with.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_probes.h"
#include "probe/dialect.h"
#include "probe/probe_read.h"
#include "probe/probe_unix.h"
#include "probe/stats.h"
#include "text/i18n.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;
using hopwise_test::fixture;

// The lab's route: r1, r2, r3, then t1.
const std::string R1 = "198.18.1.1", R2 = "198.18.2.2", R3 = "198.18.3.2", T1 = "198.18.4.2";

TEST(Dialects, ToldFromWhatTheyPrintForV) {
  const std::pair<const char*, std::optional<PingDialect>> pings[] = {
      {"iputils/ping_version.txt", PingDialect::Iputils},
      {"iputils/ping_version_20240905.txt", PingDialect::Iputils},
      {"inetutils/ping_version.txt", PingDialect::Inetutils},
      {"busybox/ping_version.txt", PingDialect::BusyBox},  // its usage: it has no -V
      {"busybox/ping_version_1.37.txt", PingDialect::BusyBox},
      {"traceroute/traceroute_version.txt", std::nullopt},
      {"tracepath/tracepath_version.txt", std::nullopt},
  };
  for (const auto& [name, want] : pings) EXPECT_EQ(PingDialectOf(fixture(name)), want) << name;

  const std::pair<const char*, std::optional<TraceDialect>> tracers[] = {
      {"traceroute/traceroute_version.txt", TraceDialect::Traceroute},  // on standard error
      {"traceroute/traceroute_version_2.1.6.txt", TraceDialect::Traceroute},
      {"inetutils/traceroute_version.txt", TraceDialect::Inetutils},
      {"tracepath/tracepath_version.txt", TraceDialect::Tracepath},
      {"tracepath/tracepath_version_20240905.txt", TraceDialect::Tracepath},
      {"busybox/traceroute_version.txt", TraceDialect::BusyBox},
      {"busybox/traceroute_version_1.37.txt", TraceDialect::BusyBox},
      {"iputils/ping_version.txt", std::nullopt},  // a ping
  };
  for (const auto& [name, want] : tracers) EXPECT_EQ(TraceDialectOf(fixture(name)), want) << name;

  for (const char* foreign : {"", "mtr 0.95\n", "traceroute: command not found\n"}) {
    EXPECT_EQ(PingDialectOf(foreign), std::nullopt) << foreign;
    EXPECT_EQ(TraceDialectOf(foreign), std::nullopt) << foreign;
  }
}

// Each dialect's series, read in place of the requests sent, gives the
// figures the program itself printed in its summary. inetutils prints a
// stddev of 0 whatever the replies, BusyBox none: only iputils' is compared.
TEST(ReadReplies, EveryDialectAgreesWithItsOwnSummary) {
  const std::pair<PingDialect, const char*> cases[] = {
      {PingDialect::Iputils, "iputils/ping_clean_20240905.txt"},
      {PingDialect::Iputils, "iputils/ping_loss_20240905.txt"},
      {PingDialect::Inetutils, "inetutils/ping_clean.txt"},
      {PingDialect::Inetutils, "inetutils/ping_loss.txt"},
      {PingDialect::BusyBox, "busybox/ping_clean.txt"},
      {PingDialect::BusyBox, "busybox/ping_loss.txt"},
      {PingDialect::BusyBox, "busybox/ping_clean_1.37.txt"},
  };
  for (const auto& [dialect, name] : cases) {
    SCOPED_TRACE(name);
    const std::string out = fixture(name);
    const ProbeSummary sum = parseSummary(out);
    ASSERT_TRUE(sum.found);
    const auto figures = out.find("min/avg/max");
    ASSERT_NE(figures, std::string::npos);
    double mn = 0, avg = 0, mx = 0, dev = 0;
    const char* values = out.c_str() + out.find("= ", figures) + 2;
    ASSERT_GE(std::sscanf(values, "%lf/%lf/%lf/%lf", &mn, &avg, &mx, &dev), 3);

    EchoSeries series = readSeries(dialect, out, sum.transmitted);
    EXPECT_EQ(series.replies, sum.received);
    const Ping p = BuildPing("x", std::move(series.samples));
    EXPECT_EQ(p.Received, sum.received);
    EXPECT_NEAR(p.LossPct, 100.0 * static_cast<double>(sum.transmitted - sum.received) /
                               static_cast<double>(sum.transmitted), 0.05);
    EXPECT_NEAR(p.MinMs, mn, 0.0051);
    EXPECT_NEAR(p.AvgMs, avg, 0.0051);
    EXPECT_NEAR(p.MaxMs, mx, 0.0051);
    if (dialect == PingDialect::Iputils) {
      EXPECT_NEAR(p.JitterMs, dev, 0.0051);
    }
    EXPECT_EQ(p.TTLs, (List<int64_t>{61}));
  }
}

// Unreachable notices, silence and the other dialects' replies are no replies.
TEST(ReadReplies, WhatIsNoReplyInEveryDialect) {
  const std::pair<PingDialect, const char*> cases[] = {
      // "From A icmp_seq=1 Destination Net Unreachable"
      {PingDialect::Iputils, "iputils/ping_unreachable_net_20240905.txt"},
      {PingDialect::Iputils, "iputils/ping_silent_20240905.txt"},
      // "92 bytes from A: Destination Net Unreachable"
      {PingDialect::Inetutils, "inetutils/ping_unreachable_net.txt"},
      {PingDialect::Inetutils, "inetutils/ping_silent.txt"},
      {PingDialect::BusyBox, "busybox/ping_silent.txt"},
      {PingDialect::BusyBox, "iputils/ping_clean_20240905.txt"},  // "icmp_seq=" is not BusyBox's "seq="
      {PingDialect::Iputils, "busybox/ping_clean.txt"},
  };
  for (const auto& [dialect, name] : cases) EXPECT_TRUE(readReplies(dialect, fixture(name)).empty()) << name;
}

TEST(ReadHops, RecordedTracesOfEveryDialect) {
  using H = std::vector<std::string>;
  const H Late = {R1, R2, R3, "198.18.4.2", "198.18.5.2", "198.18.6.2", "198.18.7.2"};
  struct Case {
    TraceDialect dialect;
    const char* name;
    H hops;
  } cases[] = {
      {TraceDialect::Traceroute, "traceroute/traceroute_clean_2.1.6.txt", {R1, R2, R3, T1}},
      {TraceDialect::Traceroute, "traceroute/traceroute_loss_2.1.6.txt", {R1, R2, R3, T1}},  // "4  198.18.4.2  0.018 ms *"
      {TraceDialect::Traceroute, "traceroute/traceroute_star_hop_2.1.6.txt", {R1, R2, R3, T1}},
      {TraceDialect::Traceroute, "traceroute/traceroute_silent_hop_2.1.6.txt", {R1, "", R3, T1}},
      {TraceDialect::Traceroute, "traceroute/traceroute_unreachable_net_2.1.6.txt", {R1, R2}},
      {TraceDialect::Inetutils, "inetutils/traceroute_clean.txt", {R1, R2, R3, T1}},
      {TraceDialect::Inetutils, "inetutils/traceroute_star_hop.txt", {R1, R2, R3, T1}},
      {TraceDialect::Inetutils, "inetutils/traceroute_silent_hop.txt", {R1, "", R3, T1}},
      {TraceDialect::Inetutils, "inetutils/traceroute_unreachable_net.txt", {R1, R2}},
      // r3 says "host unreachable" for the probe of TTL 5 (ARP gave up after 3 s).
      {TraceDialect::Inetutils, "inetutils/traceroute_unreachable_host.txt", {R1, R2, R3, "", R3}},
      {TraceDialect::Inetutils, "inetutils/traceroute_silent_destination.txt", {R1, R2, R3, "", "", "", "", ""}},
      {TraceDialect::BusyBox, "busybox/traceroute_clean.txt", {R1, R2, R3, T1}},
      {TraceDialect::BusyBox, "busybox/traceroute_star_hop.txt", {R1, R2, R3, T1}},
      {TraceDialect::BusyBox, "busybox/traceroute_silent_hop.txt", {R1, "", R3, T1}},
      {TraceDialect::BusyBox, "busybox/traceroute_unreachable_net.txt", {R1, R2}},
      // "5  *  59.795 ms !H": BusyBox leaves out an address it printed last.
      {TraceDialect::BusyBox, "busybox/traceroute_unreachable_host.txt", {R1, R2, R3, "", ""}},
      {TraceDialect::Tracepath, "tracepath/tracepath_clean.txt", {R1, R2, R3, T1}},  // hop 1 printed twice
      {TraceDialect::Tracepath, "tracepath/tracepath_clean_20240905.txt", {R1, R2, R3, T1}},
      {TraceDialect::Tracepath, "tracepath/tracepath_silent_hop.txt", {R1, "", R3, T1}},  // "2:  no reply"
      {TraceDialect::Tracepath, "tracepath/tracepath_silent_hop_20240905.txt", {R1, "", R3, T1}},
      // A lost probe is sent again: the hop answers on one line.
      {TraceDialect::Tracepath, "tracepath/tracepath_star_hop.txt", {R1, R2, R3, T1}},
      // "3:  198.18.2.2  pmtu 1400" is hop 2 saying the probe was too big.
      {TraceDialect::Tracepath, "tracepath/tracepath_smaller_mtu.txt", {R1, R2, R3, T1}},
      {TraceDialect::Tracepath, "tracepath/tracepath_smaller_mtu_20240905.txt", {R1, R2, R3, T1}},
      {TraceDialect::Tracepath, "tracepath/tracepath_unreachable_net.txt", {R1, R2}},  // "2:  198.18.2.2  !N"
      // "4:  no reply", then "4:  198.18.3.2  3060.995ms !H": r3 answers the probe of TTL 4.
      {TraceDialect::Tracepath, "tracepath/tracepath_unreachable_host.txt", {R1, R2, R3, R3}},
      {TraceDialect::Tracepath, "tracepath/tracepath_unreachable_host_20240905.txt", {R1, R2, R3, R3}},
      // Every probe of hop 4 lost: the destination is reached at TTL 5, as
      // Debian's traceroute also shows it ("4  * *", "5  198.18.4.2").
      {TraceDialect::Tracepath, "tracepath/tracepath_loss_destination_hop_lost.txt", {R1, R2, R3, "", T1}},
      {TraceDialect::Tracepath, "tracepath/tracepath_loss_destination_hop_lost_20240905.txt", {R1, R2, R3, "", T1}},
      {TraceDialect::Tracepath, "tracepath/tracepath_silent_destination.txt", {R1, R2, R3, "", "", "", "", ""}},
      {TraceDialect::Tracepath, "tracepath/tracepath_beyond_max_ttl.txt", {R1, R2}},  // "Too many hops"
      {TraceDialect::Tracepath, "tracepath/tracepath_loopback.txt", {"127.0.0.1"}},
      // A local firewall that rejects: the machine's own address "reached".
      {TraceDialect::Tracepath, "tracepath/tracepath_firewall_reject.txt", {"198.18.1.2"}},
      // A late reply for an earlier hop is that hop's, wherever it is printed:
      // "3:" after hop 6 (CentOS 7's tracepath), and the same in every form.
      {TraceDialect::Tracepath, "tracepath/tracepath_late_reply.txt", Late},
      {TraceDialect::Traceroute, "traceroute/traceroute_late_reply_2.1.6.txt", Late},
      {TraceDialect::Inetutils, "inetutils/traceroute_late_reply.txt", Late},
      {TraceDialect::BusyBox, "busybox/traceroute_late_reply.txt", Late},
  };
  for (const Case& c : cases) EXPECT_EQ(readHops(c.dialect, fixture(c.name)).hops, c.hops) << c.name;
}

TEST(ReadHops, TracepathLineForms) {
  using H = std::vector<std::string>;
  const std::pair<const char*, H> cases[] = {
      {" 1?: [LOCALHOST]                      pmtu 1500\n", {}},
      {" 1:  198.18.1.1   0.1ms \n 1:  198.18.1.1   0.1ms \n", {R1}},
      {" 2?: 198.18.2.2   0.1ms \n", {"", R2}},  // the reply's TTL unknown: still hop 2
      {" 1:  198.18.3.2   0.1ms asymm  5\n", {R3}},
      {" 1:  no reply\n 1:  198.18.3.2   3000.1ms !H\n", {R3}},
      {" 1:  198.18.2.2   0.1ms pmtu 1400\n 1:  no reply\n", {""}},
      {" 1?: reply received 8)\n", {""}},
      {" 1:  300.1.1.1   0.1ms \n", {""}},
      // Each line is filed under its number: out of order, a late line fills
      // a silent hop but never replaces an answer, and a number no TTL can
      // reach is no hop at all.
      {" 99999999:  198.18.1.1  0.1ms\n 2:  198.18.2.2  0.1ms\n 1:  198.18.3.2  0.1ms\n", {R3, R2}},
      {" 1:  198.18.1.1  0.1ms\n 3:  no reply\n 4:  198.18.4.2  0.1ms\n 3:  198.18.3.2  0.1ms\n",
       {R1, "", R3, T1}},
      {" 1:  198.18.1.1  0.1ms\n 1:  198.18.3.2  0.1ms\n 0:  198.18.2.2  0.1ms\n 256:  198.18.2.2\n",
       {R1}},
      {"     Resume: pmtu 1500 hops 4 back 4 \n     Too many hops: pmtu 1500\n", {}},
      {" 1  198.18.1.1  0.100 ms  0.003 ms\n", {}},  // a traceroute line
  };
  for (const auto& [output, want] : cases) EXPECT_EQ(parseTracepath(output).hops, want) << output;

  // "send failed", with and without a route found to take the MTU from.
  const TraceHops noRoute = parseTracepath(fixture("tracepath/tracepath_no_route.txt"));
  EXPECT_TRUE(noRoute.sendFailed);
  EXPECT_FALSE(noRoute.localMtu);
  const TraceHops refused = parseTracepath(fixture("tracepath/tracepath_firewall_drop.txt"));
  EXPECT_TRUE(refused.sendFailed);
  EXPECT_TRUE(refused.localMtu);
  EXPECT_FALSE(parseTracepath(fixture("tracepath/tracepath_clean.txt")).sendFailed);
}

class DialectsWithFakes : public ::testing::Test {
 protected:
  void SetUp() override { fakes.recordCalls(); }
  FakeProbes fakes;
  // Nothing hangs here: the program's limits, so a busy machine cannot fail a probe.
  const ProbeEnv env = fakes.env();
};

// Every echo keeps its place and its time, in every dialect and in the
// forms of other distributions' ping: one sample per request ping says it
// sent, numbered as ping numbers them, a reply to a request in its place
// however late it came, and a duplicate no reply of its own. The figures are
// the ones ping itself printed. Read before, the duplicates said 0 % loss
// where ping said 50 %, and the last four 10 of 10 received (12 and 21 reply
// lines for 2 requests), 40 % and 80 % loss (the 4 and 8 requests never sent
// counted lost), where ping said 2 of 2 and 0 %.
TEST_F(DialectsWithFakes, EveryEchoInItsPlaceAsPingCountedIt) {
  struct Case {
    PingDialect dialect;
    const char* output;
    int64_t sent, received;
    double loss;
    std::vector<int64_t> lost;  // sequence numbers of the requests without a reply
    int64_t late = -1;          // a reply that came after later ones: its request's number
  } cases[] = {
      // "10 packets transmitted, 5 received, +5 duplicates, 50% packet loss"
      {PingDialect::Iputils, "iputils/ping_duplicates.txt", 10, 5, 50, {2, 4, 6, 8, 10}},
      {PingDialect::Iputils, "iputils/ping_out_of_order.txt", 10, 10, 0, {}, 5},
      {PingDialect::Iputils, "iputils/ping_lost_middle.txt", 10, 9, 10, {5}},
      {PingDialect::Iputils, "iputils/ping_stopped.txt", 4, 4, 0, {}},  // its deadline
      // inetutils stops once replies and copies make the count: 9 sent.
      {PingDialect::Inetutils, "inetutils/ping_duplicates.txt", 9, 5, 44.4, {1, 3, 5, 7}},
      {PingDialect::Inetutils, "inetutils/ping_out_of_order.txt", 10, 10, 0, {}, 4},
      {PingDialect::Inetutils, "inetutils/ping_lost_middle.txt", 10, 9, 10, {4}},
      {PingDialect::Inetutils, "inetutils/ping_stopped.txt", 5, 4, 20, {4}},
      {PingDialect::BusyBox, "busybox/ping_duplicates.txt", 10, 5, 50, {1, 3, 5, 7, 9}},
      // The second late reply came after BusyBox stopped waiting: lost, as it says.
      {PingDialect::BusyBox, "busybox/ping_out_of_order.txt", 10, 9, 10, {7}, 4},
      {PingDialect::BusyBox, "busybox/ping_lost_middle.txt", 10, 9, 10, {4}},
      {PingDialect::BusyBox, "busybox/ping_stopped.txt", 4, 4, 0, {}},
      // A broadcast answered by 11 hosts: Debian 12's iputils marks none of
      // the other hosts' replies "(DUP!)"; only their numbers tell.
      {PingDialect::Iputils, "iputils/ping_broadcast.txt", 2, 2, 0, {}},
      // CentOS 7: a broadcast answered by 11 hosts, "+19 duplicates".
      {PingDialect::Iputils, "iputils/ping_broadcast_s20121221.txt", 2, 2, 0, {}},
      {PingDialect::Iputils, "iputils/ping_stopped_20211215.txt", 6, 6, 0, {}},  // Ubuntu 22.04
      {PingDialect::BusyBox, "busybox/ping_stopped_alpine.txt", 2, 2, 0, {}},
  };
  ProbeEnv timed = env;
  timed.origin = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    fakes.ping(T1, fixture(c.output));
    const Ping p = PingHost(T1, 10, 1500ms, "en", c.dialect, timed);
    EXPECT_EQ(p.Sent, c.sent);
    EXPECT_EQ(p.Received, c.received);
    EXPECT_EQ(p.LossPct, c.loss);
    EXPECT_TRUE(p.Error.empty());
    ASSERT_EQ(static_cast<int64_t>(p.Samples.size()), c.sent);
    const int64_t first = c.dialect == PingDialect::Iputils ? 1 : 0;
    std::vector<int64_t> lost;
    for (std::size_t i = 0; i < p.Samples.size(); ++i) {
      const Sample& s = p.Samples[i];
      EXPECT_EQ(s.Seq, first + static_cast<int64_t>(i));
      // ping sends on its clock: 250 ms apart from the series' start.
      EXPECT_EQ(s.SentMs, p.Samples[0].SentMs + 250 * static_cast<int64_t>(i));
      if (!s.OK) lost.push_back(s.Seq);
      if (s.Seq == c.late) EXPECT_GT(s.RTT, 500);
    }
    EXPECT_EQ(lost, c.lost);
    EXPECT_GE(p.Samples[0].SentMs, 0);
  }
}

// Each dialect is started with its own argument list and read with its own
// reader: a recorded output goes in, the figures it holds come out.
TEST_F(DialectsWithFakes, EachIsStartedWithItsArgumentsAndReadWithItsReader) {
  struct PingCase {
    PingDialect dialect;
    const char* output;
    std::string call;
    int64_t received;
  } pings[] = {
      {PingDialect::Iputils, "iputils/ping_loss_20240905.txt", "ping -n -c 20 -i 0.25 -W 1 198.18.4.2", 14},
      {PingDialect::Inetutils, "inetutils/ping_loss.txt", "ping -n -c 20 -i 0.25 -W 1 198.18.4.2", 15},
      {PingDialect::BusyBox, "busybox/ping_loss.txt", "ping -c 20 -i 0.25 -W 1 198.18.4.2", 17},
  };
  for (const PingCase& c : pings) {
    fakes.ping(T1, fixture(c.output));
    const Ping p = PingHost(T1, 20, 1500ms, "en", c.dialect, env);
    EXPECT_EQ(fakes.calls().back(), c.call);
    EXPECT_EQ(p.Sent, 20) << c.output;
    EXPECT_EQ(p.Received, c.received) << c.output;
    EXPECT_TRUE(p.Error.empty()) << c.output;
  }

  struct TraceCase {
    Tracer tracer;
    const char* output;
    std::string call;
  } traces[] = {
      {{TraceDialect::Traceroute, "traceroute"}, "traceroute/traceroute_silent_hop_2.1.6.txt",
       "traceroute -n -q 2 -w 2 -m 24 198.18.4.2"},
      {{TraceDialect::Inetutils, "traceroute"}, "inetutils/traceroute_silent_hop.txt",
       "traceroute -q 2 -w 2 -m 24 198.18.4.2"},
      {{TraceDialect::Inetutils, "inetutils-traceroute"}, "inetutils/traceroute_silent_hop.txt",
       "inetutils-traceroute -q 2 -w 2 -m 24 198.18.4.2"},
      {{TraceDialect::Tracepath, "tracepath"}, "tracepath/tracepath_silent_hop.txt", "tracepath -n -m 24 198.18.4.2"},
      {{TraceDialect::BusyBox, "traceroute"}, "busybox/traceroute_silent_hop.txt",
       "traceroute -n -q 2 -w 2 -m 24 198.18.4.2"},
  };
  for (const TraceCase& c : traces) {
    fakes.set(c.tracer.program, T1, fixture(c.output));
    const TraceResult t = TracePath(T1, 24, 2900ms, "en", c.tracer, env);
    EXPECT_EQ(fakes.calls().back(), c.call);
    EXPECT_FALSE(t.err.has_value()) << c.output;
    EXPECT_EQ(t.hops, (std::vector<std::string>{R1, "", R3, T1})) << c.output;
  }
}

// What each dialect prints when it cannot measure gives the causes they share,
// never loss; another dialect's output is unreadable, never a path.
TEST_F(DialectsWithFakes, BadOrForeignOutputGivesTheCauseInEveryDialect) {
  const std::string denied = "traceroute was not permitted to send";
  const std::string pingDenied = "ping was not permitted to open its network socket";
  const std::string noRoute = "no route: this machine has no network path to the address";
  const std::string unreadable = "traceroute printed nothing this program can read";
  const Tracer debian{TraceDialect::Traceroute, "traceroute"};
  const Tracer inetutils{TraceDialect::Inetutils, "traceroute"};
  const Tracer tracepath{TraceDialect::Tracepath, "tracepath"};
  const Tracer busybox{TraceDialect::BusyBox, "traceroute"};
  struct TraceCase {
    Tracer tracer;
    const char* output;
    std::string error;
  } traces[] = {
      {inetutils, "inetutils/traceroute_no_route.txt", noRoute},   // "  1  traceroute: sendto: ..."
      {inetutils, "inetutils/traceroute_firewall_drop.txt", denied},
      {busybox, "busybox/traceroute_no_route.txt", noRoute},
      {busybox, "busybox/traceroute_firewall_drop.txt", denied},   // " 1traceroute: sendto: ..."
      {busybox, "busybox/traceroute_denied.txt", denied},          // a user has no raw socket
      {tracepath, "tracepath/tracepath_no_route.txt", noRoute},              // " 1:  send failed", no MTU learnt
      {tracepath, "tracepath/tracepath_firewall_drop.txt", denied},          // " 1:  send failed" after "[LOCALHOST] pmtu"
      {tracepath, "tracepath/tracepath_loopback_firewall.txt", noRoute},     // loopback: the check lets it go
      {tracepath, "tracepath/tracepath_usage.txt", unreadable},              // given traceroute's options
      {tracepath, "traceroute/traceroute_clean_2.1.6.txt", unreadable},
      {debian, "traceroute/traceroute_no_route_2.1.6.txt", noRoute},
      {debian, "traceroute/traceroute_firewall_drop_2.1.6.txt", denied},
      {debian, "tracepath/tracepath_clean.txt", unreadable},
      {debian, "inetutils/traceroute_refuses_n.txt", unreadable},  // inetutils given -n
      {inetutils, "busybox/traceroute_version.txt", unreadable},
  };
  for (const TraceCase& c : traces) {
    fakes.set(c.tracer.program, T1, fixture(c.output));
    fakes.set(c.tracer.program, T1 + ".exit", "1");
    const TraceResult t = TracePath(T1, 8, 1500ms, "en", c.tracer, env);
    ASSERT_TRUE(t.err.has_value()) << c.output;
    EXPECT_EQ(t.err->message, c.error) << c.output;
    EXPECT_TRUE(t.hops.empty()) << c.output;
  }

  struct PingCase {
    PingDialect dialect;
    const char* output;
    std::string error;
  } pings[] = {
      {PingDialect::BusyBox, "busybox/ping_denied.txt", pingDenied},
      {PingDialect::BusyBox, "busybox/ping_no_route.txt", noRoute},
      {PingDialect::Inetutils, "inetutils/ping_no_route.txt", noRoute},
      {PingDialect::Inetutils, "inetutils/ping_firewall_drop.txt", pingDenied},
      {PingDialect::Iputils, "iputils/ping_no_route_20240905.txt", noRoute},
      // Replies the program counted itself, in another dialect's form: not loss.
      {PingDialect::Iputils, "busybox/ping_clean.txt", "ping printed nothing this program can read"},
      {PingDialect::BusyBox, "inetutils/ping_clean.txt", "ping printed nothing this program can read"},
      // Requests went out and nothing came back: loss, in every dialect.
      {PingDialect::BusyBox, "busybox/ping_silent.txt", "no reply"},
      {PingDialect::Inetutils, "inetutils/ping_unreachable_net.txt", "no reply"},
  };
  for (const PingCase& c : pings) {
    fakes.ping(T1, fixture(c.output));
    fakes.set("ping", T1 + ".exit", "1");
    const Ping p = PingHost(T1, 5, 1500ms, "en", c.dialect, env);
    EXPECT_EQ(p.Error, c.error) << c.output;
    EXPECT_EQ(p.Measured(), c.error == "no reply") << c.output;
    EXPECT_EQ(p.LossPct, c.error == "no reply" ? 100 : 0) << c.output;
  }
}

}  // namespace
}  // namespace diag
