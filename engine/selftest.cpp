// The engine's offline self-test: classification, ping statistics, the
// language tables, conclusions and rendering, on built-in fixtures. Starts no
// process and touches no network.
#include "engine/selftest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/conclude.h"
#include "engine/selftest_seams.h"
#include "probe/stats.h"
#include "report/codes.h"
#include "report/render.h"
#include "text/check_printer.h"
#include "text/format.h"
#include "text/table_checks.h"

namespace diag {
namespace {

// A made-up transit provider; these fixtures never reach the network.
constexpr const char* kTransitDomain = "transit-example.net";
constexpr const char* kSamplePlaceholder = "198.18.0.99";
constexpr const char* kDatacenterAddr = "198.18.0.10";

// HasData is set even for a hop with zero loss, so a clean hop in a fixture still counts as one
// that was measured.
Hop hop(int64_t index, std::string ip, double loss, double avg) {
  Hop h;
  h.Index = index;
  h.IP = std::move(ip);
  h.LossPct = loss;
  h.AvgMs = avg;
  h.HasData = true;
  return h;
}

// The 23.1% at hop 11 falls back to 0 at hops 12 and 13. Packets that got past it were not being
// lost there, so it has to be told apart from the 61.8% at the last hop. Numbering starts at 9, so
// a hop must be found by its Index and not by its position in the list.
List<Hop> realIncident() {
  const std::string d = kTransitDomain;
  return {hop(9, "10.20.0.1", 0, 16.7),
          hop(10, "100.64.12.1", 1.2, 123.9),
          hop(11, "ae-3.edge1.mia." + d, 23.1, 137.8),
          hop(12, "be-10.core1.mia.carrier-two.example", 0, 139.2),
          hop(13, "be-11.core2.mia.carrier-two.example", 0, 140.6),
          hop(14, "198.18.14.1", 61.8, 158.9)};
}

// Loss starts at hop 4 and never recovers: 20, 21, then 24% at the destination. The expected
// culprit is therefore where it begins, not the hop with the highest figure.
List<Hop> lossMidPath() {
  return {hop(1, "a", 0, 10), hop(2, "b", 0, 12), hop(3, "c", 0, 14),
          hop(4, "d", 20, 40), hop(5, "e", 21, 41), hop(6, "f", 24, 42)};
}

List<Hop> cleanPath() { return {hop(1, "a", 0, 5), hop(2, "b", 0, 6), hop(3, "c", 0, 7)}; }

// The type of the first finding for a hop that is not a silent hop.
std::string typeOf(const HopClassification& c, int64_t index) {
  for (const Finding& f : c.Findings) {
    if (f.Hop == index && f.Type != kNoIcmpReply) return f.Type;
  }
  return "";
}

// Callers pass this text as an argument, so it is built even when the check passes. An absent
// culprit has to be handled here and must not be dereferenced.
std::string culpritText(const std::optional<Culprit>& c) {
  if (!c) return "<nil>";
  return Sprintf("&{%d %s %s %v %s}", c->Hop, c->IP, c->Previous, c->LossPct, c->Segment);
}

std::string number(double v) { return Sprintf("%v", v); }

// An answered echo. A default Sample{} stands for a lost one, which is how the statistics scenario
// mixes the two.
Sample sample(double rtt, int64_t ttl) {
  Sample s;
  s.RTT = rtt;
  s.TTL = ttl;
  s.OK = true;
  return s;
}

void scenarioRealIncident(CheckPrinter& ck, const SelfTestParts& parts) {
  const std::string d = kTransitDomain;
  ck.line("\nSELF-TEST 1: real incident (" + d + " hop vs destination)");
  const HopClassification c = parts.classify(realIncident());
  ck.check("hop 11 (" + d + " 23.1%) = ICMP_RATELIMIT", typeOf(c, 11) == kIcmpRateLimit,
           typeOf(c, 11));
  ck.check("hop 10 (1.2%) = ICMP_RATELIMIT", typeOf(c, 10) == kIcmpRateLimit, typeOf(c, 10));
  ck.check("hop 14 (destination 61.8%) = REAL_LOSS", typeOf(c, 14) == kRealLoss, typeOf(c, 14));
  ck.check("suspect segment starts at hop 14", c.Culprit && c.Culprit->Hop == 14,
           culpritText(c.Culprit));
  // Exact comparison works because 61.8 is the same literal as in the fixture: the classifier is
  // expected to hand the last hop's loss on without recomputing it.
  ck.check("loss at destination = 61.8", c.LossAtDest == 61.8 && c.ReachedDest,
           number(c.LossAtDest));
}

void scenarioMidPath(CheckPrinter& ck, const SelfTestParts& parts) {
  ck.line("\nSELF-TEST 2: loss that starts mid-path and persists");
  const HopClassification c = parts.classify(lossMidPath());
  ck.check("culprit = hop 4", c.Culprit && c.Culprit->Hop == 4, culpritText(c.Culprit));
  // The segment runs from the last hop without loss to the first with it, here the names of hops 3
  // and 4.
  ck.check("segment = c -> d", c.Culprit && c.Culprit->Segment == "c -> d",
           culpritText(c.Culprit));
}

void scenarioCleanPath(CheckPrinter& ck, const SelfTestParts& parts) {
  ck.line("\nSELF-TEST 3: clean path");
  const HopClassification c = parts.classify(cleanPath());
  ck.check("no culprit", !c.Culprit, "");
  // Checked apart from the culprit, since a classifier could name no culprit and still list a
  // real-loss finding.
  bool realLoss = false;
  for (const Finding& f : c.Findings) realLoss = realLoss || f.Type == kRealLoss;
  ck.check("no real-loss findings", !realLoss, "");
}

void scenarioPingStats(CheckPrinter& ck, const SelfTestParts& parts) {
  ck.line("\nSELF-TEST 4: ping statistics");
  // One of four echoes is lost, giving 25%. The average covers only the answered ones, (10 + 20 +
  // 30) / 3 = 20; dividing by all four would give 15. The TTLs 55, 55 and 54 hold two distinct
  // values, hence the expected size of 2.
  const Ping p = parts.buildPing(kSamplePlaceholder,
                                 {sample(10, 55), sample(20, 55), Sample{}, sample(30, 54)});
  ck.check("loss = 25%", p.LossPct == 25, number(p.LossPct));
  ck.check("average = 20ms", p.AvgMs == 20, number(p.AvgMs));
  ck.check("detects unstable TTL", p.TTLUnstable && p.TTLs.size() == 2,
           Sprintf("%v", p.TTLs.vec()));
}

void scenarioTables(CheckPrinter& ck, const SelfTestParts& parts) {
  ck.line("\nSELF-TEST 5: translation tables");
  const LangTable& tables = *parts.tables;
  static const TextTable kNone;
  const auto en = tables.find("en");
  const TextTable& english = en == tables.end() ? kNone : en->second;

  bool anyMissing = false;
  for (const auto& [code, table] : tables) {
    if (code == "en") continue;
    const std::vector<std::string> missing = MissingKeys(english, table);
    if (!missing.empty()) {
      anyMissing = true;
      ck.check("language " + code + " has every key", false,
               Sprintf("missing %d: %v", static_cast<int64_t>(missing.size()), missing));
    }
    const std::vector<std::string> mismatched = MismatchedVerbs(english, table);
    if (!mismatched.empty()) {
      anyMissing = true;
      ck.check("language " + code + " has the English format verbs", false,
               Sprintf("differ in %d: %v", static_cast<int64_t>(mismatched.size()), mismatched));
    }
  }
  if (!anyMissing) ck.check("every non-English table is complete", true, "");
  // Only a fault prints: a text the formatter would show as a bad-verb marker.
  for (const auto& [code, table] : tables) {
    const std::vector<std::string> unknown = UnknownVerbs(table);
    if (!unknown.empty()) {
      ck.check("language " + code + " has only known format verbs", false,
               Sprintf("unknown in %d: %v", static_cast<int64_t>(unknown.size()), unknown));
    }
  }

  for (const char* code : {"en", "pt", "es"}) {
    ck.check(std::string("table ") + code + " exists", tables.count(code) > 0, "");
  }

  int64_t offending = 0;
  for (const auto& [code, table] : tables) {
    for (const NonAsciiChar& c : NonAsciiChars(table)) {
      ck.line(Sprintf("        non-ASCII in %s/%s: %q", code, c.key, Rune{c.rune}));
      ++offending;
    }
  }
  ck.check("every string is ASCII-only", offending == 0,
           Sprintf("%d offending characters", offending));
}

// A healthy run: enough clean echo results in each group for the weighed
// rules to clear it with HIGH confidence.
Report renderFixture(const SelfTestParts& parts) {
  constexpr int kEchoes = 60;
  Report r;
  Result control;
  control.target.IP = "1.1.1.1";
  control.target.Label = "Cloudflare";
  control.ping = parts.buildPing("1.1.1.1", std::vector<Sample>(kEchoes, sample(5, 58)));
  r.Control.push_back(control);

  Result dc;
  dc.target.IP = kDatacenterAddr;
  dc.target.Site = kSiteOrlando;
  dc.target.Label = "gw";
  dc.ping = parts.buildPing(kDatacenterAddr, std::vector<Sample>(kEchoes, sample(9, 56)));
  r.Targets.push_back(dc);
  return r;
}

void scenarioAssessment(CheckPrinter& ck, const SelfTestParts& parts) {
  ck.line("\nSELF-TEST 6: both languages render the assessment");
  for (const char* code : {"en", "pt", "es"}) {
    // The current language and the report's own are set to the same code, so the two cannot
    // disagree while the report is concluded and rendered. The change outlives this function;
    // runSelfTestWith undoes it.
    SetLang(code);
    Report r = renderFixture(parts);
    r.Language = code;
    Conclude(r);
    const std::string lang = std::string("lang ") + code + ": ";
    const int64_t count = static_cast<int64_t>(r.Conclusions.size());
    ck.check(lang + "produced conclusions", count > 1, Sprintf("%d", count));
    // Starts true, so an empty list would pass this check; the count check above is the one that
    // fails then.
    bool filled = true;
    for (const Conclusion& c : r.Conclusions) {
      filled = filled && !c.Title.empty() && !c.Measured.empty() && !c.Means.empty() &&
               !c.Action.empty() && !c.Confidence.empty() && !c.ConfidenceReason.empty();
    }
    ck.check(lang + "every assessment field filled", filled, "");
    // Guards the index: with no conclusions the check below fails instead of reading past the end.
    // The level is compared with the same constant in every language, so it must not be
    // translated.
    const std::string level = count > 0 ? r.Conclusions[0].Level : std::string();
    ck.check(lang + "canonical level kept in English", count > 0 && level == kOk, level);
    const std::string text = RenderText(r);
    ck.check(lang + "report renders", text.size() > 500,
             Sprintf("%d bytes", static_cast<int64_t>(text.size())));
  }
}

}  // namespace

SelfTestParts RealSelfTestParts() {
  SelfTestParts parts;
  parts.tables = &Tables();
  // The scenarios check the findings' types, which no language changes.
  parts.classify = [](const List<Hop>& hops) { return ClassifyHops(hops, "en"); };
  parts.buildPing = BuildPing;
  return parts;
}

// Every part must be set: the table scenario dereferences `tables`, and calling an empty
// std::function throws. The scenarios share one printer, which adds up the failures, so a failed
// check does not stop the later ones.
int runSelfTestWith(std::ostream& out, const SelfTestParts& parts) {
  CheckPrinter ck(out);
  scenarioRealIncident(ck, parts);
  scenarioMidPath(ck, parts);
  scenarioCleanPath(ck, parts);
  scenarioPingStats(ck, parts);
  scenarioTables(ck, parts);
  scenarioAssessment(ck, parts);

  // The assessment scenario leaves the language at the last one it tried, "es".
  SetLang(DefaultLang());
  ck.line("");
  if (ck.failed() == 0) {
    ck.line("All self-tests passed.");
  } else {
    ck.line(Sprintf("%d check(s) failed.", static_cast<int64_t>(ck.failed())));
  }
  out.flush();
  // Any number of failures becomes 1. A raw count used as an exit status would be cut to its low 8
  // bits, turning 256 failures into 0.
  return ck.failed() == 0 ? 0 : 1;
}

int RunSelfTest(std::ostream& out) { return runSelfTestWith(out, RealSelfTestParts()); }

}  // namespace diag
