// How a traced path ends: reached or not, the last answering hop, and the
// returning addresses that make a routing loop, with the sentence each gives.
#include "report/trace_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/i18n.h"

namespace diag {
namespace {

const char* const kTarget = "192.0.2.10";
const TextsIn T("en");

// Hops 1..n with the given addresses ("" for a hop of stars).
Path traced(const std::vector<std::string>& ips) {
  Path p;
  p.Target = kTarget;
  for (std::size_t i = 0; i < ips.size(); ++i) {
    Hop h;
    h.Index = static_cast<int64_t>(i + 1);
    h.IP = ips[i];
    p.Hops.push_back(h);
  }
  return p;
}

TEST(TraceEnd, ReachedDeadEndsAndLoops) {
  const std::string a = "198.18.1.1", b = "198.18.2.2", c = "198.18.3.2";
  struct Case {
    const char* name;
    std::vector<std::string> hops;
    bool reached;
    int64_t last;
    int64_t loopFrom;
    std::vector<std::string> loop;
    std::string sentence;
  } cases[] = {
      {"reached", {a, "", b, kTarget}, true, 4, 0, {}, ""},
      {"reached, then stars", {a, kTarget, "", ""}, true, 2, 0, {}, ""},
      {"stars after the last router", {a, b, "", "", ""}, false, 2, 0, {}, T("trace.deadend", kTarget, 2)},
      {"no hop answered", {"", "", ""}, false, 0, 0, {}, T("trace.silent", kTarget)},
      // A router listed at two hops in a row, or around a silent hop, is no loop.
      {"listed twice", {a, b, b, c}, false, 4, 0, {}, T("trace.deadend", kTarget, 4)},
      {"around a silent hop", {a, b, "", b}, false, 4, 0, {}, T("trace.deadend", kTarget, 4)},
      {"two routers alternating", {a, b, c, b, c, b, c}, false, 7, 4, {b, c},
       T("trace.loop", 4, b + ", " + c, kTarget)},
      {"back to the first hop", {a, b, a, ""}, false, 3, 3, {a}, T("trace.loop", 3, a, kTarget)},
      // Packets that got through after all did not go round a loop.
      {"a repeat that still reaches the target", {a, b, a, kTarget}, true, 4, 0, {}, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const Path p = traced(tc.hops);
    const TraceEnd end = EndOfTrace(p);
    EXPECT_EQ(end.ReachedTarget, tc.reached);
    EXPECT_EQ(end.LastAnswering, tc.last);
    EXPECT_EQ(end.LoopFrom, tc.loopFrom);
    EXPECT_EQ(end.LoopIPs, tc.loop);
    EXPECT_EQ(TraceEndSentence(p, "en"), tc.sentence);
  }
  EXPECT_EQ(TraceEndSentence(traced({}), "en"), "");
}

TEST(TraceEnd, SentenceInTheAskedLanguage) {
  const Path p = traced({"198.18.1.1", "198.18.2.2", "198.18.3.2", "198.18.4.2", "198.18.5.2", ""});
  EXPECT_EQ(TraceEndSentence(p, "en"), "The trace did not reach 192.0.2.10; the last answering hop is 5.");
  EXPECT_EQ(TraceEndSentence(p, "pt"), "O trace nao chegou a 192.0.2.10; o ultimo hop que respondeu e o 5.");
  EXPECT_EQ(TraceEndSentence(p, "es"), "La traza no llego a 192.0.2.10; el ultimo hop que respondio es el 5.");
}

}  // namespace
}  // namespace diag
