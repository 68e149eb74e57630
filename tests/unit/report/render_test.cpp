// The text report: golden documents in three languages, the banner's
// geometry, the hop-name cut, hop markers, wrap, and hostile report texts.
#include "report/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "text/i18n.h"
#include "text/utf8.h"

namespace diag {
namespace {

// Builds Report values by hand, renders them with RenderText and checks the text whole, against
// golden files, or through single lines picked out of it. Small builders feed fullReport and
// bareReport, renderIn sets the language of the report, and lines and hopLine cut the result up
// for the narrower tests. wrap is also called directly. The language chosen with SetLang is shared
// by the whole process, so the RenderTest fixture sets it to English before and after each test.
const std::string kFixtures = std::string(HOPWISE_TEST_DIR) + "/fixtures/render/";

// The loss is taken as given and not worked out from the counts, so callers keep them in step: 19
// received of 20 sent goes with a loss of 5. Error and the TTL fields keep their defaults.
Ping ping(int64_t sent, int64_t received, double loss, double avg, double jitter) {
  Ping p;
  p.Sent = sent;
  p.Received = received;
  p.LossPct = loss;
  p.AvgMs = avg;
  p.JitterMs = jitter;
  return p;
}

// With a non-empty key the document names the target in the report's language; with an empty one
// it shows the label as it stands.
Result result(std::string ip, std::string site, std::string label, std::string key, Ping p) {
  Result r;
  r.target.IP = ip;
  r.target.Site = std::move(site);
  r.target.Label = std::move(label);
  r.target.LabelKey = std::move(key);
  // Moved only after the copy into target.IP above; in the reverse order the target would be
  // filled from a moved-from string.
  p.IP = std::move(ip);
  r.ping = std::move(p);
  return r;
}

Hop hop(int64_t index, std::string ip, std::string rdns, bool data, double loss, double avg) {
  Hop h;
  h.Index = index;
  h.IP = std::move(ip);
  h.RDNS = std::move(rdns);
  h.HasData = data;
  // A hop counts as responding if it has data and its loss is below 100, so 12.5% loss still
  // responds, while a hop without data does not, whatever its loss.
  h.RespondsICMP = data && loss < 100;
  h.LossPct = loss;
  h.AvgMs = avg;
  return h;
}

// The hop number is matched against Hop::Index and is not a position in the list. The value's unit
// follows the type: percent for losses, milliseconds for a latency step.
Finding finding(int64_t hop, std::string type, double value) {
  Finding f;
  f.Hop = hop;
  f.Type = std::move(type);
  f.Value = value;
  return f;
}

Conclusion conclusion(std::string level, std::string title, std::string measured,
                      std::string means, std::string action, std::string conf,
                      std::string reason) {
  // Aggregate initialisation fills the fields in the order Conclusion declares them. As they are
  // all given as strings, a swapped pair would still compile.
  return Conclusion{std::move(level), std::move(title),  std::move(measured), std::move(means),
                    std::move(action), std::move(conf), std::move(reason)};
}

// A report that walks through every branch of the document: figures that
// were and were not measured, a TTL note, hops without address or data, a
// reverse name cut in front of a two-byte character, every marker rule, a
// failed path, a clean one and one that stops short, wrapped conclusions.
Report fullReport() {
  Report r;
  r.Version = "1.1";
  r.Language = "en";
  r.Customer = "Acme Ltda. - ticket 4711";
  r.Machine = "front-desk-2";
  r.System = "linux/amd64";
  r.StartUTC = "2026-08-10 17:30:00 UTC";
  r.StartLocal = "2026-08-10 14:30:00";
  r.LocalZone = "-03";
  r.DurationS = 95.3;
  r.Method = "system ping/traceroute (linux)";

  // Three states of a ping: measured, nothing received out of ten sent, and nothing sent at all.
  // The last two both have zero replies, but only the former has a loss to show.
  r.Control = {
      result("1.1.1.1", "control", "Cloudflare", "", ping(10, 10, 0, 12.3, 1.25)),
      result("8.8.8.8", "control", "Google", "", ping(10, 0, 100, 0, 0)),
      result("9.9.9.9", "control", "Quad9", "", ping(0, 0, 0, 0, 0)),
  };
  Ping unstable = ping(20, 19, 5, 118.44, 20.07);
  // Two differing TTLs go with the flag, which is set by hand here and not derived from the list.
  // The steady ping has a single TTL and leaves the flag alone.
  unstable.TTLs = {52, 53};
  unstable.TTLUnstable = true;
  Ping steady = ping(20, 20, 0, 121.5, 0.4);
  steady.TTLs = {56};
  r.Targets = {
      result("198.18.1.10", "orlando", "DORVANTEX Orlando - transit edge A", "tgt.orl.edge_a", unstable),
      result("198.18.1.11", "orlando", "DORVANTEX Orlando - transit edge B", "tgt.orl.edge_b", steady),
      result("198.18.2.1", "miami", "DORVANTEX Miami - router", "tgt.mia.rtr", ping(0, 0, 0, 0, 0)),
  };

  Path incident;
  incident.Target = "198.18.1.10";
  incident.Label = "DORVANTEX Orlando - transit edge A";
  incident.Site = "orlando";
  // Hop 2 has neither address nor data, hop 3 an address but no data, hop 6 data but no name. Hop
  // 5's name is plain ASCII of 38 bytes, so it is cut without any character boundary to respect.
  incident.Hops = {
      hop(1, "198.18.0.1", "gw.home.example", true, 0, 1.2),
      hop(2, "", "", false, 0, 0),
      hop(3, "198.18.0.3", "", false, 0, 0),
      // 29 ASCII bytes and a two-byte letter straddling the 30-byte cut.
      hop(4, "198.18.0.4", "ae-1.core-sp.provedor-exemplo\xC3\xA3o.example", true, 12.5, 42.6),
      hop(5, "198.18.0.5", "xe-0-0-1.edge1.mia.transit-example.net", true, 23.1, 85.04),
      hop(6, "198.18.0.6", "", true, 0, 85.9),
      hop(7, "198.18.1.10", "edge-a.orl.example", true, 61.8, 158.9),
  };
  // The values agree with the hops above. A latency step is the rise from the hop before it: 85.04
  // - 42.6 is about 42.4 at hop 5, and 158.9 - 85.9 is 73 at hop 7. Loss values repeat the hop's
  // own LossPct.
  incident.Findings = {
      finding(2, "NO_ICMP_REPLY", 0),   finding(3, "NO_ICMP_REPLY", 0),
      // Hop 4: a rate limit listed before real loss still shows real loss.
      finding(4, "ICMP_RATELIMIT", 12.5), finding(4, "REAL_LOSS", 12.5),
      // Hop 5: the latency step listed first wins over the rate limit.
      finding(5, "LATENCY_STEP", 42.4), finding(5, "ICMP_RATELIMIT", 23.1),
      // Hop 6: jitter alone shows no marker.
      finding(6, "JITTER", 15.2),
      finding(7, "LATENCY_STEP", 73), finding(7, "REAL_LOSS", 61.8),
  };
  // The culprit repeats what hops 6 and 7 already say: their two addresses form the segment, and
  // 61.8 is also the loss at the destination. A change to either hop has to be carried over here.
  Culprit c;
  c.Hop = 7;
  c.IP = "198.18.1.10";
  c.Previous = "198.18.0.6";
  c.LossPct = 61.8;
  c.Segment = "198.18.0.6 -> 198.18.1.10";
  incident.Culprit = c;
  incident.LossAtDest = 61.8;
  incident.ReachedDest = true;

  Path failed;
  failed.Target = "198.18.1.11";
  failed.Label = "DORVANTEX Orlando - transit edge B";
  failed.Site = "orlando";
  failed.Error = "no hop answered";

  Path clean;
  clean.Target = "198.18.2.1";
  clean.Label = "DORVANTEX Miami - router";
  clean.Site = "miami";
  clean.Hops = {hop(1, "198.18.0.1", "", true, 0, 1.1), hop(2, "198.18.2.1", "", true, 0, 30.25)};
  clean.ReachedDest = true;

  // The only hop is silent and ReachedDest is left unset, in contrast to the clean path, which
  // reaches its target without findings or a culprit.
  Path shortOfIt;
  shortOfIt.Target = "198.18.2.2";
  shortOfIt.Label = "DORVANTEX Miami - transit edge";
  shortOfIt.Site = "miami";
  shortOfIt.Hops = {hop(1, "", "", false, 0, 0)};
  shortOfIt.Findings = {finding(1, "NO_ICMP_REPLY", 0)};

  // The order matters: HostileTextsRender changes the hops and the culprit of Paths[0] and the
  // error of Paths[1].
  r.Paths = {incident, failed, clean, shortOfIt};

  r.Conclusions = {
      conclusion("OK", "This machine's Internet connection is healthy",
                 "Cloudflare (1.1.1.1), Google (8.8.8.8) and Quad9 (9.9.9.9) all answered with no loss.",
                 "This is the control group: if loss shows up on the datacenter addresses, it does "
                 "not come from this machine's link, it is further along the path.",
                 "Nothing to do.", "HIGH", "Direct measurement against three independent destinations."),
      conclusion("CRITICAL", "Path to 198.18.1.10: loss starts at hop 7",
                 "61.8% loss appears at hop 7 (198.18.1.10) and continues to the destination.",
                 "",  // a blank text leaves the heading with nothing under it
                 "Send this report to support quoting the stretch 198.18.0.6 -> 198.18.1.10 and the "
                 "time of the test.",
                 "MEDIUM", "Ping measures the round trip."),
      conclusion("WARNING", "198.18.1.10: the return path changed during the test",
                 "The reply TTL varied across [52 53] within the same series of pings.",
                 "A different TTL means a different number of hops on the way back.",
                 "Mention this to support.", "HIGH", "TTL is an objective counter."),
  };
  r.OverallState = "CRITICAL";
  return r;
}

// Nothing but the header: no customer, no lists, no conclusions, and a state
// the tables have no word for.
Report bareReport() {
  Report r;
  r.Version = "1.1";
  r.Machine = "";
  r.System = "linux/amd64";
  r.StartUTC = "2026-08-10 17:30:00 UTC";
  r.StartLocal = "2026-08-10 14:30:00";
  r.LocalZone = "UTC";
  r.Method = "system ping/traceroute (linux)";
  return r;
}

// A file that cannot be opened gives an empty string, which expectGolden takes to mean that the
// golden file is missing. Binary mode keeps the bytes as they are, so line ends are compared too.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The document of `r` as if its run had spoken `lang`.
std::string renderIn(Report r, const char* lang) {
  // The report was passed by value, so the caller's own keeps its language and can be rendered
  // again in another.
  r.Language = lang;
  return RenderText(r);
}

// Looks texts up in English whatever SetLang has chosen, so expected strings do not move with the
// process-wide language.
const TextsIn T("en");

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLang("en"); }
  void TearDown() override { SetLang("en"); }
};

// Set HOPWISE_UPDATE_GOLDEN=1 to rewrite the golden files, then read every
// changed line of the diff before committing it.
void expectGolden(const std::string& name, const std::string& got) {
  const std::string path = kFixtures + name;
  if (const char* u = std::getenv("HOPWISE_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    // The temporary stream is closed at the end of this statement, so the read below sees the
    // finished file. An updating run is still compared, which makes a failed write show up.
    std::ofstream(path, std::ios::binary) << got;
  }
  const std::string want = readFile(path);
  // A fatal assertion in a helper leaves only the helper, so GoldenDocuments goes on to the
  // remaining documents and one run lists all that are missing.
  ASSERT_FALSE(want.empty()) << "missing golden file " << path;
  EXPECT_EQ(got, want) << "document differs from " << path;
}

TEST_F(RenderTest, GoldenDocuments) {
  for (const char* lang : {"en", "pt", "es"}) {
    SetLang("en");  // the window's language plays no part
    expectGolden(std::string("full.") + lang + ".txt", renderIn(fullReport(), lang));
    expectGolden(std::string("bare.") + lang + ".txt", renderIn(bareReport(), lang));
  }
}

// Line ends are dropped and a final one adds no empty entry, while an empty line inside the text
// does: "\na\n" gives "" and "a".
std::vector<std::string> lines(const std::string& doc) {
  std::vector<std::string> out;
  std::stringstream ss(doc);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

TEST_F(RenderTest, BannerGeometry) {
  const std::vector<std::string> doc = lines(RenderText(bareReport()));
  // Entries 0 to 6 are read below: a blank line, five rows of letters and a rule of 78 signs.
  // Stopping here keeps a shorter document from being read past its end.
  ASSERT_GE(doc.size(), 7u);
  EXPECT_EQ(doc[0], "");
  EXPECT_EQ(doc[6], std::string(78, '='));
  const std::string word = "DORVANTEX";
  // Column ranges of each glyph, found from the union of the five rows.
  std::string occupied(61, ' ');
  for (int row = 1; row <= 5; ++row) {
    const std::string& l = doc[row];
    SCOPED_TRACE(l);
    EXPECT_EQ(l.rfind("  ", 0), 0u);
    EXPECT_LE(l.size(), 61u);
    for (std::size_t i = 0; i < l.size(); ++i) {
      EXPECT_TRUE(l[i] == ' ' || word.find(l[i]) != std::string::npos);
      // The bound matters because the length check above does not stop the test: a row of more
      // than 61 bytes would otherwise write past the end of occupied.
      if (l[i] != ' ' && i < occupied.size()) occupied[i] = l[i];
    }
  }
  // Walk the columns: nine glyphs, each 3-5 wide and drawn with one letter,
  // 2-3 blank columns apart, in the order of the word.
  std::vector<std::pair<std::size_t, std::size_t>> glyphs;  // [start, end)
  // Blank columns are stepped over one by one, and each run of used columns becomes a half-open
  // pair. Letters in columns 2 to 4 and 7 to 10 give [2, 5) and [7, 11), widths 3 and 4 with a gap
  // of 7 - 5 = 2.
  for (std::size_t i = 0; i < occupied.size();) {
    if (occupied[i] == ' ') { ++i; continue; }
    std::size_t j = i;
    while (j < occupied.size() && occupied[j] != ' ') ++j;
    glyphs.emplace_back(i, j);
    i = j;
  }
  // Fatal, because glyph g is compared with letter g of the word below, and a different count
  // would index past the word or shift each letter.
  ASSERT_EQ(glyphs.size(), word.size()) << occupied;
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const auto [start, end] = glyphs[g];
    EXPECT_GE(end - start, 3u);
    EXPECT_LE(end - start, 5u);
    if (g > 0) {
      const std::size_t gap = start - glyphs[g - 1].second;
      EXPECT_GE(gap, 2u);
      EXPECT_LE(gap, 3u);
    }
    for (int row = 1; row <= 5; ++row) {
      // A row may end before the glyph does, since its right-hand blanks need not be written out,
      // hence the second bound.
      for (std::size_t i = start; i < end && i < doc[row].size(); ++i) {
        EXPECT_TRUE(doc[row][i] == ' ' || doc[row][i] == word[g]) << "glyph " << word[g];
      }
    }
  }
  // The prefix check on the rows would also accept a wider margin; this pins the leftmost letter
  // to column 2.
  EXPECT_EQ(glyphs.front().first, 2u);
}

// A ping that could not measure shows its reason where the figures would
// be; a real total loss keeps its figure; nothing else changes.
TEST_F(RenderTest, UnmeasuredTargetsShowTheirCause) {
  Report r = bareReport();
  // Nothing sent plus an error gives the "not measured" text. The ping below has ten sent and an
  // error as well, yet keeps its 100.0%, because its loss was really measured. Nothing sent and no
  // error gives dashes.
  Ping cause = ping(0, 0, 0, 0, 0);
  cause.Error = "ping was not permitted to open its network socket";
  Ping lost = ping(10, 0, 100, 0, 0);
  lost.Error = "no reply";
  r.Control = {result("1.1.1.1", "control", "Cloudflare", "", cause),
               result("8.8.8.8", "control", "Google", "", lost),
               result("9.9.9.9", "control", "Quad9", "", ping(0, 0, 0, 0, 0))};
  r.Targets = {result("198.18.1.10", "orlando", "Edge A", "", cause)};
  const std::vector<std::string> doc = lines(RenderText(r));
  auto line = [&](const std::string& start) {
    for (const std::string& l : doc) {
      if (l.rfind(start, 0) == 0) return l;
    }
    return std::string("<no line>");
  };
  EXPECT_EQ(line("  1.1.1.1 "),
            "  1.1.1.1          Cloudflare               not measured: ping was not permitted to open its "
            "network socket");
  EXPECT_EQ(line("  8.8.8.8 "), "  8.8.8.8          Google                     100.0%          -          -");
  EXPECT_EQ(line("  9.9.9.9 "), "  9.9.9.9          Quad9                           -          -          -");
  EXPECT_EQ(line("  198.18.1.10 "),
            "  198.18.1.10      ORLANDO  Edge A                       not measured: ping was not permitted "
            "to open its network socket");

  // The fixed words follow the report's language, its stored error stays.
  EXPECT_NE(renderIn(r, "pt").find("nao medido: ping was not permitted"), std::string::npos);
}

// The line of hop `index` in the first path of a rendered one-path report.
std::string hopLine(const Path& p, int64_t index) {
  Report r = bareReport();
  r.Paths = {p};
  // The space after the number keeps hop 1 from matching the line of hop 10.
  const std::string prefix = "    " + std::to_string(index) + " ";
  for (const std::string& l : lines(RenderText(r))) {
    if (l.rfind(prefix, 0) == 0) return l;
  }
  return "<no line>";
}

// The name column is 30 characters wide whatever their bytes, so rows of
// non-ASCII names line up with the others.
TEST_F(RenderTest, HopNameIsCutAndPaddedByCharacters) {
  const std::string a29(29, 'a');
  std::string e30;
  for (int i = 0; i < 30; ++i) e30 += "\xC3\xA9";
  struct Case {
    const char* name;
    std::string rdns;
    std::string shown;
  } cases[] = {
      {"exactly 30", std::string(30, 'b'), std::string(30, 'b')},
      {"31 ascii", std::string(31, 'c'), std::string(30, 'c')},
      {"a two-byte letter is one character", a29 + "\xC3\xA9xyz", a29 + "\xC3\xA9"},
      {"thirty two-byte letters fill the column", e30 + "z", e30},
      {"four-byte character at the end", a29 + "\xF0\x9F\x98\x80z", a29 + "\xF0\x9F\x98\x80"},
      {"short name padded to the column", "\xC3\xA9t\xC3\xA9" , "\xC3\xA9t\xC3\xA9" + std::string(27, ' ')},
      {"a stray byte is cut as one character and shown escaped", a29 + "\x80\x80", a29 + "\\x80"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Path p;
    p.Hops = {hop(1, "198.18.0.1", tc.rdns, true, 0, 1)};
    const std::string line = hopLine(p, 1);
    const std::string field = line.substr(4 + 5 + 17);  // after the hop and address columns
    EXPECT_EQ(field.substr(0, tc.shown.size()), tc.shown);
    EXPECT_EQ(field[tc.shown.size()], ' ') << line;
  }
  // The loss column starts at the same character on every row.
  Path p;
  p.Hops = {hop(1, "198.18.0.1", e30, true, 0, 1), hop(2, "198.18.0.2", "plain", true, 0, 1)};
  Report r = bareReport();
  r.Paths = {p};
  std::vector<std::size_t> at;
  for (const std::string& l : lines(RenderText(r))) {
    if (l.rfind("    1 ", 0) == 0 || l.rfind("    2 ", 0) == 0) at.push_back(CountUtf8(l.substr(0, l.find('%'))));
  }
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0], at[1]);
}

// Real loss wins even over a rate limit listed before it. Between a latency step and a rate limit
// the one listed first decides. Silence and jitter give no marker, and findings of another hop are
// ignored.
TEST_F(RenderTest, MarkerPrecedence) {
  const std::string real = T("mark.realloss"), limit = T("mark.ratelim");
  struct Case {
    const char* name;
    std::vector<Finding> findings;
    std::string marker;
  } cases[] = {
      {"rate limit then real loss", {finding(1, "ICMP_RATELIMIT", 9), finding(1, "REAL_LOSS", 9)}, real},
      {"real loss then step", {finding(1, "REAL_LOSS", 9), finding(1, "LATENCY_STEP", 40)}, real},
      {"step then rate limit", {finding(1, "LATENCY_STEP", 42.4), finding(1, "ICMP_RATELIMIT", 9)},
       T("mark.latstep", 42.4)},
      {"rate limit then step", {finding(1, "ICMP_RATELIMIT", 9), finding(1, "LATENCY_STEP", 42.4)}, limit},
      {"silent and jitter only", {finding(1, "NO_ICMP_REPLY", 0), finding(1, "JITTER", 20)}, ""},
      {"findings of another hop", {finding(2, "REAL_LOSS", 9)}, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Path p;
    p.Hops = {hop(1, "198.18.0.1", "", true, 9, 50), hop(2, "198.18.0.2", "", true, 9, 51)};
    p.Findings = List<Finding>(tc.findings);
    const std::string line = hopLine(p, 1);
    const std::string latency = "50.0ms";
    // The average of 50 is the last figure on the line, so the rest of it must be exactly the
    // marker. With an empty marker this also rules out trailing spaces.
    const auto at = line.find(latency);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.substr(at + latency.size()), tc.marker);
  }
  EXPECT_EQ(T("mark.latstep", 42.4), "  (+42 ms)");
}

TEST_F(RenderTest, TheReportsLanguageGivesFixedWordsAndNamesNotCarriedTexts) {
  const Report r = fullReport();
  const std::string en = renderIn(r, "en");
  SetLang("es");  // the window's language plays no part
  const std::string pt = renderIn(r, "pt");
  const TextsIn P("pt");
  EXPECT_NE(pt.find(r.Conclusions[1].Title), std::string::npos);
  EXPECT_NE(pt.find(P("tgt.orl.edge_a")), std::string::npos);
  // Guards the check above: if the Portuguese name were the same as the English label, finding it
  // would not show that the key had been looked up.
  EXPECT_NE(P("tgt.orl.edge_a"), "DORVANTEX Orlando - transit edge A");
  // The path's label was produced by the run and stays as it was.
  EXPECT_NE(pt.find(P("path.to", "198.18.1.10", "DORVANTEX Orlando - transit edge A")),
            std::string::npos);
  EXPECT_NE(pt.find(P("sec.4")), std::string::npos);
  EXPECT_EQ(en.find(P("sec.4")), std::string::npos);
  // Spanish was the process-wide language while this document was rendered, so a Spanish heading
  // would mean that it had leaked in.
  EXPECT_EQ(pt.find(TextsIn("es")("sec.4")), std::string::npos);
  SetLang("en");
}

TEST_F(RenderTest, Wrap) {
  const std::string w90(90, 'w');
  // The width is in bytes and includes the indent: 2 + 9 = 11 fits in 11, and one byte more breaks
  // the line. Three two-byte letters, a space and x make 8 bytes, too many for 7 although only
  // five characters. A word longer than the width is never split, and text without words gives an
  // empty string with no indent.
  struct Case {
    const char* name;
    std::string text;
    std::size_t width;
    std::string indent;
    std::string want;
  } cases[] = {
      {"empty", "", 78, "       ", ""},
      {"blank", " \t\n  ", 78, "       ", ""},
      {"single long word stands alone", w90, 78, "       ", "       " + w90},
      {"long word between short ones", "a " + w90 + " b", 20, "  ", "  a\n  " + w90 + "\n  b"},
      {"runs of white space collapse", "  one \t two\n\nthree  ", 78, "> ", "> one two three"},
      {"exactly the width fits", "aaaa bbbb", 11, "  ", "  aaaa bbbb"},
      {"one byte over breaks", "aaaa bbbbb", 11, "  ", "  aaaa\n  bbbbb"},
      {"every line gets the indent", "aa bb cc dd", 7, "- ", "- aa bb\n- cc dd"},
      {"lengths count bytes", "\xC3\xA9\xC3\xA9\xC3\xA9 x", 7, "", "\xC3\xA9\xC3\xA9\xC3\xA9\nx"},
      {"unicode white space separates", "a\xC2\xA0" "b\xE2\x80\x83" "c\xE3\x80\x80" "d", 78, "",
       "a b c d"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(wrap(tc.text, tc.width, tc.indent), tc.want);
  }
}

TEST_F(RenderTest, WrapKeepsLinesWithinWidth) {
  const std::string text = T("send.note") + " " + T("c.ttl.means") + " " + T("c.site.one.means");
  // Width 20 less the indent of 7 leaves 13 bytes. As wrap does not split words, this check needs
  // texts whose words all fit in that.
  for (std::size_t width : {20u, 40u, 78u}) {
    const std::string out = wrap(text, width, "       ");
    for (const std::string& l : lines(out)) {
      EXPECT_LE(l.size(), width) << l;
      EXPECT_EQ(l.rfind("       ", 0), 0u);
    }
  }
}

// Whether a document can be printed on a terminal: valid UTF-8 with no
// control character but the line end, and no C1 control.
bool terminalSafe(const std::string& doc, std::string& why) {
  for (std::size_t i = 0; i < doc.size();) {
    const Utf8Char c = DecodeUtf8(doc, i);
    if (!c.valid || (c.rune < 0x20 && c.rune != '\n') || (c.rune >= 0x7F && c.rune <= 0x9F)) {
      why = "byte " + std::to_string(i) + " of: " + doc.substr(i > 40 ? i - 40 : 0, 60);
      return false;
    }
    i += c.size;
  }
  return true;
}

// Texts from outside may hold anything: terminal sequences (a title, the
// clipboard through OSC 52, an open OSC), C1 controls, invalid bytes,
// format verbs. Each text of the document shows them escaped, in every field
// and language, and the rest of the document is still there.
TEST_F(RenderTest, HostileTextsCannotDriveATerminal) {
  const std::string junk =
      "A\x1b]52;c;SGVsbG8=\x07" "B\x1b]0;title\x1b\\\x9b\xC2\x9b" "31m\t\n\r\x7f\xff%s%d%v%%\xC3 end\x1b]8;;";
  using Set = std::function<void(Report&)>;
  const struct Case {
    const char* field;
    Set set;
  } cases[] = {
      {"customer", [&](Report& r) { r.Customer = junk + std::string(5000, 'x'); }},
      {"machine", [&](Report& r) { r.Machine = junk; }},
      {"system", [&](Report& r) { r.System = junk; }},
      {"times and zone", [&](Report& r) { r.StartLocal = r.StartUTC = r.LocalZone = junk; }},
      {"method", [&](Report& r) { r.Method = junk; }},
      {"control label and address", [&](Report& r) { r.Control[0].target.Label = r.Control[0].target.IP = junk; }},
      {"target site and label", [&](Report& r) { r.Targets[0].target.Site = r.Targets[0].target.Label = junk; }},
      {"ping error", [&](Report& r) { r.Targets[1].ping = Ping{}; r.Targets[1].ping.Error = junk; }},
      {"path target and label", [&](Report& r) { r.Paths[0].Target = r.Paths[0].Label = junk; }},
      {"path error", [&](Report& r) { r.Paths[1].Error = junk; }},
      {"host name and address", [&](Report& r) { r.Paths[0].Hops[0].RDNS = r.Paths[0].Hops[1].IP = junk; }},
      {"segment", [&](Report& r) { r.Paths[0].Culprit->Segment = junk; }},
      {"conclusion texts", [&](Report& r) {
         Conclusion& c = r.Conclusions[0];
         c.Title = c.Measured = c.Means = c.Action = c.ConfidenceReason = junk;
         c.Level = c.Confidence = junk;
       }},
      {"overall state", [&](Report& r) { r.OverallState = junk; }},
  };
  for (const Case& tc : cases) {
    for (const char* lang : {"en", "pt", "es"}) {
      SCOPED_TRACE(std::string(tc.field) + " in " + lang);
      Report r = fullReport();
      tc.set(r);
      const std::string doc = renderIn(r, lang);
      std::string why;
      EXPECT_TRUE(terminalSafe(doc, why)) << why;
      EXPECT_EQ(doc.back(), '\n');
      EXPECT_NE(doc.find(TextsIn(lang)("sec.send")), std::string::npos) << "the document was cut short";
    }
  }
  // What support reads instead: the escapes, and the text around them.
  Report r = fullReport();
  r.Machine = junk;
  const std::string doc = renderIn(r, "en");
  EXPECT_NE(doc.find("A\\x1b]52;c;SGVsbG8=\\x07B\\x1b]0;title\\x1b\\\\x9b\\u009b31m\\x09\\x0a\\x0d\\x7f\\xff"),
            std::string::npos);
  // The long fields are all there.
  r.Customer = std::string(5000, 'x');
  r.Conclusions[0].Measured = std::string(100000, 'm');
  const std::string longDoc = renderIn(r, "en");
  EXPECT_NE(longDoc.find(r.Customer), std::string::npos);
  EXPECT_NE(longDoc.find(r.Conclusions[0].Measured), std::string::npos);
}

// Figures that cannot be printed as they are still leave a whole document.
TEST_F(RenderTest, ImpossibleFiguresRender) {
  Report r = fullReport();
  r.Paths[0].Findings.push_back(finding(99, "UNKNOWN", 1e300));
  r.Paths[0].Findings.push_back(finding(1, "LATENCY_STEP", 1e300));  // hop 1's only marker
  r.Paths[0].Hops[0].LossPct = std::numeric_limits<double>::infinity();
  r.Paths[0].Culprit->LossPct = std::nan("");
  r.DurationS = -std::numeric_limits<double>::infinity();
  for (const char* lang : {"en", "pt", "es"}) {
    const std::string doc = renderIn(r, lang);
    EXPECT_EQ(doc.back(), '\n');
  }
}

}  // namespace
}  // namespace diag
