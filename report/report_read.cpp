// Reading a saved .json report back. The parser is strict: a file is taken
// only when it has exactly the shape this version writes, so what support
// sees is the program's own reading of real measurements. Table texts are
// recognised by matching them against every text of the report language's
// table, so new texts are recognised without changes here.
#include "report/report_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <re2/re2.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "text/format.h"
#include "report/causes.h"
#include "text/i18n.h"
#include "text/strings.h"

namespace diag {
namespace {

using nlohmann::json;

constexpr int kMaxDepth = 32;  // a report nests five levels deep
// Longer stored texts are not table texts; the bound keeps matching cheap.
constexpr std::size_t kMaxRetoldText = 16u << 10;

// ---- parsing ------------------------------------------------------------

// Deepest nesting of arrays and objects, counted without parsing so that a
// hostile file never reaches the parser's own recursion.
bool nestingWithin(std::string_view s, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Walks the parsed document; the first problem stops it and names the place
// ("paths[1].hops[0].loss_pct").
class Checker {
 public:
  std::string problem;

  bool object(const json& j, const std::string& where, std::initializer_list<const char*> required,
              std::initializer_list<const char*> optional = {}) {
    if (!j.is_object()) return fail(where, "is not an object");
    std::set<std::string> known(required.begin(), required.end());
    known.insert(optional.begin(), optional.end());
    for (const auto& item : j.items()) {
      if (!known.count(item.key())) return fail(join(where, printable(item.key())), "is not a report key");
    }
    for (const char* k : required) {
      if (!j.contains(k)) return fail(join(where, k), "is missing");
    }
    return true;
  }

  bool text(const json& j, const std::string& where, const char* key, std::string& out) {
    if (!j.contains(key)) return true;  // optional and absent: stays empty
    const json& v = j.at(key);
    if (!v.is_string()) return fail(join(where, key), "is not a text");
    out = v.get<std::string>();
    return true;
  }

  bool integer(const json& j, const std::string& where, const char* key, int64_t& out) {
    return integerValue(j.at(key), join(where, key), out);
  }

  bool integerValue(const json& v, const std::string& where, int64_t& out) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<int64_t>();
      return true;
    }
    if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
      out = static_cast<int64_t>(v.get<uint64_t>());
      return true;
    }
    return fail(where, "is not a whole number");
  }

  bool number(const json& j, const std::string& where, const char* key, double& out) {
    if (!j.contains(key)) return true;
    const json& v = j.at(key);
    if (!v.is_number()) return fail(join(where, key), "is not a number");
    out = v.get<double>();
    if (!std::isfinite(out)) return fail(join(where, key), "is not a finite number");
    return true;
  }

  bool flag(const json& j, const std::string& where, const char* key, bool& out) {
    const json& v = j.at(key);
    if (!v.is_boolean()) return fail(join(where, key), "is not true or false");
    out = v.get<bool>();
    return true;
  }

  // A list that may be null (absent); `each` reads one element.
  template <class T, class F>
  bool list(const json& j, const std::string& where, const char* key, List<T>& out, F each) {
    if (!j.contains(key)) return true;
    const json& v = j.at(key);
    if (v.is_null()) return true;
    const std::string here = join(where, key);
    if (!v.is_array()) return fail(here, "is not a list");
    out = List<T>::Empty();
    for (std::size_t i = 0; i < v.size(); ++i) {
      T item{};
      if (!each(v[i], here + "[" + std::to_string(i) + "]", item)) return false;
      out.push_back(std::move(item));
    }
    return true;
  }

  bool fail(const std::string& where, const std::string& what) {
    if (problem.empty()) problem = (where.empty() ? std::string("the document") : where) + " " + what;
    return false;
  }

 private:
  static std::string join(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
  }
  // Keys come from the file: shown in %q form so the message stays one line.
  static std::string printable(const std::string& key) {
    return Sprintf("%q", key.size() > 64 ? key.substr(0, 64) + "..." : key);
  }
};

bool readPing(Checker& c, const json& j, const std::string& w, Ping& p) {
  if (!c.object(j, w,
                {"ip", "sent", "received", "loss_pct", "min_ms", "avg_ms", "max_ms", "jitter_ms",
                 "ttls", "ttl_unstable"},
                {"error", "samples"}))
    return false;
  return c.text(j, w, "ip", p.IP) && c.integer(j, w, "sent", p.Sent) &&
         c.integer(j, w, "received", p.Received) && c.number(j, w, "loss_pct", p.LossPct) &&
         c.number(j, w, "min_ms", p.MinMs) && c.number(j, w, "avg_ms", p.AvgMs) &&
         c.number(j, w, "max_ms", p.MaxMs) && c.number(j, w, "jitter_ms", p.JitterMs) &&
         c.list(j, w, "ttls", p.TTLs,
                [&](const json& v, const std::string& where, int64_t& out) {
                  return c.integerValue(v, where, out);
                }) &&
         c.flag(j, w, "ttl_unstable", p.TTLUnstable) && c.text(j, w, "error", p.Error) &&
         c.list(j, w, "samples", p.Samples, [&](const json& v, const std::string& where, Sample& s) {
           return c.object(v, where, {"seq", "rtt_ms", "ttl", "ok"}) &&
                  c.integer(v, where, "seq", s.Seq) && c.number(v, where, "rtt_ms", s.RTT) &&
                  c.integer(v, where, "ttl", s.TTL) && c.flag(v, where, "ok", s.OK);
         });
}

bool readResult(Checker& c, const json& j, const std::string& w, Result& r) {
  return c.object(j, w, {"ip", "site", "label", "ping"}) && c.text(j, w, "ip", r.target.IP) &&
         c.text(j, w, "site", r.target.Site) && c.text(j, w, "label", r.target.Label) &&
         readPing(c, j.at("ping"), w + ".ping", r.ping);
}

bool readPath(Checker& c, const json& j, const std::string& w, Path& p) {
  if (!c.object(j, w,
                {"target", "label", "site", "hops", "findings", "suspect_segment",
                 "loss_at_destination", "reached_destination"},
                {"error"}))
    return false;
  const bool fields =
      c.text(j, w, "target", p.Target) && c.text(j, w, "label", p.Label) &&
      c.text(j, w, "site", p.Site) &&
      c.list(j, w, "hops", p.Hops,
             [&](const json& v, const std::string& where, Hop& h) {
               return c.object(v, where,
                               {"hop", "ip", "responds_icmp", "loss_pct", "avg_ms", "jitter_ms",
                                "has_data"},
                               {"rdns"}) &&
                      c.integer(v, where, "hop", h.Index) && c.text(v, where, "ip", h.IP) &&
                      c.text(v, where, "rdns", h.RDNS) &&
                      c.flag(v, where, "responds_icmp", h.RespondsICMP) &&
                      c.number(v, where, "loss_pct", h.LossPct) &&
                      c.number(v, where, "avg_ms", h.AvgMs) &&
                      c.number(v, where, "jitter_ms", h.JitterMs) &&
                      c.flag(v, where, "has_data", h.HasData);
             }) &&
      c.list(j, w, "findings", p.Findings,
             [&](const json& v, const std::string& where, Finding& f) {
               return c.object(v, where, {"hop", "ip", "type", "note"}, {"value"}) &&
                      c.integer(v, where, "hop", f.Hop) && c.text(v, where, "ip", f.IP) &&
                      c.text(v, where, "type", f.Type) && c.text(v, where, "note", f.Note) &&
                      c.number(v, where, "value", f.Value);
             }) &&
      c.number(j, w, "loss_at_destination", p.LossAtDest) &&
      c.flag(j, w, "reached_destination", p.ReachedDest) && c.text(j, w, "error", p.Error);
  if (!fields) return false;
  const json& s = j.at("suspect_segment");
  if (s.is_null()) return true;
  const std::string sw = w + ".suspect_segment";
  Culprit culprit;
  if (!c.object(s, sw, {"hop", "ip", "previous_hop", "loss_pct", "segment"}) ||
      !c.integer(s, sw, "hop", culprit.Hop) || !c.text(s, sw, "ip", culprit.IP) ||
      !c.text(s, sw, "previous_hop", culprit.Previous) ||
      !c.number(s, sw, "loss_pct", culprit.LossPct) || !c.text(s, sw, "segment", culprit.Segment))
    return false;
  p.Culprit = std::move(culprit);
  return true;
}

bool readConclusion(Checker& c, const json& j, const std::string& w, Conclusion& k) {
  return c.object(j, w,
                  {"level", "title", "what_was_measured", "what_it_means", "what_to_do",
                   "confidence", "confidence_reason"}) &&
         c.text(j, w, "level", k.Level) && c.text(j, w, "title", k.Title) &&
         c.text(j, w, "what_was_measured", k.Measured) && c.text(j, w, "what_it_means", k.Means) &&
         c.text(j, w, "what_to_do", k.Action) && c.text(j, w, "confidence", k.Confidence) &&
         c.text(j, w, "confidence_reason", k.ConfidenceReason);
}

bool readReport(Checker& c, const json& j, Report& r) {
  if (!c.object(j, "",
                {"version", "language", "customer", "machine", "system", "start_utc",
                 "start_local", "local_zone", "duration_s", "collection_method", "control_targets",
                 "targets", "paths", "conclusions", "overall_state"}))
    return false;
  if (!c.text(j, "", "version", r.Version)) return false;
  if (r.Version != kVersion) {
    return c.fail("version", Sprintf("%q is not %q, the version this program reads",
                                     r.Version.substr(0, 32), kVersion));
  }
  if (!c.text(j, "", "language", r.Language)) return false;
  bool known = false;
  for (const std::string& code : LangCodes()) known = known || code == r.Language;
  if (!known) return c.fail("language", Sprintf("%q is not en, pt or es", r.Language.substr(0, 32)));
  return c.text(j, "", "customer", r.Customer) && c.text(j, "", "machine", r.Machine) &&
         c.text(j, "", "system", r.System) && c.text(j, "", "start_utc", r.StartUTC) &&
         c.text(j, "", "start_local", r.StartLocal) && c.text(j, "", "local_zone", r.LocalZone) &&
         c.number(j, "", "duration_s", r.DurationS) &&
         c.text(j, "", "collection_method", r.Method) &&
         c.list(j, "", "control_targets", r.Control,
                [&](const json& v, const std::string& w, Result& x) { return readResult(c, v, w, x); }) &&
         c.list(j, "", "targets", r.Targets,
                [&](const json& v, const std::string& w, Result& x) { return readResult(c, v, w, x); }) &&
         c.list(j, "", "paths", r.Paths,
                [&](const json& v, const std::string& w, Path& x) { return readPath(c, v, w, x); }) &&
         c.list(j, "", "conclusions", r.Conclusions,
                [&](const json& v, const std::string& w, Conclusion& x) {
                  return readConclusion(c, v, w, x);
                }) &&
         c.text(j, "", "overall_state", r.OverallState);
}

// ---- table texts --------------------------------------------------------

// One piece of a table text: literal text, or a verb and its pattern.
struct Piece {
  bool verb = false;
  std::string text;  // the literal, with "%%" already reduced to "%"
};

// Splits a format the way the formatter reads it: "%" flags, width,
// precision and a verb letter; "%%" is a literal percent sign.
std::vector<Piece> pieces(std::string_view format) {
  std::vector<Piece> out;
  std::string literal;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      literal += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      literal += '%';
      ++i;
      continue;
    }
    std::size_t k = i + 1;
    while (k < format.size() && std::strchr("-+# 0", format[k]) != nullptr) ++k;
    while (k < format.size() && format[k] >= '0' && format[k] <= '9') ++k;
    if (k < format.size() && format[k] == '.') {
      ++k;
      while (k < format.size() && format[k] >= '0' && format[k] <= '9') ++k;
    }
    if (k >= format.size()) {
      literal.append(format.substr(i));
      break;
    }
    if (!literal.empty()) out.push_back({false, std::move(literal)});
    literal.clear();
    out.push_back({true, std::string(format.substr(i, k - i + 1))});
    i = k;
  }
  if (!literal.empty()) out.push_back({false, std::move(literal)});
  return out;
}

// What a verb's printed value can look like: numbers for the numeric verbs
// (so a figure is never mistaken for words), anything for the others.
std::string verbPattern(const std::string& verb) {
  const bool padded = verb.find_first_of("123456789") != std::string::npos;
  switch (verb.back()) {
    case 'd':
      return padded ? "( *[-+]?[0-9]+ *)" : "([-+]?[0-9]+)";
    case 'f':
      return padded ? "( *[-+]?(?:[0-9]+(?:\\.[0-9]+)?|Inf|NaN) *)"
                    : "([-+]?(?:[0-9]+(?:\\.[0-9]+)?|Inf|NaN))";
    default:
      return "(.*)";
  }
}

struct Entry {
  std::string key;
  std::string literal;         // the whole text, for a text without verbs
  std::unique_ptr<RE2> match;  // for a text with verbs
  int verbs = 0;
};

using Entries = std::vector<Entry>;

Entries buildEntries(const std::string& lang) {
  Entries out;
  const TextTable& table = Tables().at(lang);
  RE2::Options options;
  options.set_dot_nl(true);
  options.set_log_errors(false);
  options.set_max_mem(1 << 20);
  for (const std::string& key : Keys()) {
    const auto found = table.find(key);
    if (found == table.end() || found->second.empty()) continue;
    Entry e;
    e.key = key;
    std::string pattern;
    for (const Piece& p : pieces(found->second)) {
      if (p.verb) {
        pattern += verbPattern(p.text);
        ++e.verbs;
      } else {
        pattern += RE2::QuoteMeta(p.text);
      }
    }
    if (e.verbs == 0) {
      e.literal = found->second;
    } else {
      e.match = std::make_unique<RE2>(pattern, options);
      if (!e.match->ok()) continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Built once for all three languages; read-only afterwards.
const std::map<std::string, Entries>& entries() {
  static const std::map<std::string, Entries> all = [] {
    std::map<std::string, Entries> m;
    for (const std::string& code : LangCodes()) m.emplace(code, buildEntries(code));
    return m;
  }();
  return all;
}

// The captured values of `text` as the text of `e`, if it is one.
bool matches(const Entry& e, std::string_view text, std::vector<std::string>& values) {
  if (!e.match) return text == e.literal;
  const int n = e.verbs;
  std::vector<std::string> captured(static_cast<std::size_t>(n));
  std::vector<RE2::Arg> args(static_cast<std::size_t>(n));
  std::vector<const RE2::Arg*> argp(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    args[static_cast<std::size_t>(i)] = &captured[static_cast<std::size_t>(i)];
    argp[static_cast<std::size_t>(i)] = &args[static_cast<std::size_t>(i)];
  }
  if (!RE2::FullMatchN(text, *e.match, argp.data(), n)) return false;
  values = std::move(captured);
  return true;
}

// `format` with its verbs replaced, in order, by the printed values.
bool refill(std::string_view format, const std::vector<std::string>& values, std::string& out) {
  std::string text;
  std::size_t next = 0;
  for (const Piece& p : pieces(format)) {
    if (!p.verb) {
      text += p.text;
      continue;
    }
    if (next >= values.size()) return false;
    text += values[next++];
  }
  if (next != values.size()) return false;
  out = std::move(text);
  return true;
}

// The key whose text in `from` the stored text is, and the values it carries.
const Entry* recognise(std::string_view text, const std::string& from, std::string_view preferred,
                       bool withoutVerbsOnly, std::vector<std::string>& values) {
  if (text.empty() || text.size() > kMaxRetoldText) return nullptr;
  const auto found = entries().find(from);
  if (found == entries().end()) return nullptr;
  for (const bool preferredPass : {true, false}) {
    for (const Entry& e : found->second) {
      const bool isPreferred = !preferred.empty() && e.key.compare(0, preferred.size(), preferred) == 0;
      if (isPreferred != preferredPass) continue;
      if (withoutVerbsOnly && e.verbs > 0) continue;
      if (matches(e, text, values)) return &e;
    }
  }
  return nullptr;
}

void retellInPlace(std::string& text, const std::string& from, const std::string& to,
                   std::string_view preferred) {
  std::string out;
  if (RetellText(text, from, to, preferred, out)) text = std::move(out);
}

// The cause code of a stored error text in the report's language. A trace
// that could not run carries the reason it was given ("traceroute
// unavailable: timed out"), and that reason is its cause.
// Reports written before every run kept one language may hold an error text
// of another one: those are tried after the report's own.
Cause causeOfText(std::string_view text, const std::string& lang) {
  if (text.empty()) return Cause::None;
  std::vector<std::string> values;
  const Entry* e = recognise(text, lang, "err.", false, values);
  for (const std::string& other : LangCodes()) {
    if (e == nullptr && other != lang) e = recognise(text, other, "err.", false, values);
  }
  if (e == nullptr) return Cause::Failed;
  if (e->key == "err.notrace" && values.size() == 1) {
    const Cause inner = causeOfText(values[0], lang);
    return inner == Cause::TimedOut ? inner : Cause::Failed;
  }
  if (e->key == "err.notrace2") return Cause::Failed;
  const Cause c = CauseOfKey(e->key);
  return c == Cause::None ? Cause::Failed : c;
}

void assignCauses(Report& r) {
  for (List<Result>* results : {&r.Control, &r.Targets}) {
    for (Result& res : *results) res.ping.Cause = causeOfText(res.ping.Error, r.Language);
  }
  for (Path& p : r.Paths) p.Cause = causeOfText(p.Error, r.Language);
}

}  // namespace

MaybeError ParseReport(std::string_view text, Report& out) {
  if (text.empty()) return Error("empty file");
  if (!nestingWithin(text, kMaxDepth)) return Error("not a report: nested too deeply");
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    // The library's own message quotes the bytes it read; it is not repeated
    // so that nothing from the file reaches the terminal.
    const std::string what = e.what();
    if (what.find("UTF-8") != std::string::npos) {
      return Error(Sprintf("not a report: invalid UTF-8 at byte %d", static_cast<int64_t>(e.byte)));
    }
    return Error(Sprintf("not JSON: syntax error at byte %d", static_cast<int64_t>(e.byte)));
  } catch (const json::out_of_range&) {
    return Error("not a report: a number out of range");  // 1e999 and the like
  } catch (const json::exception&) {
    return Error("not JSON");
  }
  Checker c;
  out = Report{};
  try {
    if (!readReport(c, doc, out)) return Error("not a report: " + c.problem);
  } catch (const json::exception&) {
    return Error("not a report");
  }
  // The rules compare cause codes; the file holds only their texts.
  assignCauses(out);
  return std::nullopt;
}

MaybeError ReadReportFile(const std::string& path, Report& out) {
  // Non-blocking, so a named pipe cannot hold the program at open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error("open " + path + ": " + ErrnoText(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Error("read " + path + ": " + ErrnoText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error(path + ": " + (S_ISDIR(st.st_mode) ? ErrnoText(EISDIR) : "not a regular file"));
  }
  const auto tooLarge = [&] {
    return Error(Sprintf("%s: too large for a report (more than %d MiB)", path,
                         static_cast<int64_t>(kMaxReportBytes >> 20)));
  };
  if (static_cast<std::size_t>(st.st_size) > kMaxReportBytes) {
    ::close(fd);
    return tooLarge();
  }
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (data.size() > kMaxReportBytes) break;  // grew past the limit while read
      data.resize(std::min(data.size() * 2, kMaxReportBytes + 1));
    }
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Error("read " + path + ": " + ErrnoText(err));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > kMaxReportBytes) return tooLarge();
  data.resize(got);
  if (MaybeError err = ParseReport(data, out)) return Error(path + ": " + err->message);
  return std::nullopt;
}

bool RetellText(std::string_view text, const std::string& from, const std::string& to,
                std::string_view preferred, std::string& out) {
  std::vector<std::string> values;
  const Entry* e = recognise(text, from, preferred, false, values);
  if (e == nullptr) return false;
  return refill(lookupIn(Tables(), to, e->key), values, out);
}

void Retell(Report& r, const std::string& to) {
  const std::string from = r.Language;

  // Datacenter targets keep their fixed (English) label in the file; with
  // its key found, Name gives it in the current language at rendering time.
  for (List<Result>* results : {&r.Control, &r.Targets}) {
    for (Result& res : *results) {
      std::vector<std::string> none;
      const Entry* e = recognise(res.target.Label, from, "tgt.", true, none);
      if (e == nullptr && from != "en") e = recognise(res.target.Label, "en", "tgt.", true, none);
      if (e != nullptr) res.target.LabelKey = e->key;
      retellInPlace(res.ping.Error, from, to, "err.");
    }
  }
  for (Path& p : r.Paths) {
    retellInPlace(p.Label, from, to, "tgt.");
    retellInPlace(p.Error, from, to, "err.");
    for (Finding& f : p.Findings) retellInPlace(f.Note, from, to, "find.");
  }
  retellInPlace(r.Method, from, to, "method.");

  r.Language = to;
}

}  // namespace diag
