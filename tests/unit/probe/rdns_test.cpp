// Reverse lookups: the system resolver (the program's), the trailing dot, and
// the bounded wait whose late answers must land in shared state, never in a
// finished caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "probe/probe_env.h"
#include "probe/rdns.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::atomic<int> gLateAnswers{0};

std::string slowLookup(const std::string& ip) {
  std::this_thread::sleep_for(1s);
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
  std::vector<std::thread> callers;
  std::atomic<int> empty{0};
  const auto start = Clock::now();
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&empty, i] {
      if (rdnsWithin("198.18.1." + std::to_string(i), 50ms, slowLookup).empty()) ++empty;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_LT(Clock::now() - start, 800ms) << "callers waited for the resolver";
  EXPECT_EQ(empty, 8);
  // The lookups finish after their callers have returned and write into the
  // slot they co-own; a sanitizer build catches any write into a dead frame.
  for (int i = 0; i < 300 && gLateAnswers < 8; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(gLateAnswers, 8);

  // Within the bound the same lookup is returned.
  EXPECT_EQ(rdnsWithin("198.18.2.1", 2s, slowLookup), "late-198.18.2.1.example");
}

}  // namespace
}  // namespace diag
