// A long-lived ping: each dialect started with its arguments and read line by
// line with its reader as it prints, why it ended, and a stop that leaves
// nothing running.
#include "probe/ping_stream.h"

#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_probes.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;
using hopwise_test::fixture;

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Reads the stream until it ends, for at most `bound`.
std::vector<StreamReply> readToEnd(PingStream& ping, std::chrono::seconds bound = 20s) {
  std::vector<StreamReply> all;
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!ping.ended() && std::chrono::steady_clock::now() < until) {
    pollfd pfd{ping.fd(), POLLIN, 0};
    (void)::poll(&pfd, 1, 100);
    for (const StreamReply& r : ping.read()) all.push_back(r);
  }
  return all;
}

TEST(PingStream, EachDialectStartedWithItsArgumentsReadAsItPrintsAndWhyItEnded) {
  struct Case {
    PingDialect dialect;
    const char* output;
    std::string call;
    std::vector<int64_t> firstSeqs;  // of the replies, copies included
    std::size_t replies;
    Cause cause;
  } cases[] = {
      {PingDialect::Iputils,
       "iputils/ping_duplicates.txt",
       "ping -n -i 1.25 198.18.4.2",
       {1, 1, 3},
       10,
       Cause::Failed},
      {PingDialect::BusyBox,
       "busybox/ping_duplicates.txt",
       "ping -i 1.25 198.18.4.2",
       {0, 0, 2},
       10,
       Cause::Failed},
      {PingDialect::Inetutils,
       "inetutils/ping_no_route.txt",
       "ping -n -i 1.25 198.18.4.2",
       {},
       0,
       Cause::NoRoute},
      {PingDialect::Iputils,
       "iputils/ping_no_route_20240905.txt",
       "ping -n -i 1.25 198.18.4.2",
       {},
       0,
       Cause::NoRoute},
      {PingDialect::Iputils,
       "iputils/ping_not_permitted.txt",
       "ping -n -i 1.25 198.18.4.2",
       {},
       0,
       Cause::Denied},
      {PingDialect::BusyBox, "busybox/ping_denied.txt", "ping -i 1.25 198.18.4.2", {}, 0, Cause::Denied},
  };
  FakeProbes fakes;
  fakes.recordCalls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    fakes.ping("198.18.4.2", fixture(c.output));  // printed at once, then it ends
    PingStream ping;
    ping.start("198.18.4.2", c.dialect, 1250ms);
    const std::vector<StreamReply> replies = readToEnd(ping);
    ASSERT_TRUE(ping.ended());
    EXPECT_EQ(fakes.calls().back(), c.call);
    EXPECT_EQ(replies.size(), c.replies);
    for (std::size_t i = 0; i < c.firstSeqs.size() && i < replies.size(); ++i) {
      EXPECT_EQ(replies[i].Seq, c.firstSeqs[i]) << i;
    }
    EXPECT_EQ(ping.cause(), c.cause);
  }
}

TEST(PingStream, RepliesComeAsTheyArePrintedUntilItIsStopped) {
  FakeProbes fakes;
  fakes.stream("198.18.4.2", "rtt=7.5 ttl=61 dup=2");
  PingStream ping;
  ping.start("198.18.4.2", PingDialect::Iputils, 200ms);
  std::vector<StreamReply> got;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (got.size() < 4 && std::chrono::steady_clock::now() < until) {
    pollfd pfd{ping.fd(), POLLIN, 0};
    (void)::poll(&pfd, 1, 100);
    for (const StreamReply& r : ping.read()) got.push_back(r);
  }
  ASSERT_FALSE(ping.ended());  // it runs until stopped
  ASSERT_GE(got.size(), 4u);
  const int64_t seqs[] = {1, 2, 2, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].Seq, seqs[i]);
    EXPECT_EQ(got[i].RTT, 7.5);
    EXPECT_EQ(got[i].TTL, 61);
  }
  const pid_t pid = ping.pid();
  ping.stop();
  EXPECT_FALSE(alive(pid));  // killed and reaped
  EXPECT_EQ(ping.fd(), -1);
}

TEST(PingStream, APingNotInstalledEndsAtOnce) {
  FakeProbes fakes;
  fakes.keepOnly({"traceroute"});
  PingStream ping;
  ping.start("198.18.4.2", PingDialect::Iputils, 1250ms);
  EXPECT_TRUE(ping.ended());
  EXPECT_EQ(ping.cause(), Cause::Missing);
  EXPECT_TRUE(ping.read().empty());
}

TEST(PingStream, TheIntervalAsPingTakesIt) {
  struct Case {
    int64_t ms;
    const char* text;
  };
  for (const Case& c : {Case{1250, "1.25"}, Case{1375, "1.375"}, Case{2000, "2"}, Case{1005, "1.005"}}) {
    EXPECT_EQ(IntervalSeconds(std::chrono::milliseconds(c.ms)), c.text);
  }
}

}  // namespace
}  // namespace diag
