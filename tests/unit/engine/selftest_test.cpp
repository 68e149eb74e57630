// The engine self-test: its exact output on a sound engine, and the FAIL
// lines and status it gives when tables, classifier or statistics are broken.
#include "engine/selftest.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/selftest_seams.h"
#include "probe/stats.h"
#include "text/i18n.h"

namespace diag {
namespace {

// The first test compares this text byte for byte, from the opening blank line to the final
// newline, so rewording, reordering or adding a check means changing it here too. A PASS line ends
// with the name of its check; the FAIL lines expected further down add two spaces and the observed
// value.
const char* kPassingOutput =
    "\n"
    "SELF-TEST 1: real incident (transit-example.net hop vs destination)\n"
    "  PASS  hop 11 (transit-example.net 23.1%) = ICMP_RATELIMIT\n"
    "  PASS  hop 10 (1.2%) = ICMP_RATELIMIT\n"
    "  PASS  hop 14 (destination 61.8%) = REAL_LOSS\n"
    "  PASS  suspect segment starts at hop 14\n"
    "  PASS  loss at destination = 61.8\n"
    "\n"
    "SELF-TEST 2: loss that starts mid-path and persists\n"
    "  PASS  culprit = hop 4\n"
    "  PASS  segment = c -> d\n"
    "\n"
    "SELF-TEST 3: clean path\n"
    "  PASS  no culprit\n"
    "  PASS  no real-loss findings\n"
    "\n"
    "SELF-TEST 4: ping statistics\n"
    "  PASS  loss = 25%\n"
    "  PASS  average = 20ms\n"
    "  PASS  detects unstable TTL\n"
    "\n"
    "SELF-TEST 5: translation tables\n"
    "  PASS  every non-English table is complete\n"
    "  PASS  table en exists\n"
    "  PASS  table pt exists\n"
    "  PASS  table es exists\n"
    "  PASS  every string is ASCII-only\n"
    "\n"
    "SELF-TEST 6: both languages render the assessment\n"
    "  PASS  lang en: produced conclusions\n"
    "  PASS  lang en: every assessment field filled\n"
    "  PASS  lang en: canonical level kept in English\n"
    "  PASS  lang en: report renders\n"
    "  PASS  lang pt: produced conclusions\n"
    "  PASS  lang pt: every assessment field filled\n"
    "  PASS  lang pt: canonical level kept in English\n"
    "  PASS  lang pt: report renders\n"
    "  PASS  lang es: produced conclusions\n"
    "  PASS  lang es: every assessment field filled\n"
    "  PASS  lang es: canonical level kept in English\n"
    "  PASS  lang es: report renders\n"
    "\n"
    "All self-tests passed.\n";

struct Outcome {
  int status;
  std::string out;
};

Outcome run(const SelfTestParts& parts) {
  std::ostringstream out;
  const int status = runSelfTestWith(out, parts);
  return {status, out.str()};
}

// Matches a whole line, since the newlines on both sides rule out partial hits. Indentation and
// trailing spaces therefore have to be spelled out exactly.
bool has(const std::string& out, const std::string& line) {
  return out.find("\n" + line + "\n") != std::string::npos;
}

// The summary is the last line.
std::string lastLine(const std::string& out) {
  // Dropping the final newline lets rfind stop at the one before the last line: "a\nb\n" becomes
  // "a\nb" and yields "b". With no newline left, npos + 1 wraps to 0 and the whole text is
  // returned.
  const std::string body = out.substr(0, out.size() - 1);
  return body.substr(body.rfind('\n') + 1);
}

TEST(SelfTest, SoundEngineOutputAndLanguageAfterwards) {
  // Start in a language that is not the default; otherwise the last expectation would hold even if
  // the self-test never touched the language.
  SetLang(DefaultLang() == "es" ? "pt" : "es");
  std::ostringstream out;
  EXPECT_EQ(RunSelfTest(out), 0);
  EXPECT_EQ(out.str(), kPassingOutput);
  // The language is back at the default, not at the one set before the call.
  EXPECT_EQ(CurrentLang(), DefaultLang());
}

TEST(SelfTest, MissingPortugueseKey) {
  LangTable tables = Tables();
  tables["pt"].erase("sec.4");
  SelfTestParts parts = RealSelfTestParts();
  // The parts keep a pointer to the local table, so it has to outlive every run that uses them.
  parts.tables = &tables;
  const Outcome o = run(parts);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(has(o.out, "  FAIL  language pt has every key  missing 1: [sec.4]")) << o.out;
  // The per-language FAIL takes the place of this summary line, which is why one missing key
  // counts as one failure and not two.
  EXPECT_FALSE(has(o.out, "  PASS  every non-English table is complete"));
  EXPECT_EQ(lastLine(o.out), "1 check(s) failed.");

  // An empty text counts as missing too.
  tables = Tables();
  // The parts still point at this table, so the fresh copy above has restored the Portuguese key
  // and the next run sees only this change.
  tables["es"]["rep.title"] = "";
  const Outcome empty = run(parts);
  EXPECT_TRUE(has(empty.out, "  FAIL  language es has every key  missing 1: [rep.title]")) << empty.out;
}

TEST(SelfTest, AccentedSpanishLetter) {
  LangTable tables = Tables();
  // The two bytes C3 B3 are one UTF-8 letter, and the check counts it as one offending character.
  tables["es"]["sec.send"] = "C\xC3\xB3mo enviar";
  SelfTestParts parts = RealSelfTestParts();
  parts.tables = &tables;
  const Outcome o = run(parts);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(has(o.out, "        non-ASCII in es/sec.send: '\xC3\xB3'")) << o.out;
  EXPECT_TRUE(has(o.out, "  FAIL  every string is ASCII-only  1 offending characters"));
  EXPECT_EQ(lastLine(o.out), "1 check(s) failed.");
}

TEST(SelfTest, InvalidBytesAndDeleteCountAsOffending) {
  LangTable tables = Tables();
  // The literal is split because b is a hex digit and would be read as part of the \xff escape.
  tables["pt"]["sec.1"] = "a\xff" "b\x7f";
  SelfTestParts parts = RealSelfTestParts();
  parts.tables = &tables;
  const Outcome o = run(parts);
  // A byte that cannot occur in UTF-8 is shown as the replacement character, EF BF BD. Delete is
  // within ASCII but still counts, and is printed as a visible escape, making two.
  EXPECT_TRUE(has(o.out, "        non-ASCII in pt/sec.1: '\xEF\xBF\xBD'")) << o.out;
  EXPECT_TRUE(has(o.out, "        non-ASCII in pt/sec.1: '\\x7f'")) << o.out;
  EXPECT_TRUE(has(o.out, "  FAIL  every string is ASCII-only  2 offending characters"));
}

TEST(SelfTest, MissingLanguageTable) {
  LangTable tables = Tables();
  tables.erase("es");
  SelfTestParts parts = RealSelfTestParts();
  parts.tables = &tables;
  const Outcome o = run(parts);
  EXPECT_EQ(o.status, 1);
  // The two trailing spaces belong to the line: they precede an observed value that is empty here.
  EXPECT_TRUE(has(o.out, "  FAIL  table es exists  ")) << o.out;
  // Completeness is judged on the tables that are present, so an absent language fails only its
  // own existence check.
  EXPECT_TRUE(has(o.out, "  PASS  every non-English table is complete"));
}

TEST(SelfTest, WrongClassification) {
  SelfTestParts parts = RealSelfTestParts();
  // Runs the real classifier and alters a single finding, so exactly one check can be expected to
  // fail.
  parts.classify = [](const List<Hop>& hops) {
    HopClassification c = ClassifyHops(hops, "en");
    for (Finding& f : c.Findings) {
      if (f.Hop == 10 && f.Type == "ICMP_RATELIMIT") f.Type = "REAL_LOSS";
    }
    return c;
  };
  const Outcome o = run(parts);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(has(o.out, "  FAIL  hop 10 (1.2%) = ICMP_RATELIMIT  REAL_LOSS")) << o.out;
  EXPECT_EQ(lastLine(o.out), "1 check(s) failed.");
}

TEST(SelfTest, ObservedCulpritForms) {
  SelfTestParts parts = RealSelfTestParts();
  parts.classify = [](const List<Hop>& hops) {
    HopClassification c = ClassifyHops(hops, "en");
    // Covers both ways a culprit is printed: the one at hop 14 is moved to 13 and shows its
    // fields, while the one at hop 4 is removed and shows as <nil>.
    if (c.Culprit && c.Culprit->Hop == 14) {
      c.Culprit->Hop = 13;  // off by one
    } else {
      c.Culprit.reset();
    }
    // Fails the destination check without changing the loss figure, which is why its line below
    // shows 61.8 both as expected and as observed.
    c.ReachedDest = false;
    return c;
  };
  const Outcome o = run(parts);
  EXPECT_TRUE(has(o.out,
                  "  FAIL  suspect segment starts at hop 14  &{13 198.18.14.1 "
                  "be-11.core2.mia.carrier-two.example 61.8 be-11.core2.mia.carrier-two.example -> "
                  "198.18.14.1}"))
      << o.out;
  EXPECT_TRUE(has(o.out, "  FAIL  loss at destination = 61.8  61.8"));
  EXPECT_TRUE(has(o.out, "  FAIL  culprit = hop 4  <nil>"));
  EXPECT_TRUE(has(o.out, "  FAIL  segment = c -> d  <nil>"));
  // Two failures come from the first scenario (segment start, destination loss) and two from the
  // second (culprit, segment).
  EXPECT_EQ(lastLine(o.out), "4 check(s) failed.");
}

TEST(SelfTest, BrokenStatistics) {
  SelfTestParts parts = RealSelfTestParts();
  parts.buildPing = [](std::string ip, std::vector<Sample> samples) {
    // The size has to be read before samples is moved from on the next line.
    const bool statsFixture = samples.size() == 4;  // leave scenario 6's pings sound
    Ping p = BuildPing(std::move(ip), std::move(samples));
    if (!statsFixture) return p;
    // These values contradict the three expected statistics, 25%, 20 ms and an unstable TTL, so
    // each of those checks fails once and prints the false value.
    p.LossPct = 33.3;
    p.AvgMs = 15;
    p.TTLs = {55};
    p.TTLUnstable = false;
    return p;
  };
  const Outcome o = run(parts);
  EXPECT_TRUE(has(o.out, "  FAIL  loss = 25%  33.3")) << o.out;
  EXPECT_TRUE(has(o.out, "  FAIL  average = 20ms  15"));
  EXPECT_TRUE(has(o.out, "  FAIL  detects unstable TTL  [55]"));
  EXPECT_EQ(lastLine(o.out), "3 check(s) failed.");
}

}  // namespace
}  // namespace diag
