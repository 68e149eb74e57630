// The report's JSON form: whole documents against reviewed golden files, the
// string escapes and number forms as tables, and the all-or-nothing failure
// on a number that is not finite.
#include "report/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

using diag::appendJSONNumber;
using diag::appendJSONString;
using diag::EncodeReportJSON;

std::string fixturePath(const std::string& name) {
  return std::string(HOPWISE_TEST_DIR) + "/fixtures/json/" + name;
}

// Binary mode keeps the bytes as stored, so the golden comparison is exact. A file that cannot be
// opened gives an empty string, which expectGolden takes as missing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares with a golden file. HOPWISE_UPDATE_GOLDEN=1 writes the file
// instead, for a human to read before committing it.
void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = fixturePath(name);
  // Only the first character is looked at: "1" and "10" both write the file, while "0" or an empty
  // value still compares.
  if (const char* update = std::getenv("HOPWISE_UPDATE_GOLDEN"); update && *update == '1') {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the skip. GTEST_SKIP returns from this helper only, so callers keep expectGolden as their
    // last step.
    std::ofstream(path, std::ios::binary) << actual;
    GTEST_SKIP() << "wrote " << path;
  }
  const std::string expected = readFile(path);
  ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
  EXPECT_EQ(actual, expected) << "golden file " << path;
}

// Encodes a report that must succeed. EXPECT is used because ASSERT cannot return from a function
// with a value; after a failure the caller still gets whatever is in out.
std::string encode(const diag::Report& r) {
  std::string out;
  const diag::MaybeError err = EncodeReportJSON(r, out);
  EXPECT_FALSE(err.has_value()) << (err ? err->message : "");
  return out;
}

// Puts the same address in the target and its ping. LabelKey gets a distinctive text that would
// stand out in a golden diff if the encoder wrote it.
diag::Result result(const std::string& ip, const std::string& site, const std::string& label) {
  diag::Result r;
  r.target.IP = ip;
  r.target.Site = site;
  r.target.Label = label;
  r.target.LabelKey = "tgt.never.written";
  r.target.Trace = true;
  r.ping.IP = ip;
  return r;
}

// A report as a run leaves it: every list kind present, absent and empty, a
// failed path, a path with a suspect segment, and numbers of every form.
diag::Report fullReport() {
  diag::Report r;
  r.Version = diag::kReportVersion;
  r.Language = "en";
  r.Customer = "ACME Corp";
  r.Machine = "desk-01";
  r.System = "linux/amd64";
  r.StartUTC = "2026-08-10 17:30:00 UTC";
  r.StartLocal = "2026-08-10 14:30:00";
  r.LocalZone = "-03";
  r.DurationS = 12.5;
  r.Method = "system ping/traceroute (linux)";

  diag::Result cf = result("1.1.1.1", "control", "Cloudflare");
  cf.ping.Sent = 10;
  cf.ping.Received = 10;
  cf.ping.MinMs = 3;
  cf.ping.AvgMs = 0.1 + 0.2;
  cf.ping.MaxMs = 123456789012345678901.0;  // shortest digits, then zeros
  cf.ping.JitterMs = 1e-7;
  cf.ping.TTLs = diag::List<int64_t>{57};
  cf.ping.Samples = diag::List<diag::Sample>{{1, 1250, 3.25, 57, true}, {2, 1500, 0, 0, false}};
  r.Control.push_back(cf);
  diag::Result g = result("8.8.8.8", "control", "Google");
  g.ping.Error = "ping unavailable";  // not measured: ttls null, no samples key
  g.ping.Samples = diag::List<diag::Sample>::Empty();
  r.Control.push_back(g);

  diag::Result orl = result("192.0.2.10", "orlando", "DORVANTEX Orlando - transit edge A");
  orl.ping.Sent = 20;
  orl.ping.Received = 19;
  orl.ping.LossPct = 5;
  orl.ping.AvgMs = 1e21;
  orl.ping.MinMs = 1e20;
  orl.ping.MaxMs = 0.000001;  // the last magnitude written without exponent
  orl.ping.JitterMs = -2.5;
  orl.ping.TTLs = diag::List<int64_t>{52, 53};
  orl.ping.TTLUnstable = true;
  r.Targets.push_back(orl);

  diag::Path failed;
  failed.Target = "192.0.2.11";
  failed.Label = "DORVANTEX Orlando - transit edge B";
  failed.Site = "orlando";
  failed.Error = "traceroute unavailable: exit status 1";
  r.Paths.push_back(failed);

  diag::Path traced;
  traced.Target = "192.0.2.10";
  traced.Label = "DORVANTEX Orlando - transit edge A";
  traced.Site = "orlando";
  traced.Hops.push_back({1, "10.0.0.1", "gw.lan", true, 0, 1.5, 0.25, true});
  traced.Hops.push_back({2, "", "", false, 0, 0, 0, false});
  traced.Hops.push_back({3, "10.0.0.2", "", true, 40, 12, 3.5, true});
  traced.Findings.push_back({2, "", "NO_ICMP_REPLY", "no reply", 0});
  traced.Findings.push_back({3, "10.0.0.2", "REAL_LOSS", "loss to the end", 40});
  traced.Culprit = diag::Culprit{3, "10.0.0.2", "10.0.0.1", 40, "10.0.0.1 -> 10.0.0.2"};
  traced.LossAtDest = 40;
  traced.ReachedDest = true;
  r.Paths.push_back(traced);

  diag::Path clean;  // hops and findings present but empty: [] rather than null
  clean.Target = "198.51.100.10";
  clean.Label = "DORVANTEX Miami - transit edge";
  clean.Site = "miami";
  clean.Hops = diag::List<diag::Hop>::Empty();
  clean.Findings = diag::List<diag::Finding>::Empty();
  r.Paths.push_back(clean);

  r.Conclusions.push_back({"CRITICAL", "Path to X: loss starts at hop 3", "40.0% loss", "real loss",
                           "send the report", "HIGH", "persists to the end"});
  r.OverallState = "CRITICAL";
  return r;
}

TEST(ReportJSON, FullReportMatchesGolden) { expectGolden("full.json", encode(fullReport())); }

// Nothing added anywhere: every list null, every text empty, every number 0.
TEST(ReportJSON, EmptyReportMatchesGolden) { expectGolden("empty.json", encode(diag::Report{})); }

TEST(ReportJSON, CustomerTextEscapesMatchGolden) {
  diag::Report r;
  r.Version = "1.1";
  // The broken bytes are \xff, a \xc3 followed by '(' instead of a continuation byte, and \xe2\x82
  // cut short by a space. At one replacement per bad byte that makes four, with the '(' and the
  // space kept.
  r.Customer = std::string("Ana & Bob <ops>\nline\ttab \"q\" back\\slash \x01\x1f\x7f") +
               "\u2028\u2029 caf\u00e9 \U0001F600 bad\xff\xc3(" + "\xe2\x82" + " end";
  r.Control = diag::List<diag::Result>::Empty();
  r.Targets = diag::List<diag::Result>::Empty();
  diag::Path p;
  p.Culprit = diag::Culprit{2, "10.0.0.2", "10.0.0.1", 12.5, "10.0.0.1 -> 10.0.0.2"};
  r.Paths.push_back(p);
  expectGolden("escapes.json", encode(r));
}

TEST(ReportJSON, StringEscapes) {
  struct Case {
    // std::string rather than const char*, because one input starts with a NUL byte and needs its
    // explicit length of 3.
    std::string in, out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"\\", R"("\"\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},  // DEL is not a control below U+0020
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"a -> b", R"("a -\u003e b")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"\u00e9\u20ac\U0001F600", "\"\u00e9\u20ac\U0001F600\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // a real U+FFFD stays as it is
      {"\xff", R"("\ufffd")"},                       // not a lead byte
      {"\x80x", R"("\ufffdx")"},                     // stray continuation byte
      {"\xc3", R"("\ufffd")"},                       // truncated at the end
      {"\xe2\x82", R"("\ufffd\ufffd")"},             // one replacement per bad byte
      {"\xf0\x9f\x98", R"("\ufffd\ufffd\ufffd")"},   // truncated four-byte form
      {"\xc0\xaf", R"("\ufffd\ufffd")"},             // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},   // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    // The prefix must survive, which shows that the function appends. The quotes around the value
    // come from the function too, as each expected text includes them.
    std::string out = "prefix:";
    appendJSONString(out, c.in);
    EXPECT_EQ(out, "prefix:" + c.out) << "input bytes: " << c.in;
  }
}

// Digits are the shortest that read back to the same double. Magnitudes from 1e-6 up to but not
// including 1e21 are plain decimals, others take an exponent without zero padding: 1e-7, not
// 1e-07.
TEST(ReportJSON, NumberForms) {
  struct Case {
    double in;
    const char* out;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {3, "3"},
      {12.5, "12.5"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100, "100"},
      {0.000001, "0.000001"},
      {0.00000123, "0.00000123"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {123456789012345678901.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(appendJSONNumber(out, c.in));
    EXPECT_EQ(out, c.out) << "value " << c.in;
    double back = 0;
    std::from_chars(out.data(), out.data() + out.size(), back);
    // Since -0.0 == 0.0, this check cannot see a lost minus sign; for that row only the text
    // comparison above does.
    EXPECT_EQ(back, c.in) << out << " does not read back";
  }
}

TEST(ReportJSON, NonFiniteNumberFailsTheWholeEncoding) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* where;
    // A lambda without captures converts to this plain function pointer, so each row can name the
    // one field it spoils.
    void (*spoil)(diag::Report&, double);
    double value;
    const char* message;
  };
  const Case cases[] = {
      {"duration", [](diag::Report& r, double v) { r.DurationS = v; }, nan,
       "json: unsupported value: NaN"},
      {"ping", [](diag::Report& r, double v) { r.Control[0].ping.AvgMs = v; }, inf,
       "json: unsupported value: +Inf"},
      {"sample", [](diag::Report& r, double v) { r.Control[0].ping.Samples[0].RTT = v; }, -inf,
       "json: unsupported value: -Inf"},
      {"finding", [](diag::Report& r, double v) { r.Paths[1].Findings[1].Value = v; }, nan,
       "json: unsupported value: NaN"},
      {"culprit", [](diag::Report& r, double v) { r.Paths[1].Culprit->LossPct = v; }, inf,
       "json: unsupported value: +Inf"},
  };
  for (const Case& c : cases) {
    // A fresh report for each row, so the spoiled field is the only bad number and the message can
    // only come from it.
    diag::Report r = fullReport();
    c.spoil(r, c.value);
    // Old content must be gone after a failure, so a caller cannot mistake it or a half-written
    // document for a result.
    std::string out = "stale content";
    const diag::MaybeError err = EncodeReportJSON(r, out);
    ASSERT_TRUE(err.has_value()) << c.where;
    EXPECT_EQ(err->message, c.message) << c.where;
    EXPECT_TRUE(out.empty()) << c.where;
  }
  // Unlike EncodeReportJSON, which empties its output on failure, appendJSONNumber returns false
  // and leaves the text as it was.
  std::string out = "x";
  EXPECT_FALSE(appendJSONNumber(out, nan));
  EXPECT_FALSE(appendJSONNumber(out, -inf));
  EXPECT_EQ(out, "x");
}

// A megabyte of customer text is one string member, escaped in place.
TEST(ReportJSON, LargeCustomerText) {
  diag::Report r;
  r.Customer = std::string(1 << 20, '<');
  const std::string out = encode(r);
  const std::string key = "\"customer\": \"";
  const std::size_t at = out.find(key);
  // Stops here if the key is absent, since the position is used in arithmetic below.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.compare(at + key.size(), 6, "\\u003c"), 0);
  EXPECT_EQ(out.size(), encode(diag::Report{}).size() + 6 * (std::size_t{1} << 20));
}

}  // namespace
