// Reading reports back: the saved .txt comes back byte for byte from the
// saved .json in the report's own language, a report read in another
// language says what a run in that language says, and stored table texts
// are recognised generically while outside texts stay as they were.
#include "report/report_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/report_command.h"
#include "engine/conclude.h"
#include "engine/rejudge.h"
#include "engine/run.h"
#include "fakes/fake_probes.h"
#include "report/json.h"
#include "report/render.h"
#include "report/report_files.h"
#include "text/i18n.h"

namespace diag {
namespace {

namespace fs = std::filesystem;
using hopwise_test::FakeProbes;
using hopwise_test::readFile;
using hopwise_test::replyLines;
using hopwise_test::traceLines;

std::string contents(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[8192];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

// What `hopwise-client -report PATH` prints on standard output (and the
// status and standard error), through the same function the program calls.
std::string printed(const std::string& path, int* status = nullptr, std::string* errors = nullptr) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
  const int st = app::printReport(path, out.get(), err.get());
  if (status) *status = st;
  if (errors) *errors = contents(err.get());
  return contents(out.get());
}

// Ping lines with the given round-trip times and TTLs (one reply each).
std::string replies(const std::vector<std::pair<double, int>>& rtts) {
  std::string out = "PING 198.18.0.1 (198.18.0.1) 56(84) bytes of data.\n";
  int seq = 1;
  for (const auto& [rtt, ttl] : rtts) {
    out += "64 bytes from 198.18.0.1: icmp_seq=" + std::to_string(seq++) + " ttl=" +
           std::to_string(ttl) + " time=" + std::to_string(rtt) + " ms\n";
  }
  return out;
}

std::string hopName(const std::string& ip) {
  return ip == "198.18.7.1" ? "gw.lab.example" : "";
}

class ReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLang("en");
    // The fakes answer at once and the program's time limits never bite.
    env_.reverseLookup = hopName;
    char tmpl[] = "/tmp/hopwise-readback-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    SetLang("en");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A lab run with something to say everywhere: a control target without
  // reply, loss and a changed return path at one site, a rate-limited hop,
  // a latency step, jitter, real loss to the end, and paths that fail in
  // each of the ways the program words. The targets carry the program's own
  // display names so their translation shows.
  std::shared_ptr<const Report> labRun(const std::string& lang) {
    SetLang(lang);
    fakes_.ping("default", replyLines(40, 12.3, 57));  // more than any series asks for
    fakes_.ping("198.18.0.2", "");
    std::vector<std::pair<double, int>> unstable;
    for (int i = 0; i < 20; ++i) unstable.emplace_back(30.5, i % 2 ? 52 : 53);
    fakes_.ping("198.18.10.1", replies(unstable));
    // Rate limited: one reply in ten, clearly more loss than the hops after it
    // show even with the loss at the destination.
    fakes_.ping("198.18.7.2", replyLines(1, 20.0, 60));
    fakes_.ping("198.18.7.3", replyLines(10, 75.25, 60));  // a latency step
    std::vector<std::pair<double, int>> jittery;
    for (int i = 0; i < 10; ++i) jittery.emplace_back(i % 2 ? 10.0 : 70.0, 60);
    fakes_.ping("198.18.8.1", replies(jittery));
    fakes_.trace("198.18.10.1",
                 traceLines("198.18.10.1", {"198.18.7.1", "198.18.7.2", "198.18.7.3", "", "198.18.10.1"}));
    fakes_.set("traceroute", "198.18.10.2.exit", "3");  // fails without output
    fakes_.trace("198.18.10.3", "traceroute to 198.18.10.3\n");  // no hop line
    fakes_.trace("198.18.10.4", traceLines("198.18.10.4", {"198.18.8.1", "198.18.10.4"}));
    fakes_.trace("198.18.10.5", traceLines("198.18.10.5", {"198.18.7.1", "198.18.10.5"}));
    fakes_.trace("198.18.10.6", traceLines("198.18.10.6", {"198.18.7.1", "198.18.10.6"}));

    std::vector<Target> dc = hopwise_test::labDatacenterTargets();
    const std::vector<Target>& builtIn = DatacenterTargets();
    for (std::size_t i = 0; i < dc.size(); ++i) {
      dc[i].Label = builtIn[i].Label;
      dc[i].LabelKey = builtIn[i].LabelKey;
      dc[i].Site = builtIn[i].Site;
    }
    Options o;
    o.Customer = "Padaria Sao Joao - chamado 88";
    auto rep = runWithTargets(o, nullptr, hopwise_test::labControlTargets(), dc, env_);
    SetLang("en");
    return rep;
  }

  std::string dir_;
  FakeProbes fakes_;
  ProbeEnv env_;
};

// Saves like the export button: the .txt rendered in the run's language.
SavedReports save(const std::string& dir, const Report& r) {
  SetLang(r.Language);
  SavedReports s = WriteReports(dir, r);
  SetLang("en");
  return s;
}

TEST_F(ReadBack, LabRunsComeBackByteForByteAndReadAlikeInEnglish) {
  std::shared_ptr<const Report> english;
  for (const std::string lang : {"en", "pt", "es"}) {
    SCOPED_TRACE(lang);
    const auto rep = labRun(lang);
    ASSERT_EQ(rep->Language, lang);
    const std::string sub = dir_ + "/" + lang;
    fs::create_directory(sub);
    const SavedReports s = save(sub, *rep);
    ASSERT_FALSE(s.err) << s.err->message;

    SetLang(lang);
    int status = -1;
    std::string errors;
    EXPECT_EQ(printed(s.JSONPath, &status, &errors), readFile(s.TxtPath));
    EXPECT_EQ(status, 0);
    // Every text the run took from its tables reads back as one.
    EXPECT_EQ(errors, "");

    if (lang == "en") {
      english = rep;
      continue;
    }
    // Read in English, the report says what the English run said; only the
    // moments and the duration of the two runs differ, so they are taken
    // from the report being read.
    Report want = *english;
    want.StartUTC = rep->StartUTC;
    want.StartLocal = rep->StartLocal;
    want.LocalZone = rep->LocalZone;
    want.DurationS = rep->DurationS;
    // ... and when each echo was sent.
    for (List<Result>* group : {&want.Control, &want.Targets}) {
      const List<Result>& theirs = group == &want.Control ? rep->Control : rep->Targets;
      for (std::size_t i = 0; i < group->size(); ++i) {
        (*group)[i].ping.Samples = theirs[i].ping.Samples;
      }
    }
    SetLang("en");
    EXPECT_EQ(printed(s.JSONPath), RenderText(want));
    Report read;
    ASSERT_FALSE(ReadReportFile(s.JSONPath, read));
    Rejudge(read, "en");
    std::string got, expected;
    ASSERT_FALSE(EncodeReportJSON(read, got));
    ASSERT_FALSE(EncodeReportJSON(want, expected));
    // The whole record too, conclusions and notes included, bar the moments.
    EXPECT_EQ(got, expected);
  }
  // The run really had all of this to say.
  std::string kinds;
  for (const Path& p : english->Paths) {
    for (const Finding& f : p.Findings) kinds += f.Type + " ";
    kinds += p.Error + "|";
  }
  for (const char* want : {"ICMP_RATELIMIT", "REAL_LOSS", "LATENCY_STEP", "JITTER",
                           "NO_ICMP_REPLY", "traceroute unavailable: ", "no hop answered"}) {
    EXPECT_NE(kinds.find(want), std::string::npos) << want << " in " << kinds;
  }
  EXPECT_EQ(english->OverallState, "CRITICAL");
  EXPECT_EQ(english->Conclusions.size(), 4u);
}

// The golden JSON record, as the program would save it in each language:
// reading it back gives the saved document exactly.
// Both forms: today's, and 1.1's, whose samples have no send times.
TEST_F(ReadBack, GoldenRecordComesBackByteForByte) {
  for (const std::string file : {"full.json", "full_1.1.json"}) {
  Report golden;
  ASSERT_FALSE(ParseReport(readFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/" + file), golden));
  for (const std::string lang : {"en", "pt", "es"}) {
    SCOPED_TRACE(file + " " + lang);
    Report r = golden;
    r.Language = lang;
    for (Result& res : r.Targets) {
      for (const Target& t : DatacenterTargets()) {
        if (t.Label == res.target.Label) res.target.LabelKey = t.LabelKey;
      }
    }
    SetLang(lang);
    r.Conclusions = List<Conclusion>();
    Conclude(r);
    const std::string sub = dir_ + "/" + file + "-" + lang;
    fs::create_directory(sub);
    const SavedReports s = save(sub, r);
    ASSERT_FALSE(s.err) << s.err->message;
    SetLang(lang);
    EXPECT_EQ(printed(s.JSONPath), readFile(s.TxtPath));
  }
  }
}

// Each version this program reads is taken in exactly the form it was
// written in, and written back in that form; any other is refused.
TEST(ParseReport, EachVersionInItsOwnForm) {
  const auto file = [](const char* name) {
    return readFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/" + name);
  };
  struct Read {
    const char* name;
    const char* version;
    int64_t seq, sentMs;  // of the first sample
  } forms[] = {{"full.json", "1.2", 1, 1250}, {"full_1.1.json", "1.1", 0, -1}};
  for (const Read& f : forms) {
    SCOPED_TRACE(f.name);
    Report r;
    ASSERT_FALSE(ParseReport(file(f.name), r));
    EXPECT_EQ(r.Version, f.version);
    ASSERT_EQ(r.Control[0].ping.Samples.size(), 2u);
    EXPECT_EQ(r.Control[0].ping.Samples[0].Seq, f.seq);
    EXPECT_EQ(r.Control[0].ping.Samples[0].SentMs, f.sentMs);
    std::string again;
    ASSERT_FALSE(EncodeReportJSON(r, again));
    EXPECT_EQ(again, file(f.name));
  }

  const std::string older = file("full_1.1.json");
  const std::string withSendTime = [&] {
    std::string s = older;
    s.replace(s.find("\"seq\": 0,"), 10, "\"seq\": 0, \"sent_ms\": 5,");
    return s;
  }();
  const auto versioned = [&](const std::string& v) {
    std::string s = older;
    return s.replace(s.find("\"1.1\""), 5, "\"" + v + "\"");
  };
  const std::pair<std::string, std::string> refused[] = {
      {withSendTime, "control_targets[0].ping.samples[0].\"sent_ms\" is not a report key"},
      {versioned("1.0"), "version \"1.0\" is not \"1.1\" or \"1.2\", the versions this program reads"},
      {versioned("1.3"), "version \"1.3\" is not \"1.1\" or \"1.2\""},
  };
  for (const auto& [json, want] : refused) {
    Report r;
    const MaybeError err = ParseReport(json, r);
    ASSERT_TRUE(err.has_value()) << want;
    EXPECT_NE(err->message.find(want), std::string::npos) << err->message;
  }
}

// Brackets and escaped quotes inside texts are not nesting: a customer name
// full of them reads back as it was.
TEST(ParseReport, BracketsInsideTextsAreNotNesting) {
  const std::string golden = readFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json");
  const std::string name = std::string(500, '[') + "\\\"" + std::string(500, '{') + "\\\\";
  std::string text = golden;
  text.replace(text.find("ACME Corp"), 9, name);
  Report r;
  const MaybeError err = ParseReport(text, r);
  ASSERT_FALSE(err) << err->message;
  EXPECT_EQ(r.Customer, std::string(500, '[') + "\"" + std::string(500, '{') + "\\");
}

// The reader takes exactly the shape the writer gives: in every object of
// the golden file, a key added, each key removed and each value replaced by
// one of another kind is refused, naming the place. Only the keys the writer
// leaves out when empty may be missing.
TEST(ParseReport, TakesOnlyTheKeysAndKindsTheWriterWrites) {
  using nlohmann::json;
  const json golden = json::parse(readFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json"));
  const std::set<std::string> leftOutWhenEmpty = {"error", "samples", "rdns", "value"};
  // Values no member of the kind of `v` takes (null stands for an absent list
  // or segment, and a whole number is a number too).
  const auto otherKinds = [](const json& v) -> std::vector<json> {
    if (v.is_string()) return {1, true, nullptr, json::array()};
    if (v.is_boolean()) return {1, "true", nullptr};
    if (v.is_number()) return {"1", true, nullptr};
    if (v.is_null()) return {"x", 1};
    if (v.is_array()) return {"x", 1, json::object()};
    return {"x", 1, json::array()};
  };
  const auto refusal = [](const json& doc) {
    Report r;
    const MaybeError err = ParseReport(doc.dump(), r);
    return err ? err->message : std::string("taken");
  };
  const auto join = [](const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
  };
  int cases = 0;
  std::function<void(const json::json_pointer&, const std::string&)> walk =
      [&](const json::json_pointer& at, const std::string& where) {
        const json& node = golden.at(at);
        if (node.is_array()) {
          for (std::size_t i = 0; i < node.size(); ++i) {
            const std::string here = where + "[" + std::to_string(i) + "]";
            for (const json& other : otherKinds(node[i])) {
              json doc = golden;
              doc.at(at)[i] = other;
              EXPECT_NE(refusal(doc).find(here + " is not"), std::string::npos) << here << " = " << other;
              ++cases;
            }
            walk(at / i, here);
          }
          return;
        }
        if (!node.is_object()) return;
        json added = golden;
        added.at(at)["extra"] = 1;
        EXPECT_NE(refusal(added).find(join(where, "\"extra\" is not a report key")), std::string::npos)
            << where;
        for (const auto& [key, value] : node.items()) {
          const std::string here = join(where, key);
          json removed = golden;
          removed.at(at).erase(key);
          if (leftOutWhenEmpty.count(key)) {
            EXPECT_EQ(refusal(removed), "taken") << here;
          } else {
            EXPECT_NE(refusal(removed).find(here + " is missing"), std::string::npos) << here;
          }
          for (const json& other : otherKinds(value)) {
            json doc = golden;
            doc.at(at)[key] = other;
            EXPECT_NE(refusal(doc).find(here + " is not"), std::string::npos) << here << " = " << other;
            ++cases;
          }
          walk(at / key, here);
        }
      };
  walk(json::json_pointer(), "");
  EXPECT_GT(cases, 400);  // the walk reached the whole file
}

// Customer, machine, host names, site codes and unknown error texts stay as
// stored; stored conclusions are replaced by the program's own.
TEST(Retell, OutsideTextsStayAndConclusionsAreTheProgramsOwn) {
  Report r;
  r.Version = kReportVersion;
  r.Language = "pt";
  r.Customer = "sem resposta";  // looks like a table text, but is the customer's
  r.Machine = "Maquina";
  r.Method = "ping/traceroute do sistema (linux)";
  Result res;
  res.target = {"198.18.10.1", "orlando", "DORVANTEX Orlando - transit edge A", "", true};
  res.ping.Sent = 20;
  res.ping.Received = 20;
  res.ping.Error = "ping: unknown host";
  r.Targets.push_back(res);
  Path p;
  p.Target = "198.18.10.1";
  p.Label = "DORVANTEX Orlando - borda de transito A";
  p.Error = "nenhum hop respondeu";
  p.Cause = Cause::NoHops;  // as reading the file gives it
  r.Paths.push_back(p);
  p.Error = "traceroute indisponivel: tempo esgotado";  // a text that carries another
  p.Cause = Cause::TimedOut;
  r.Paths.push_back(p);
  r.Conclusions.push_back(Conclusion{"CRITICAL", "forged", "", "", "", "HIGH", ""});
  r.OverallState = "CRITICAL";

  SetLang("es");  // the window's language plays no part
  Rejudge(r, "en");
  EXPECT_EQ(r.Language, "en");
  EXPECT_EQ(r.Customer, "sem resposta");
  EXPECT_EQ(r.Machine, "Maquina");
  EXPECT_EQ(r.Method, "system ping/traceroute (linux)");
  EXPECT_EQ(r.Targets[0].Name("en"), "DORVANTEX Orlando - transit edge A");
  EXPECT_EQ(r.Targets[0].ping.Error, "ping: unknown host");
  EXPECT_EQ(r.Paths[0].Label, "DORVANTEX Orlando - transit edge A");
  EXPECT_EQ(r.Paths[0].Error, "no hop answered");
  EXPECT_EQ(r.Paths[1].Error, "traceroute unavailable: timed out");
  ASSERT_EQ(r.Conclusions.size(), 1u);  // the site conclusion of the one clean target
  EXPECT_EQ(r.Conclusions[0].Level, "OK");
  EXPECT_EQ(r.OverallState, "OK");
  EXPECT_EQ(r.Targets[0].Name("pt"), "DORVANTEX Orlando - borda de transito A");
  SetLang("en");
}

// The rules compare cause codes, which the file does not hold: reading it
// gives each error text its code again, in the report's language or, for
// files from before every run kept one language, in another.
TEST(ParseReport, ErrorTextsGetTheirCauseCodes) {
  Report golden;
  ASSERT_FALSE(ParseReport(readFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json"), golden));
  const TextsIn en("en"), pt("pt");
  struct Case {
    std::string lang, text;
    Cause cause;
  } cases[] = {
      {"pt", pt("err.ping.missing"), Cause::Missing},
      {"pt", pt("err.trace.denied"), Cause::Denied},
      {"pt", pt("err.noroute"), Cause::NoRoute},
      {"pt", pt("err.notrace", pt("err.timeout")), Cause::TimedOut},
      {"pt", pt("err.notrace", "exit status 3"), Cause::Failed},
      {"pt", pt("err.notrace2"), Cause::Failed},
      {"pt", pt("err.nohops"), Cause::NoHops},
      {"pt", en("err.ping.unreadable"), Cause::Unreadable},  // another language's text
      {"en", "ping: unknown host", Cause::Failed},
      {"en", "", Cause::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Report r = golden;
    r.Language = c.lang;
    r.Targets[0].ping.Error = c.text;
    r.Paths[0].Error = c.text;
    std::string json;
    ASSERT_FALSE(EncodeReportJSON(r, json));
    Report read;
    ASSERT_FALSE(ParseReport(json, read));
    EXPECT_EQ(read.Targets[0].ping.Cause, c.cause);
    EXPECT_EQ(read.Paths[0].Cause, c.cause);
  }
}

// A text where the program writes only table texts that is not one of the
// report language's texts is named by its field, quoted and cut short; the
// report is still read. Names of control targets and outside texts the
// program carries inside its own stay quiet.
TEST(ParseReport, TextsThatShouldBeTableTextsAndAreNotAreWarnings) {
  Report golden;
  std::vector<std::string> warnings;
  ASSERT_FALSE(ParseReport(readFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json"),
                           golden, &warnings));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "control_targets[1].ping.error is not a text of the en tables, shown as "
                          "stored: \"ping unavailable\"",
                          "paths[1].findings[1].note is not a text of the en tables, shown as "
                          "stored: \"loss to the end\"",
                      }));

  const TextsIn pt("pt");
  Report r = golden;
  r.Language = "pt";
  r.Method = pt("method.unix", "linux");
  r.Control[1].ping.Error = pt("err.noreply");
  // Datacenter names stay in English in the file, whatever its language.
  r.Targets[0].target.Label = "DORVANTEX Orlando - transit edge A";
  r.Paths[0].Label = pt("tgt.orl.edge_b");
  r.Paths[0].Error = "\x1b[2J" + std::string(5000, 'x') + "\nsecond line";
  r.Paths[1].Label = "Orlando lab edge";
  r.Paths[1].Findings[0].Note = pt("find.noicmp");
  r.Paths[1].Findings[1].Note = "12.5% de perda que persiste ate o fim do caminho.";
  r.Paths[2].Label = "DORVANTEX Miami - transit edge";  // English, in a Portuguese report
  std::string json;
  ASSERT_FALSE(EncodeReportJSON(r, json));
  warnings.clear();
  Report read;
  ASSERT_FALSE(ParseReport(json, read, &warnings));
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "paths[0].error is not a text of the pt tables, shown as stored: \"\\x1b[2J" +
                             std::string(60, 'x') + "\"...");
  EXPECT_EQ(warnings[1], "paths[1].label is not a text of the pt tables, shown as stored: "
                         "\"Orlando lab edge\"");
  EXPECT_EQ(warnings[2], "paths[2].label is not a text of the pt tables, shown as stored: "
                         "\"DORVANTEX Miami - transit edge\"");
  EXPECT_EQ(read.Paths[0].Cause, Cause::Failed);

  // Thousands of them are not thousands of lines.
  r = golden;
  for (int i = 0; i < 250; ++i) r.Paths.push_back(r.Paths[0]);
  for (Path& p : r.Paths) p.Error = "not a table text";
  ASSERT_FALSE(EncodeReportJSON(r, json));
  warnings.clear();
  ASSERT_FALSE(ParseReport(json, read, &warnings));
  // 255 texts: the two of the golden file and an error on each of 253 paths.
  ASSERT_EQ(warnings.size(), 51u);
  EXPECT_EQ(warnings[49].substr(0, 16), "paths[47].error ");
  EXPECT_EQ(warnings.back(), "205 more texts are not texts of the en tables");
}

}  // namespace
}  // namespace diag

namespace diag {
namespace {

// What no report holds, in the golden record: structures beyond the limits
// and figures no run can measure. Each is refused with its place named, and
// the first item beyond a limit stops the parse (the excess never reaches
// memory). The lists are made just past their limits.
TEST(ParseReport, RefusesWhatNoReportHolds) {
  using nlohmann::json;
  const json golden = json::parse(readFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json"));
  const auto repeat = [](const json& item, std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i) list.push_back(item);
    return list;
  };
  const struct Case {
    const char* name;
    std::function<void(json&)> edit;
    std::string refusal;
  } cases[] = {
      {"a text one byte too long", [](json& d) { d["customer"] = std::string(kReportLimits.TextBytes + 1, 'c'); },
       "is longer than 1048576 bytes, more than a report holds"},
      {"a text of escapes one byte too long",
       [](json& d) { d["machine"] = std::string(kReportLimits.TextBytes + 1, '\x01'); },
       "is longer than 1048576 bytes, more than a report holds"},
      {"a key too long", [](json& d) { d[std::string(kReportLimits.TextBytes + 1, 'k')] = 1; },
       "is longer than 1048576 bytes, more than a report holds"},
      {"one hop too many",
       [&](json& d) { d["paths"][1]["hops"] = repeat(d["paths"][1]["hops"][0], kReportLimits.Hops + 1); },
       "paths[1].hops has more than 255 items"},
      {"one finding too many",
       [&](json& d) { d["paths"][1]["findings"] = repeat(d["paths"][1]["findings"][0], kReportLimits.Findings + 1); },
       "paths[1].findings has more than 1024 items"},
      {"one path too many", [&](json& d) { d["paths"] = repeat(d["paths"][1], kReportLimits.Paths + 1); },
       "paths has more than 256 items"},
      {"one sample too many",
       [&](json& d) {
         d["control_targets"][0]["ping"]["samples"] =
             repeat(d["control_targets"][0]["ping"]["samples"][0], kReportLimits.Samples + 1);
       },
       "control_targets[0].ping.samples has more than 262144 items"},
      {"negative loss", [](json& d) { d["targets"][0]["ping"]["loss_pct"] = -0.1; },
       "targets[0].ping.loss_pct is -0.1, not a percentage from 0 to 100"},
      {"loss above 100", [](json& d) { d["paths"][1]["hops"][1]["loss_pct"] = 100.5; },
       "paths[1].hops[1].loss_pct is 100.5, not a percentage"},
      {"more replies than requests",
       [](json& d) {
         auto& p = d["control_targets"][0]["ping"];
         p["received"] = p["sent"].get<int64_t>() + 1;
       },
       "control_targets[0].ping.received is 11, more than the 10 sent"},
      {"negative requests", [](json& d) { d["control_targets"][1]["ping"]["sent"] = -1; }, "control_targets[1].ping.sent is -1"},
      {"negative hop number", [](json& d) { d["paths"][1]["hops"][0]["hop"] = -3; },
       "paths[1].hops[0].hop is -3, less than 1"},
      {"hop zero", [](json& d) { d["paths"][1]["hops"][0]["hop"] = 0; }, "paths[1].hops[0].hop is 0"},
      {"a TTL no packet carries", [](json& d) { d["control_targets"][0]["ping"]["samples"][0]["ttl"] = 300; },
       "control_targets[0].ping.samples[0].ttl is 300, not a TTL from 0 to 255"},
      {"negative duration", [](json& d) { d["duration_s"] = -5; }, "duration_s is -5, less than 0"},
      {"suspect loss above 100", [](json& d) { d["paths"][1]["suspect_segment"]["loss_pct"] = 250; },
       "paths[1].suspect_segment.loss_pct is 250"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    json doc = golden;
    tc.edit(doc);
    Report r;
    const MaybeError err = ParseReport(doc.dump(), r);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message.rfind("not a report: ", 0), 0u) << err->message;
    EXPECT_NE(err->message.find(tc.refusal), std::string::npos) << err->message;
  }
  // A number the parser would gather whole: refused before it starts.
  {
    std::string text = golden.dump();
    const std::string key = "\"duration_s\":";
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + key.size(), "1" + std::string(200, '0') + ",\"x\":");
    Report r;
    const MaybeError err = ParseReport(text, r);
    ASSERT_TRUE(err);
    EXPECT_NE(err->message.find("not a report: the number at byte "), std::string::npos) << err->message;
  }

  // Exactly at the limits is still a report, also when the text's bytes
  // are written as escapes (the writer's form of <, > and &).
  json doc = golden;
  doc["customer"] = std::string(kReportLimits.TextBytes, 'c');
  doc["machine"] = std::string(kReportLimits.TextBytes, 'Q');
  std::string wide;
  while (wide.size() + 3 <= kReportLimits.TextBytes) wide += "\xE2\x82\xAC";
  doc["system"] = wide;
  doc["paths"][1]["hops"] = repeat(doc["paths"][1]["hops"][0], kReportLimits.Hops);
  std::string text = doc.dump();
  const std::size_t q = text.find(std::string(kReportLimits.TextBytes, 'Q'));
  ASSERT_NE(q, std::string::npos);
  std::string escaped;
  for (std::size_t i = 0; i < kReportLimits.TextBytes; ++i) escaped += "\\u003c";
  text.replace(q, kReportLimits.TextBytes, escaped);
  Report r;
  const MaybeError err = ParseReport(text, r);
  ASSERT_FALSE(err) << err->message;
  EXPECT_EQ(r.Machine, std::string(kReportLimits.TextBytes, '<'));
  EXPECT_EQ(r.Paths[1].Hops.size(), kReportLimits.Hops);
}

// A key given twice would let a file hold twice a list's limit, or say two
// things at once: refused.
TEST(ParseReport, RefusesARepeatedKey) {
  std::string text = readFile(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json");
  const std::size_t at = text.find("\"customer\"");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, "\"customer\": \"someone else\", ");
  Report r;
  const MaybeError err = ParseReport(text, r);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "not a report: customer is given twice");
}

}  // namespace
}  // namespace diag
