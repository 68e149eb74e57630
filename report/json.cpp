// The JSON form of a Report. Support tools read these files with the usual
// JSON libraries, and the exact bytes are what Go's encoding/json with
// indentation writes: HTML-safe escapes, shortest round-trip numbers, null for
// absent lists. Everything is appended into one buffer so a large report
// (a megabyte of customer text) costs one pass.
#include "report/json.h"

#include <array>
#include <charconv>
#include <cmath>

#include "text/utf8.h"

namespace diag {
namespace {

// Indented writer: one member or element per line, two spaces per level.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  bool failed() const { return !bad_.empty(); }
  const std::string& badValue() const { return bad_; }

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  void key(std::string_view k) {
    item();
    appendJSONString(out_, k);
    out_ += ": ";
    afterKey_ = true;
  }

  void string(std::string_view s) {
    item();
    appendJSONString(out_, s);
  }
  void integer(int64_t v) {
    item();
    std::array<char, 24> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out_.append(buf.data(), res.ptr);
  }
  void boolean(bool b) {
    item();
    out_ += b ? "true" : "false";
  }
  void null() {
    item();
    out_ += "null";
  }
  void number(double v) {
    item();
    if (!appendJSONNumber(out_, v) && bad_.empty()) {
      bad_ = std::isnan(v) ? "NaN" : (v > 0 ? "+Inf" : "-Inf");
      out_ += '0';  // keeps the text well-formed; the whole result is discarded
    }
  }

 private:
  std::string& out_;
  int depth_ = 0;
  bool first_ = true;    // nothing written yet at the current level
  bool afterKey_ = false;
  std::string bad_;

  // Starts a value: after a key it follows on the same line; otherwise it is
  // a new member or element on its own line.
  void item() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    first_ = false;
  }
  void open(char c) {
    item();
    out_ += c;
    ++depth_;
    first_ = true;
  }
  void close(char c) {
    --depth_;
    if (!first_) {
      out_ += '\n';
      out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    out_ += c;
    first_ = false;
  }
};

template <class T, class F>
void list(Writer& w, const List<T>& l, F each) {
  if (!l.present()) {
    w.null();
    return;
  }
  w.beginArray();
  for (const T& item : l) each(item);
  w.endArray();
}

void writePing(Writer& w, const Ping& p) {
  w.beginObject();
  w.key("ip"), w.string(p.IP);
  w.key("sent"), w.integer(p.Sent);
  w.key("received"), w.integer(p.Received);
  w.key("loss_pct"), w.number(p.LossPct);
  w.key("min_ms"), w.number(p.MinMs);
  w.key("avg_ms"), w.number(p.AvgMs);
  w.key("max_ms"), w.number(p.MaxMs);
  w.key("jitter_ms"), w.number(p.JitterMs);
  w.key("ttls");
  list(w, p.TTLs, [&](int64_t t) { w.integer(t); });
  w.key("ttl_unstable"), w.boolean(p.TTLUnstable);
  if (!p.Error.empty()) w.key("error"), w.string(p.Error);
  if (!p.Samples.empty()) {
    w.key("samples");
    list(w, p.Samples, [&](const Sample& s) {
      w.beginObject();
      w.key("seq"), w.integer(s.Seq);
      w.key("rtt_ms"), w.number(s.RTT);
      w.key("ttl"), w.integer(s.TTL);
      w.key("ok"), w.boolean(s.OK);
      w.endObject();
    });
  }
  w.endObject();
}

void writeResult(Writer& w, const Result& r) {
  w.beginObject();
  w.key("ip"), w.string(r.target.IP);
  w.key("site"), w.string(r.target.Site);
  w.key("label"), w.string(r.target.Label);
  w.key("ping"), writePing(w, r.ping);
  w.endObject();
}

void writePath(Writer& w, const Path& p) {
  w.beginObject();
  w.key("target"), w.string(p.Target);
  w.key("label"), w.string(p.Label);
  w.key("site"), w.string(p.Site);
  w.key("hops");
  list(w, p.Hops, [&](const Hop& h) {
    w.beginObject();
    w.key("hop"), w.integer(h.Index);
    w.key("ip"), w.string(h.IP);
    if (!h.RDNS.empty()) w.key("rdns"), w.string(h.RDNS);
    w.key("responds_icmp"), w.boolean(h.RespondsICMP);
    w.key("loss_pct"), w.number(h.LossPct);
    w.key("avg_ms"), w.number(h.AvgMs);
    w.key("jitter_ms"), w.number(h.JitterMs);
    w.key("has_data"), w.boolean(h.HasData);
    w.endObject();
  });
  w.key("findings");
  list(w, p.Findings, [&](const Finding& f) {
    w.beginObject();
    w.key("hop"), w.integer(f.Hop);
    w.key("ip"), w.string(f.IP);
    w.key("type"), w.string(f.Type);
    w.key("note"), w.string(f.Note);
    if (f.Value != 0) w.key("value"), w.number(f.Value);
    w.endObject();
  });
  w.key("suspect_segment");
  if (p.Culprit) {
    const Culprit& c = *p.Culprit;
    w.beginObject();
    w.key("hop"), w.integer(c.Hop);
    w.key("ip"), w.string(c.IP);
    w.key("previous_hop"), w.string(c.Previous);
    w.key("loss_pct"), w.number(c.LossPct);
    w.key("segment"), w.string(c.Segment);
    w.endObject();
  } else {
    w.null();
  }
  w.key("loss_at_destination"), w.number(p.LossAtDest);
  w.key("reached_destination"), w.boolean(p.ReachedDest);
  if (!p.Error.empty()) w.key("error"), w.string(p.Error);
  w.endObject();
}

void writeConclusion(Writer& w, const Conclusion& c) {
  w.beginObject();
  w.key("level"), w.string(c.Level);
  w.key("title"), w.string(c.Title);
  w.key("what_was_measured"), w.string(c.Measured);
  w.key("what_it_means"), w.string(c.Means);
  w.key("what_to_do"), w.string(c.Action);
  w.key("confidence"), w.string(c.Confidence);
  w.key("confidence_reason"), w.string(c.ConfidenceReason);
  w.endObject();
}

}  // namespace

void appendJSONString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;  // beginning of the run of bytes copied unchanged
  auto flush = [&](std::size_t upTo) { out.append(text.data() + start, upTo - start); };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const Utf8Char c = DecodeUtf8(text, i);
      if (!c.valid) {
        flush(i);
        out += "\\ufffd";
        start = ++i;
      } else if (c.rune == 0x2028 || c.rune == 0x2029) {
        flush(i);
        out += c.rune == 0x2028 ? "\\u2028" : "\\u2029";
        i += c.size;
        start = i;
      } else {
        i += c.size;
      }
      continue;
    }
    if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
      ++i;
      continue;
    }
    flush(i);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    start = ++i;
  }
  flush(text.size());
  out += '"';
}

bool appendJSONNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  const double a = std::fabs(value);
  const bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
  std::array<char, 64> buf{};
  char* first = buf.data();
  if (!exponent) {
    // Fixed notation from the shortest digits: to_chars' own fixed form may
    // print the exact binary value of a large number (123456789012345677877)
    // where the shortest digits padded with zeros (123456789012345680000)
    // are what readers expect.
    auto res = std::to_chars(first, buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string_view s(first, static_cast<std::size_t>(res.ptr - first));
    if (s[0] == '-') {
      out += '-';
      s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    int exp = 0;
    std::string_view es = s.substr(e + 1);
    if (es[0] == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
    std::string digits;
    for (char c : s.substr(0, e))
      if (c != '.') digits += c;
    const int point = exp + 1;  // digits before the decimal point
    if (digits == "0") {
      out += '0';
    } else if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out += '.';
      out.append(digits, static_cast<std::size_t>(point));
    }
    return true;
  }
  auto res = std::to_chars(first, buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string s(first, res.ptr);
  // Exponents carry no leading zero: 1e-07 becomes 1e-7.
  const std::size_t e = s.find('e');
  std::size_t d = e + 2;
  while (d + 1 < s.size() && s[d] == '0') s.erase(d, 1);
  out += s;
  return true;
}

MaybeError EncodeReportJSON(const Report& report, std::string& out) {
  out.clear();
  Writer w(out);
  w.beginObject();
  w.key("version"), w.string(report.Version);
  w.key("language"), w.string(report.Language);
  w.key("customer"), w.string(report.Customer);
  w.key("machine"), w.string(report.Machine);
  w.key("system"), w.string(report.System);
  w.key("start_utc"), w.string(report.StartUTC);
  w.key("start_local"), w.string(report.StartLocal);
  w.key("local_zone"), w.string(report.LocalZone);
  w.key("duration_s"), w.number(report.DurationS);
  w.key("collection_method"), w.string(report.Method);
  w.key("control_targets");
  list(w, report.Control, [&](const Result& r) { writeResult(w, r); });
  w.key("targets");
  list(w, report.Targets, [&](const Result& r) { writeResult(w, r); });
  w.key("paths");
  list(w, report.Paths, [&](const Path& p) { writePath(w, p); });
  w.key("conclusions");
  list(w, report.Conclusions, [&](const Conclusion& c) { writeConclusion(w, c); });
  w.key("overall_state"), w.string(report.OverallState);
  w.endObject();
  if (w.failed()) {
    out.clear();
    out.shrink_to_fit();
    return Error("json: unsupported value: " + w.badValue());
  }
  return std::nullopt;
}

}  // namespace diag
