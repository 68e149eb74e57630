// Writing the watch report's .json form: fixed key order, two-space
// indentation, the same escapes and numbers as a diagnosis, each diagnosis
// written in its own form in its episode's place.
#include "report/watch_report.h"

#include <algorithm>
#include <numeric>

#include "report/json.h"
#include "report/report_read.h"

namespace diag {
namespace {

int kindRank(const std::string& kind) {
  if (kind == kEpisodeLine) return 3;
  if (kind == kEpisodeLoss) return 2;
  return 1;
}

class Out {
 public:
  explicit Out(std::string& s) : s_(s) {}
  bool bad = false;

  void open(char c) {
    s_ += c;
    ++depth_;
    first_ = true;
  }
  void close(char c) {
    --depth_;
    if (!first_) newline();
    s_ += c;
    first_ = false;
  }
  void key(std::string_view k) {
    next();
    appendJSONString(s_, k);
    s_ += ": ";
  }
  void element() { next(); }
  void str(std::string_view v) { appendJSONString(s_, v); }
  void num(double v) {
    if (!appendJSONNumber(s_, v)) {
      bad = true;
      s_ += '0';
    }
  }
  void integer(int64_t v) { s_ += std::to_string(v); }
  void raw(std::string_view v) { s_ += v; }
  void null() { s_ += "null"; }
  // A whole JSON text, indented to sit at the current level: its line ends
  // are never inside a string, where JSON writes them escaped.
  void nested(std::string_view text) {
    const std::string pad(static_cast<std::size_t>(depth_) * 2, ' ');
    for (char c : text) {
      s_ += c;
      if (c == '\n') s_ += pad;
    }
  }

  void field(std::string_view k, std::string_view v) { key(k), str(v); }
  void field(std::string_view k, int64_t v) { key(k), integer(v); }
  void fieldNum(std::string_view k, double v) { key(k), num(v); }
  void texts(std::string_view k, const std::vector<std::string>& v) {
    key(k);
    open('[');
    for (const std::string& t : v) element(), str(t);
    close(']');
  }

 private:
  std::string& s_;
  int depth_ = 0;
  bool first_ = true;
  void newline() {
    s_ += '\n';
    s_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }
  void next() {
    if (!first_) s_ += ',';
    first_ = false;
    newline();
  }
};

void writeBucket(Out& o, const SummaryBucket& b) {
  o.element();
  o.open('{');
  o.field("start_ms", b.StartMonoMs);
  o.field("wall_ms", b.StartWallMs);
  o.key("groups");
  o.open('[');
  for (const GroupBucket& g : b.Groups) {
    o.element();
    o.open('{');
    o.field("group", g.Group);
    o.field("sent", g.Sent);
    o.field("lost", g.Lost);
    o.field("replies", g.Replies);
    o.fieldNum("min_ms", g.MinMs);
    o.fieldNum("avg_ms", g.AvgMs());
    o.fieldNum("max_ms", g.MaxMs);
    o.close('}');
  }
  o.close(']');
  o.close('}');
}

void writeGap(Out& o, const WatchGap& g) {
  o.element();
  o.open('{');
  o.field("kind", g.Kind);
  o.field("start_ms", g.StartMonoMs);
  o.field("end_ms", g.EndMonoMs);
  o.field("start_wall_ms", g.StartWallMs);
  o.field("end_wall_ms", g.EndWallMs);
  o.close('}');
}

}  // namespace

bool WorseEpisode(const Episode& a, const Episode& b) {
  if (kindRank(a.Kind) != kindRank(b.Kind)) return kindRank(a.Kind) > kindRank(b.Kind);
  const auto weight = [](const Episode& e) {
    const double length = static_cast<double>(e.EndMonoMs - e.StartMonoMs) + 1000;
    return length * (e.Kind == kEpisodeLatency ? e.WorstMs : e.WorstLossPct);
  };
  return weight(a) > weight(b);
}

MaybeError EncodeWatchJSON(const WatchReport& w, std::string& out) {
  out.clear();
  // Which diagnoses go in: the worst episodes' first, while they fit.
  std::vector<std::size_t> order(w.Episodes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return WorseEpisode(w.Episodes[a].Episode, w.Episodes[b].Episode);
  });
  std::vector<std::string> diagnoses(w.Episodes.size());
  std::size_t kept = 0, bytes = 0;
  int64_t leftOut = w.DiagnosesLeftOut;
  for (std::size_t i : order) {
    if (!w.Episodes[i].Diagnosis) continue;
    std::string text;
    if (MaybeError err = EncodeReportJSON(*w.Episodes[i].Diagnosis, text)) {
      return Error("a diagnosis: " + err->message);
    }
    // Only what the reader takes back goes in (a diagnosis past its limits,
    // such as a customer name longer than a text may be, is left out and
    // counted): a watch report that its own reader refuses would lose the
    // whole watch.
    Report readBack;
    const bool readable = !ParseReport(text, readBack);
    if (readable && kept < kMaxWatchDiagnoses && bytes + text.size() <= kWatchDiagnosesBudget) {
      bytes += text.size();
      ++kept;
      diagnoses[i] = std::move(text);
    } else {
      ++leftOut;
    }
  }

  Out o(out);
  o.open('{');
  o.field("format", kWatchFormat);
  o.field("version", w.Version);
  o.field("language", w.Language);
  o.field("customer", w.Customer);
  o.field("machine", w.Machine);
  o.field("start_utc", w.StartUTC);
  o.field("start_local", w.StartLocal);
  o.field("local_zone", w.LocalZone);
  o.field("start_wall_ms", w.StartWallMs);
  o.field("duration_ms", w.DurationMs);
  o.field("interval_ms", w.IntervalMs);
  o.field("bucket_ms", kBucketMs);
  o.texts("groups", w.Groups);
  o.key("buckets");
  o.open('[');
  for (const SummaryBucket& b : w.Buckets) writeBucket(o, b);
  o.close(']');
  o.key("gaps");
  o.open('[');
  for (const WatchGap& g : w.Gaps) writeGap(o, g);
  o.close(']');
  o.key("episodes");
  o.open('[');
  for (std::size_t i = 0; i < w.Episodes.size(); ++i) {
    const Episode& e = w.Episodes[i].Episode;
    o.element();
    o.open('{');
    o.field("kind", e.Kind);
    o.field("start_ms", e.StartMonoMs);
    o.field("end_ms", e.EndMonoMs);
    o.field("start_wall_ms", e.StartWallMs);
    o.field("end_wall_ms", e.EndWallMs);
    o.field("raised_ms", e.RaisedMonoMs);
    o.key("open");
    o.raw(e.Open ? "true" : "false");
    o.texts("groups", e.Groups);
    o.fieldNum("worst_loss_pct", e.WorstLossPct);
    o.fieldNum("worst_ms", e.WorstMs);
    o.key("diagnosis");
    if (diagnoses[i].empty()) o.null(); else o.nested(diagnoses[i]);
    o.close('}');
  }
  o.close(']');
  o.field("episodes_left_out", w.EpisodesLeftOut);
  o.field("diagnoses_left_out", leftOut);
  o.close('}');
  if (o.bad) {
    out.clear();
    return Error("a figure of the watch is not a finite number");
  }
  return std::nullopt;
}

}  // namespace diag
