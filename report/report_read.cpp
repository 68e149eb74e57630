// Reading a saved .json report back. The parser is strict: a file is taken
// only when it has exactly the shape this version writes, so what support
// sees is the program's own reading of real measurements. The texts the
// program takes from its tables are read back as keys (report/table_text),
// once for their cause codes and once more when the report is retold.
#include "report/report_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "report/causes.h"
#include "report/table_text.h"
#include "text/format.h"
#include "text/i18n.h"
#include "text/strings.h"
#include "text/utf8.h"

namespace diag {
namespace {

using nlohmann::json;

constexpr int kMaxDepth = 32;  // a report nests five levels deep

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

std::string reason(int err) {
  return AsciiLower(std::strerror(err));
}

// ---- table texts --------------------------------------------------------

// A stored text that the program takes from its tables, and where it is.
struct StoredText {
  std::string where;                // the field, as a warning names it: "paths[2].error"
  std::string* text;
  const char* family;               // the keys it is made from, tried first
  bool expected;                    // the program writes only table texts here
  Cause* cause = nullptr;           // an error text: where its code goes
  std::string* labelKey = nullptr;  // a target's name: where its key goes
};

// Every table text of a report, in the order of the file.
std::vector<StoredText> storedTexts(Report& r) {
  std::vector<StoredText> out;
  const auto at = [](const std::string& list, std::size_t i) {
    return list + "[" + std::to_string(i) + "]";
  };
  out.push_back({"collection_method", &r.Method, "method.", true});
  // Control targets have fixed names of their own; the datacenter targets
  // are named from the tables.
  for (auto [results, list, keyed] : {std::tuple{&r.Control, "control_targets", false},
                                      std::tuple{&r.Targets, "targets", true}}) {
    for (std::size_t i = 0; i < results->size(); ++i) {
      Result& res = (*results)[i];
      const std::string where = at(list, i);
      out.push_back({where + ".label", &res.target.Label, "tgt.", keyed, nullptr, &res.target.LabelKey});
      out.push_back({where + ".ping.error", &res.ping.Error, "err.", true, &res.ping.Cause});
    }
  }
  for (std::size_t i = 0; i < r.Paths.size(); ++i) {
    Path& p = r.Paths[i];
    const std::string where = at("paths", i);
    out.push_back({where + ".label", &p.Label, "tgt.", true});
    for (std::size_t k = 0; k < p.Findings.size(); ++k) {
      out.push_back({at(where + ".findings", k) + ".note", &p.Findings[k].Note, "find.", true});
    }
    out.push_back({where + ".error", &p.Error, "err.", true, &p.Cause});
  }
  return out;
}

// A stored text read in the report's language `lang`. A target's name is
// kept in the file as its fixed English label whatever the language, so it
// is also read in English; and a name is a text without arguments.
TableText readStored(const StoredText& s, const std::string& lang) {
  TableText t = ReadTableText(*s.text, lang, s.family);
  if (s.labelKey != nullptr && !t.known() && lang != "en") t = ReadTableText(*s.text, "en", s.family);
  if (s.labelKey != nullptr && !t.args.empty()) return TableText{{}, *s.text, {}};
  return t;
}

// The cause code of an error text that is not one of the report language's
// texts. Reports written before every run kept one language may hold an
// error text of another one: its code is read from that language's text.
Cause causeInAnotherLanguage(const std::string& text, const std::string& reportLang) {
  for (const std::string& lang : LangCodes()) {
    if (lang == reportLang) continue;
    const TableText t = ReadTableText(text, lang, "err.");
    if (t.known()) return CauseOfText(t);
  }
  return Cause::Failed;
}

// A warning names at most this many texts, and shows at most this many bytes
// of each: the file may hold anything.
constexpr std::size_t kMaxWarnings = 50;
constexpr std::size_t kMaxShownText = 64;

std::string unreadWarning(const StoredText& s, const std::string& lang) {
  const std::string shown = CutUtf8(*s.text, kMaxShownText);
  return Sprintf("%s is not a text of the %s tables, shown as stored: %q%s", s.where, lang, shown,
                 shown.size() < s.text->size() ? "..." : "");
}

// The rules compare cause codes, and the file holds only their texts: each
// error text gets its code back here. A text where the program writes only
// table texts that none of them matches is a warning.
void readTableTexts(Report& r, std::vector<std::string>* warnings) {
  std::size_t unread = 0;
  for (const StoredText& s : storedTexts(r)) {
    if (s.text->empty()) continue;
    const TableText t = readStored(s, r.Language);
    if (s.cause != nullptr) *s.cause = t.known() ? CauseOfText(t) : causeInAnotherLanguage(*s.text, r.Language);
    if (t.known() || !s.expected) continue;
    if (warnings != nullptr && ++unread <= kMaxWarnings) warnings->push_back(unreadWarning(s, r.Language));
  }
  if (warnings != nullptr && unread > kMaxWarnings) {
    warnings->push_back(Sprintf("%d more texts are not texts of the %s tables",
                                static_cast<int64_t>(unread - kMaxWarnings), r.Language));
  }
}

}  // namespace

MaybeError ParseReport(std::string_view text, Report& out, std::vector<std::string>* warnings) {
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
  readTableTexts(out, warnings);
  return std::nullopt;
}

MaybeError ReadReportFile(const std::string& path, Report& out,
                          std::vector<std::string>* warnings) {
  // Non-blocking, so a named pipe cannot hold the program at open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error("open " + path + ": " + reason(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Error("read " + path + ": " + reason(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error(path + ": " + (S_ISDIR(st.st_mode) ? reason(EISDIR) : "not a regular file"));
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
      return Error("read " + path + ": " + reason(err));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > kMaxReportBytes) return tooLarge();
  data.resize(got);
  if (MaybeError err = ParseReport(data, out, warnings)) return Error(path + ": " + err->message);
  return std::nullopt;
}

void Retell(Report& r, const std::string& to) {
  for (const StoredText& s : storedTexts(r)) {
    const TableText t = readStored(s, r.Language);
    if (!t.known()) continue;
    if (s.labelKey != nullptr) {
      // The stored name stays; with its key, Name gives it in any language.
      *s.labelKey = t.key;
    } else {
      *s.text = TellTableText(t, to);
    }
  }
  r.Language = to;
}

}  // namespace diag
