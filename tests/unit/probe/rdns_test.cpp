// Reverse lookups: the system resolver (the program's), the trailing dot, and
// the bounded wait whose late answers must land in shared state, never in a
// finished caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "probe/probe_env.h"
#include "probe/rdns.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A resolver that answers only once the test opens its gate (or after a
// minute, so no lookup is held for ever).
std::mutex gGateMu;
std::condition_variable gGateCv;
bool gGateOpen = false;
std::atomic<int> gLateAnswers{0};

void setGate(bool open) {
  {
    std::lock_guard lock(gGateMu);
    gGateOpen = open;
  }
  gGateCv.notify_all();
}

std::string heldLookup(const std::string& ip) {
  {
    std::unique_lock lock(gGateMu);
    gGateCv.wait_for(lock, 60s, [] { return gGateOpen; });
  }
  ++gLateAnswers;
  return "late-" + ip + ".example.";
}

std::string dottedLookup(const std::string& ip) {
  if (ip == "198.18.0.1") return "r1.lab.";
  if (ip == "198.18.0.2") return "odd.name..";
  if (ip == "198.18.0.3") return "plain";
  return "";
}

TEST(Rdns, SystemResolver) {
  // /etc/hosts answers for the loopback address without any network.
  const ProbeEnv program;
  EXPECT_EQ(rdns("127.0.0.1", program.reverseLookup), "localhost");
  EXPECT_EQ(rdns("not-an-address", program.reverseLookup), "");
  EXPECT_EQ(rdns("", program.reverseLookup), "");
}

TEST(Rdns, OneTrailingDotIsRemoved) {
  EXPECT_EQ(rdns("198.18.0.1", dottedLookup), "r1.lab");
  EXPECT_EQ(rdns("198.18.0.2", dottedLookup), "odd.name.");
  EXPECT_EQ(rdns("198.18.0.3", dottedLookup), "plain");
  EXPECT_EQ(rdns("198.18.0.4", dottedLookup), "");
}

TEST(Rdns, SlowAnswerIsDroppedAndLandsSafely) {
  gLateAnswers = 0;
  setGate(false);
  std::vector<std::thread> callers;
  std::atomic<int> empty{0};
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&empty, i] {
      if (rdnsWithin("198.18.1." + std::to_string(i), 50ms, heldLookup).empty()) ++empty;
    });
  }
  // The callers come back while every lookup is still held: had one waited
  // for its resolver, it would have waited for the gate's minute and then
  // had a name.
  for (auto& t : callers) t.join();
  EXPECT_EQ(empty, 8) << "callers waited for the resolver";
  EXPECT_EQ(gLateAnswers, 0);

  // The lookups finish after their callers have returned and write into the
  // slot they co-own; a sanitizer build catches any write into a dead frame.
  setGate(true);
  const auto end = Clock::now() + 30s;
  while (gLateAnswers < 8 && Clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(gLateAnswers, 8);

  // Within the bound the same lookup is returned.
  EXPECT_EQ(rdnsWithin("198.18.2.1", 30s, heldLookup), "late-198.18.2.1.example");
}

}  // namespace
}  // namespace diag
