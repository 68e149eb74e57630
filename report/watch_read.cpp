// Reading a watch report back, as strictly as a diagnosis is read: exactly
// the keys this version writes, of their types, with counts that add up; each
// diagnosis in it goes through the report reader itself.
#include "report/watch_report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "report/report_parse.h"
#include "report/report_read.h"
#include "text/format.h"
#include "text/text_table.h"

namespace diag {
namespace {

using json = nlohmann::ordered_json;

struct Reader {
  std::string problem;

  bool fail(const std::string& where, const std::string& what) {
    if (problem.empty()) problem = (where.empty() ? std::string("the document") : where) + " " + what;
    return false;
  }

  // An object with exactly these keys.
  bool shape(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    if (!j.is_object()) return fail(where, "is not an object");
    for (const auto& item : j.items()) {
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return item.key() == k; })) {
        const std::string k = item.key().size() > 64 ? item.key().substr(0, 64) + "..." : item.key();
        return fail(at(where, Sprintf("%q", k)), "is not a watch report key");
      }
    }
    for (const char* k : keys) {
      if (!j.contains(k)) return fail(at(where, k), "is missing");
    }
    return true;
  }

  bool text(const json& j, const std::string& where, const char* k, std::string& out) {
    const json& v = j.at(k);
    if (!v.is_string()) return fail(at(where, k), "is not a text");
    out = v.get<std::string>();
    return true;
  }
  bool whole(const json& j, const std::string& where, const char* k, int64_t& out) {
    const json& v = j.at(k);
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<int64_t>();
    } else if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
      out = static_cast<int64_t>(v.get<uint64_t>());
    } else {
      return fail(at(where, k), "is not a whole number");
    }
    return true;
  }
  bool count(const json& j, const std::string& where, const char* k, int64_t& out) {
    if (!whole(j, where, k, out)) return false;
    return out >= 0 || fail(at(where, k), "is below zero");
  }
  bool number(const json& j, const std::string& where, const char* k, double& out) {
    const json& v = j.at(k);
    if (!v.is_number()) return fail(at(where, k), "is not a number");
    out = v.get<double>();
    return std::isfinite(out) || fail(at(where, k), "is not a finite number");
  }
  bool texts(const json& j, const std::string& where, const char* k, std::vector<std::string>& out) {
    const json& v = j.at(k);
    if (!v.is_array()) return fail(at(where, k), "is not a list");
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_string()) return fail(at(where, k) + "[" + std::to_string(i) + "]", "is not a text");
      out.push_back(v[i].get<std::string>());
    }
    return true;
  }
  bool list(const json& j, const std::string& where, const char* k) {
    return j.at(k).is_array() || fail(at(where, k), "is not a list");
  }
  bool oneOf(const std::string& value, const std::string& where, std::initializer_list<const char*> known) {
    if (std::any_of(known.begin(), known.end(), [&](const char* k) { return value == k; })) return true;
    return fail(where, Sprintf("%q is not one this version writes", value.substr(0, 32)));
  }

  static std::string at(const std::string& where, const std::string& k) {
    return where.empty() ? k : where + "." + k;
  }
  static std::string item(const char* list, std::size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }
};

bool readBucket(Reader& c, const json& j, const std::string& where, SummaryBucket& b) {
  if (!c.shape(j, where, {"start_ms", "wall_ms", "groups"}) || !c.count(j, where, "start_ms", b.StartMonoMs) ||
      !c.whole(j, where, "wall_ms", b.StartWallMs) || !c.list(j, where, "groups")) {
    return false;
  }
  if (b.StartMonoMs % kBucketMs != 0) return c.fail(where + ".start_ms", "is not on a minute");
  const json& groups = j.at("groups");
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string w = where + "." + Reader::item("groups", i);
    const json& g = groups[i];
    GroupBucket out;
    double avg = 0;
    if (!c.shape(g, w, {"group", "sent", "lost", "replies", "min_ms", "avg_ms", "max_ms"}) ||
        !c.text(g, w, "group", out.Group) || !c.count(g, w, "sent", out.Sent) || !c.count(g, w, "lost", out.Lost) ||
        !c.count(g, w, "replies", out.Replies) || !c.number(g, w, "min_ms", out.MinMs) ||
        !c.number(g, w, "avg_ms", avg) || !c.number(g, w, "max_ms", out.MaxMs)) {
      return false;
    }
    if (out.Lost + out.Replies != out.Sent) return c.fail(w, "has lost and replies that do not add up to sent");
    out.SumMs = avg * static_cast<double>(out.Replies);
    b.Groups.push_back(std::move(out));
  }
  return true;
}

bool readGap(Reader& c, const json& j, const std::string& where, WatchGap& g) {
  return c.shape(j, where, {"kind", "start_ms", "end_ms", "start_wall_ms", "end_wall_ms"}) &&
         c.text(j, where, "kind", g.Kind) &&
         c.oneOf(g.Kind, where + ".kind", {kGapSuspend, kGapClock, kGapNetwork, kGapPause}) &&
         c.count(j, where, "start_ms", g.StartMonoMs) && c.count(j, where, "end_ms", g.EndMonoMs) &&
         c.whole(j, where, "start_wall_ms", g.StartWallMs) && c.whole(j, where, "end_wall_ms", g.EndWallMs) &&
         (g.EndMonoMs >= g.StartMonoMs || c.fail(where, "ends before it starts"));
}

bool readEpisode(Reader& c, const json& j, const std::string& where, WatchEpisode& out,
                 std::vector<std::string>* warnings) {
  Episode& e = out.Episode;
  if (!c.shape(j, where, {"kind", "start_ms", "end_ms", "start_wall_ms", "end_wall_ms", "raised_ms", "open",
                          "groups", "worst_loss_pct", "worst_ms", "diagnosis"}) ||
      !c.text(j, where, "kind", e.Kind) ||
      !c.oneOf(e.Kind, where + ".kind", {kEpisodeLoss, kEpisodeLatency, kEpisodeLine}) ||
      !c.count(j, where, "start_ms", e.StartMonoMs) || !c.count(j, where, "end_ms", e.EndMonoMs) ||
      !c.whole(j, where, "start_wall_ms", e.StartWallMs) || !c.whole(j, where, "end_wall_ms", e.EndWallMs) ||
      !c.count(j, where, "raised_ms", e.RaisedMonoMs) || !c.texts(j, where, "groups", e.Groups) ||
      !c.number(j, where, "worst_loss_pct", e.WorstLossPct) || !c.number(j, where, "worst_ms", e.WorstMs)) {
    return false;
  }
  if (!j.at("open").is_boolean()) return c.fail(where + ".open", "is not true or false");
  e.Open = j.at("open").get<bool>();
  if (e.EndMonoMs < e.StartMonoMs) return c.fail(where, "ends before it starts");
  if (e.WorstLossPct < 0 || e.WorstLossPct > 100) return c.fail(where + ".worst_loss_pct", "is not a percentage");
  const json& d = j.at("diagnosis");
  if (d.is_null()) return true;
  if (!d.is_object()) return c.fail(where + ".diagnosis", "is not an object");
  Report report;
  std::vector<std::string> inner;
  if (MaybeError err = ParseReport(d.dump(), report, warnings ? &inner : nullptr)) {
    return c.fail(where + ".diagnosis", "is " + err->message);
  }
  if (warnings) {
    for (const std::string& w : inner) warnings->push_back(where + ".diagnosis." + w);
  }
  out.Diagnosis = std::move(report);
  return true;
}

bool readWatch(Reader& c, const json& j, WatchReport& w, std::vector<std::string>* warnings) {
  if (!c.shape(j, "", {"format", "version", "language", "customer", "machine", "start_utc", "start_local",
                       "local_zone", "start_wall_ms", "duration_ms", "interval_ms", "bucket_ms", "groups",
                       "buckets", "gaps", "episodes", "episodes_left_out", "diagnoses_left_out"})) {
    return false;
  }
  std::string format;
  if (!c.text(j, "", "format", format)) return false;
  if (format != kWatchFormat) return c.fail("format", Sprintf("%q is not %q", format.substr(0, 32), kWatchFormat));
  if (!c.text(j, "", "version", w.Version)) return false;
  if (w.Version != kWatchVersion) {
    return c.fail("version", Sprintf("%q is not %q, the version this program reads", w.Version.substr(0, 32),
                                     kWatchVersion));
  }
  if (!c.text(j, "", "language", w.Language)) return false;
  const auto& langs = LangCodes();
  if (std::find(langs.begin(), langs.end(), w.Language) == langs.end()) {
    return c.fail("language", Sprintf("%q is not a language of this program", w.Language.substr(0, 32)));
  }
  int64_t bucketMs = 0;
  if (!c.text(j, "", "customer", w.Customer) || !c.text(j, "", "machine", w.Machine) ||
      !c.text(j, "", "start_utc", w.StartUTC) || !c.text(j, "", "start_local", w.StartLocal) ||
      !c.text(j, "", "local_zone", w.LocalZone) || !c.whole(j, "", "start_wall_ms", w.StartWallMs) ||
      !c.count(j, "", "duration_ms", w.DurationMs) || !c.count(j, "", "interval_ms", w.IntervalMs) ||
      !c.count(j, "", "bucket_ms", bucketMs) || !c.texts(j, "", "groups", w.Groups) ||
      !c.list(j, "", "buckets") || !c.list(j, "", "gaps") || !c.list(j, "", "episodes") ||
      !c.count(j, "", "episodes_left_out", w.EpisodesLeftOut) ||
      !c.count(j, "", "diagnoses_left_out", w.DiagnosesLeftOut)) {
    return false;
  }
  if (bucketMs != kBucketMs) return c.fail("bucket_ms", "is not the minute this version writes");
  int64_t before = -1;
  for (std::size_t i = 0; i < j.at("buckets").size(); ++i) {
    SummaryBucket b;
    if (!readBucket(c, j.at("buckets")[i], Reader::item("buckets", i), b)) return false;
    if (b.StartMonoMs <= before) return c.fail(Reader::item("buckets", i), "is not after the one before it");
    before = b.StartMonoMs;
    w.Buckets.push_back(std::move(b));
  }
  for (std::size_t i = 0; i < j.at("gaps").size(); ++i) {
    WatchGap g;
    if (!readGap(c, j.at("gaps")[i], Reader::item("gaps", i), g)) return false;
    w.Gaps.push_back(std::move(g));
  }
  std::size_t diagnoses = 0;
  for (std::size_t i = 0; i < j.at("episodes").size(); ++i) {
    WatchEpisode e;
    if (!readEpisode(c, j.at("episodes")[i], Reader::item("episodes", i), e, warnings)) return false;
    diagnoses += e.Diagnosis.has_value();
    w.Episodes.push_back(std::move(e));
  }
  if (diagnoses > kMaxWatchDiagnoses) return c.fail("episodes", "hold more diagnoses than this version writes");
  return true;
}

}  // namespace

bool IsWatchJSON(std::string_view text) {
  // {  "format": "hopwise-watch" with any whitespace between.
  std::size_t i = 0;
  const auto skip = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
  };
  const auto expect = [&](std::string_view s) {
    skip();
    if (text.substr(i, s.size()) != s) return false;
    i += s.size();
    return true;
  };
  return expect("{") && expect("\"format\"") && expect(":") && expect(std::string("\"") + kWatchFormat + "\"");
}

MaybeError ParseWatchReport(std::string_view text, WatchReport& out, std::vector<std::string>* warnings) {
  if (text.empty()) return Error("empty file");
  // The form is small and fixed, so it is read as a document; the size is
  // checked first, so the document stays within what a report file may be.
  if (text.size() > kMaxReportBytes) return Error("not a watch report: larger than a report may be");
  // A diagnosis sits three levels down (object, episodes, episode) and may
  // nest as deep as any report; anything deeper stops the parser where it
  // begins, before it is in memory.
  struct TooDeep {};
  const auto withinDepth = [](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= kReportLimits.Depth + 3) throw TooDeep{};
    return true;
  };
  json doc;
  try {
    doc = json::parse(text, withinDepth);
  } catch (const TooDeep&) {
    return Error("not a watch report: nested too deeply");
  } catch (const json::parse_error& e) {
    return Error(Sprintf("not JSON: syntax error at byte %d", static_cast<int64_t>(e.byte)));
  } catch (const json::exception&) {
    return Error("not JSON");
  }
  Reader c;
  out = WatchReport{};
  try {
    if (!readWatch(c, doc, out, warnings)) return Error("not a watch report: " + c.problem);
  } catch (const json::exception&) {
    return Error("not a watch report");
  }
  return std::nullopt;
}

MaybeError ReadWatchReportFile(const std::string& path, WatchReport& out, std::vector<std::string>* warnings) {
  std::string data;
  if (MaybeError err = ReadReportBytes(path, data)) return err;
  if (MaybeError err = ParseWatchReport(data, out, warnings)) return Error(path + ": " + err->message);
  return std::nullopt;
}

}  // namespace diag
