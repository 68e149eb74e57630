// The check before a run, on machines with different probe programs (the
// fakes, answering -V and the loopback with recorded outputs): which ping and
// which tracing program the run gets, in the order of preference, and why
// none when none can trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_probes.h"
#include "probe/dialect.h"
#include "probe/probe_check.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;
using hopwise_test::fixture;

// A program of a machine: its name, what it prints for -V (empty: the fake's
// own answer) and for its one-hop trace of the loopback (empty: likewise).
struct Program {
  std::string name;
  std::string version;
  std::string loopback;
};

Program debianTraceroute() { return {"traceroute", "", ""}; }
Program inetutilsAs(const std::string& name,
                    const std::string& loopback = fixture("inetutils/traceroute_loopback.txt")) {
  return {name, fixture("inetutils/traceroute_version.txt"), loopback};
}
Program tracepath() {
  return {"tracepath", fixture("tracepath/tracepath_version.txt"), fixture("tracepath/tracepath_loopback.txt")};
}
Program busyboxTraceroute(const std::string& loopback = fixture("busybox/traceroute_loopback.txt")) {
  return {"traceroute", fixture("busybox/traceroute_version.txt"), loopback};
}

class CheckWithFakes : public ::testing::Test {
 protected:
  void SetUp() override { fakes.recordCalls(); }
  // Only ping and `programs` installed.
  void machine(const std::vector<Program>& programs) {
    std::vector<std::string> names{"ping"};
    for (const Program& p : programs) {
      names.push_back(p.name);
      if (!p.version.empty()) fakes.set(p.name, "version", p.version);
      if (!p.loopback.empty()) fakes.set(p.name, "127.0.0.1", p.loopback);
    }
    fakes.keepOnly(names);
  }
  std::vector<std::string> loopbackTraces() const {
    std::vector<std::string> out;
    for (const std::string& c : fakes.calls()) {
      if (c.rfind("ping", 0) != 0 && c.size() > 10 && c.compare(c.size() - 10, 10, " 127.0.0.1") == 0) {
        out.push_back(c);
      }
    }
    return out;
  }
  FakeProbes fakes;
  // Nothing hangs here: the program's limits, so a busy machine cannot fail a probe.
  const ProbeEnv env = fakes.env();
};

TEST_F(CheckWithFakes, TracingProgramsInTheOrderOfPreference) {
  const std::string denied = fixture("busybox/traceroute_denied.txt");
  struct Case {
    const char* name;
    std::vector<Program> programs;
    Tracer want;
    std::vector<std::string> tried;  // the loopback traces, in order
    Cause fault;
  } cases[] = {
      {"Debian's traceroute before any other", {debianTraceroute(), tracepath()},
       {TraceDialect::Traceroute, "traceroute"}, {"traceroute -n -q 2 -w 1 -m 1 127.0.0.1"}, Cause::None},
      {"inetutils as traceroute (the alternative)", {inetutilsAs("traceroute"), tracepath()},
       {TraceDialect::Inetutils, "traceroute"}, {"traceroute -q 2 -w 1 -m 1 127.0.0.1"}, Cause::None},
      {"inetutils under its own name, a BusyBox traceroute beside it",
       {busyboxTraceroute(), inetutilsAs("inetutils-traceroute")},
       {TraceDialect::Inetutils, "inetutils-traceroute"}, {"inetutils-traceroute -q 2 -w 1 -m 1 127.0.0.1"},
       Cause::None},
      {"tracepath only (a stock Ubuntu desktop)", {tracepath()},
       {TraceDialect::Tracepath, "tracepath"}, {"tracepath -n -m 1 127.0.0.1"}, Cause::None},
      {"tracepath before BusyBox", {busyboxTraceroute(), tracepath()},
       {TraceDialect::Tracepath, "tracepath"}, {"tracepath -n -m 1 127.0.0.1"}, Cause::None},
      {"BusyBox alone", {busyboxTraceroute()},
       {TraceDialect::BusyBox, "traceroute"}, {"traceroute -n -q 2 -w 1 -m 1 127.0.0.1"}, Cause::None},
      // One that cannot trace on this machine (here a firewall) gives way to the next.
      {"a preferred program that cannot trace gives way",
       {inetutilsAs("inetutils-traceroute", fixture("inetutils/traceroute_firewall_drop.txt")), tracepath()},
       {TraceDialect::Tracepath, "tracepath"},
       {"inetutils-traceroute -q 2 -w 1 -m 1 127.0.0.1", "tracepath -n -m 1 127.0.0.1"}, Cause::None},
      {"the first found and its fault when none can trace", {busyboxTraceroute(denied)},
       {TraceDialect::BusyBox, "traceroute"}, {"traceroute -n -q 2 -w 1 -m 1 127.0.0.1"}, Cause::Denied},
      // A traceroute that does not say who it is: today's arguments, its output decides.
      {"an unknown traceroute", {{"traceroute", "traceroute 9.9\n", fixture("traceroute/traceroute_clean.txt")}},
       {TraceDialect::Traceroute, "traceroute"}, {"traceroute -n -q 2 -w 1 -m 1 127.0.0.1"}, Cause::None},
      {"nothing that traces", {}, {TraceDialect::Traceroute, "traceroute"}, {}, Cause::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(fakes.dir() / "state");
    fakes.recordCalls();
    for (const char* p : {"traceroute", "inetutils-traceroute", "tracepath"}) {
      std::filesystem::remove_all(fakes.dir() / p);
    }
    machine(c.programs);
    const ProbeCheck check = CheckProbes(1500ms, "en", env);
    EXPECT_EQ(check.tools.trace.dialect, c.want.dialect);
    EXPECT_EQ(check.tools.trace.program, c.want.program);
    EXPECT_EQ(loopbackTraces(), c.tried);
    EXPECT_EQ(check.trace.cause, c.fault);
    EXPECT_EQ(check.ping.cause, Cause::None);
    EXPECT_EQ(check.tools.ping, PingDialect::Iputils);
  }
}

TEST_F(CheckWithFakes, TheOnlyCallsOnAMachineWithTodaysProgramsAreFour) {
  const ProbeCheck check = CheckProbes(1500ms, "en", env);
  std::vector<std::string> calls = fakes.calls();
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"ping -V", "ping -n -c 1 -i 0.25 -W 1 127.0.0.1", "traceroute -V",
                                              "traceroute -n -q 2 -w 1 -m 1 127.0.0.1"}));
  EXPECT_EQ(check.ping.cause, Cause::None);
  EXPECT_EQ(check.trace.cause, Cause::None);
}

TEST_F(CheckWithFakes, PingInItsDialect) {
  struct Case {
    const char* version;  // nullptr: the fake's own answer, iputils
    const char* loopback;
    PingDialect want;
    std::string call;
    Cause fault;
  } cases[] = {
      {nullptr, nullptr, PingDialect::Iputils, "ping -n -c 1 -i 0.25 -W 1 127.0.0.1", Cause::None},
      {"iputils/ping_version_20240905.txt", "iputils/ping_loopback_20240905.txt", PingDialect::Iputils,
       "ping -n -c 1 -i 0.25 -W 1 127.0.0.1", Cause::None},
      {"inetutils/ping_version.txt", "inetutils/ping_loopback.txt", PingDialect::Inetutils,
       "ping -n -c 1 -i 0.25 -W 1 127.0.0.1", Cause::None},
      {"busybox/ping_version.txt", "busybox/ping_loopback.txt", PingDialect::BusyBox,
       "ping -c 1 -i 0.25 -W 1 127.0.0.1", Cause::None},
      // BusyBox ping of Debian's package, run by a user: no socket for it.
      {"busybox/ping_version.txt", "busybox/ping_denied.txt", PingDialect::BusyBox,
       "ping -c 1 -i 0.25 -W 1 127.0.0.1", Cause::Denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "default");
    std::filesystem::remove_all(fakes.dir() / "ping");
    std::filesystem::remove_all(fakes.dir() / "state");
    fakes.recordCalls();
    if (c.version) fakes.set("ping", "version", fixture(c.version));
    if (c.loopback) fakes.set("ping", "127.0.0.1", fixture(c.loopback));
    const ProbeCheck check = CheckProbes(1500ms, "en", env);
    EXPECT_EQ(check.tools.ping, c.want);
    const std::vector<std::string> calls = fakes.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end()) << ::testing::PrintToString(calls);
    EXPECT_EQ(check.ping.cause, c.fault);
  }
}

}  // namespace
}  // namespace diag
