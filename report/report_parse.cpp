// The JSON text of a report into its records. Strict: a text is taken only
// when it has exactly the shape this version writes, so what support sees is
// the program's own reading of real measurements. No document tree is built:
// nlohmann's SAX parser hands each value straight to its record, along the
// rows of report/fields.h, so memory stays near the text's own size.
#include "report/report_parse.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "report/fields.h"
#include "text/format.h"
#include "text/i18n.h"
#include "text/strings.h"

namespace diag {
namespace {

using nlohmann::json;


// ---- parsing ------------------------------------------------------------

// The UTF-8 length of the character a \u escape's four hex digits name; a
// malformed escape is the parser's to refuse.
std::size_t utf8LengthOfEscape(std::string_view hex) {
  unsigned cp = 0;
  for (char h : hex) {
    const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
    if (d < 0) return 1;
    cp = cp * 16 + static_cast<unsigned>(d);
  }
  if (cp < 0x80) return 1;
  if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 2;
  return 3;
}

// What the parser must never be handed, found by one pass over the bytes
// before it starts: nesting deeper than kReportLimits.Depth (the parser's own
// recursion), and a text or a number longer than a report holds (the
// parser gathers each whole, in a buffer that doubles as it grows, before
// anything else sees it). "" when there is none; otherwise the problem.
std::string tokensWithin(std::string_view s) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      // The text's length once its escapes are read: \uXXXX is the length
      // of its character in UTF-8 (each half of a surrogate pair two).
      const std::size_t start = i;
      std::size_t bytes = 0;
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
          if (s[i + 1] == 'u') {
            bytes += utf8LengthOfEscape(s.substr(i + 2, 4));
            i += 5;
          } else {
            ++bytes;
            ++i;
          }
        } else {
          ++bytes;
        }
        if (bytes > kReportLimits.TextBytes) {
          return Sprintf("the text at byte %d is longer than %d bytes, more than a report holds",
                         static_cast<int64_t>(start), static_cast<int64_t>(kReportLimits.TextBytes));
        }
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kReportLimits.Depth) return "nested too deeply";
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i + 1 < s.size() && std::strchr("0123456789+-.eE", s[i + 1]) != nullptr && s[i + 1] != '\0') ++i;
      if (i + 1 - start > kReportLimits.NumberChars) {
        return Sprintf("the number at byte %d is longer than %d characters", static_cast<int64_t>(start),
                       static_cast<int64_t>(kReportLimits.NumberChars));
      }
    }
  }
  return "";
}

// ---- reading while parsing ------------------------------------------------
//
// The file is read by nlohmann's SAX parser straight into the records, along
// the rows of report/fields.h, so no document tree is ever built: memory
// stays near the file's own size, and a list or text beyond what a report
// can hold stops the parse where it is found. The first problem stops it and
// names the place ("paths[1].hops[0].loss_pct").

// One parser event that carries or starts a value.
struct Event {
  enum Kind { Null, Bool, Int, Unsigned, Float, Text, StartObject, StartArray } kind;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string* text = nullptr;
};

class Sax;

// What is being read: an object or a list. The parser's events for the
// values inside go to the innermost one.
struct Frame {
  virtual ~Frame() = default;
  virtual bool key(Sax& sax, std::string& key) = 0;
  virtual bool value(Sax& sax, Event& e) = 0;
  virtual bool end(Sax& sax) = 0;
};

std::string joinKey(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}

// Keys come from the file: shown in %q form so the message stays one line.
std::string printable(const std::string& key) {
  return Sprintf("%q", key.size() > 64 ? key.substr(0, 64) + "..." : key);
}

template <class T>
constexpr std::size_t listLimit() {
  if constexpr (std::is_same_v<T, Result>) return kReportLimits.Targets;
  else if constexpr (std::is_same_v<T, Path>) return kReportLimits.Paths;
  else if constexpr (std::is_same_v<T, Hop>) return kReportLimits.Hops;
  else if constexpr (std::is_same_v<T, Finding>) return kReportLimits.Findings;
  else if constexpr (std::is_same_v<T, Sample>) return kReportLimits.Samples;
  else if constexpr (std::is_same_v<T, Conclusion>) return kReportLimits.Conclusions;
  else return kReportLimits.TTLs;
}

class Sax : public nlohmann::json_sax<json> {
 public:
  std::string problem;     // the report's own problem, when that stopped the parse
  std::string parseError;  // the parser's, when that did
  std::vector<std::unique_ptr<Frame>> frames;
  Report* root = nullptr;
  bool rootSeen = false;
  // The file's version, once read: the rows a later version added are not
  // in its objects.
  std::string version = kReportVersion;

  bool fail(const std::string& where, const std::string& what) {
    if (problem.empty()) problem = (where.empty() ? std::string("the document") : where) + " " + what;
    return false;
  }

  // One value of the type of `out`, from the event that carries or starts it.
  template <class T>
  bool take(T& out, const std::string& where, Event& e);

  bool null() override { return dispatch({Event::Null}); }
  bool boolean(bool v) override {
    Event e{Event::Bool};
    e.b = v;
    return dispatch(e);
  }
  bool number_integer(number_integer_t v) override {
    Event e{Event::Int};
    e.i = v;
    return dispatch(e);
  }
  bool number_unsigned(number_unsigned_t v) override {
    Event e{Event::Unsigned};
    e.u = v;
    return dispatch(e);
  }
  bool number_float(number_float_t v, const string_t&) override {
    Event e{Event::Float};
    e.d = v;
    return dispatch(e);
  }
  bool string(string_t& v) override {
    Event e{Event::Text};
    e.text = &v;
    return dispatch(e);
  }
  bool binary(binary_t&) override { return fail("", "is not JSON text"); }
  bool start_object(std::size_t) override { return dispatch({Event::StartObject}); }
  bool key(string_t& k) override { return frames.back()->key(*this, k); }
  bool end_object() override { return closeFrame(); }
  bool start_array(std::size_t) override { return dispatch({Event::StartArray}); }
  bool end_array() override { return closeFrame(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // The library's own message quotes the bytes it read; it is not repeated
    // so that nothing from the file reaches the terminal.
    const std::string what = ex.what();
    if (ex.id >= 400 && ex.id < 500) {
      parseError = "not a report: a number out of range";  // 1e999 and the like
    } else if (what.find("UTF-8") != std::string::npos) {
      parseError = Sprintf("not a report: invalid UTF-8 at byte %d", static_cast<int64_t>(position));
    } else {
      parseError = Sprintf("not JSON: syntax error at byte %d", static_cast<int64_t>(position));
    }
    return false;
  }

 private:
  bool dispatch(Event e) {
    if (!frames.empty()) return frames.back()->value(*this, e);
    if (rootSeen) return fail("", "holds more than one value");
    rootSeen = true;
    return take(*root, "", e);
  }
  bool closeFrame() {
    if (!frames.back()->end(*this)) return false;
    frames.pop_back();
    return true;
  }
};

// The value of one key of a record: how to read it, and whether the
// reader requires it.
template <class R>
struct KeyRow {
  const char* key;
  Presence presence;
  std::function<bool(Sax&, R&, const std::string&, Event&)> read;
  const char* since = nullptr;  // the version that added the row, or none
};

// Every key of a record's rows, a flattened member's included.
template <class R>
const std::vector<KeyRow<R>>& keyRows() {
  static const std::vector<KeyRow<R>> rows = [] {
    std::vector<KeyRow<R>> out;
    for (const Field<R>& f : FieldsOf(R{})) {
      std::visit(
          [&](auto member) {
            using V = std::remove_cvref_t<decltype(std::declval<R&>().*member)>;
            if (f.presence == Presence::Flattened) {
              if constexpr (Record<V>) {
                for (const KeyRow<V>& sub : keyRows<V>()) {
                  auto read = sub.read;
                  out.push_back({sub.key, sub.presence,
                                 [member, read](Sax& s, R& r, const std::string& w, Event& e) {
                                   return read(s, r.*member, w, e);
                                 },
                                 sub.since});
                }
              }
              return;
            }
            out.push_back({f.key, f.presence,
                           [member](Sax& s, R& r, const std::string& w, Event& e) {
                             return s.take(r.*member, w, e);
                           },
                           f.since});
          },
          f.member);
    }
    return out;
  }();
  return rows;
}

bool checkVersionAndLanguage(Sax& s, const Report& r, const std::string& key) {
  if (key == "version") {
    if (VersionRank(r.Version) < 0) {
      std::vector<std::string> quoted;
      for (const char* v : kReadableReportVersions) quoted.push_back(Sprintf("%q", v));
      return s.fail("version", Sprintf("%q is not %s, the versions this program reads",
                                       r.Version.substr(0, 32), Join(quoted, " or ")));
    }
    // Each version is read in its own form.
    s.version = r.Version;
  }
  if (key == "language") {
    bool known = false;
    for (const std::string& code : LangCodes()) known = known || code == r.Language;
    if (!known) return s.fail("language", Sprintf("%q is not en, pt or es", r.Language.substr(0, 32)));
  }
  return true;
}

// An object holding exactly the record's rows, each key once.
template <class R>
struct ObjectFrame : Frame {
  R& record;
  std::string where;
  std::vector<bool> seen = std::vector<bool>(keyRows<R>().size());
  std::size_t pending = 0;

  ObjectFrame(R& r, std::string w) : record(r), where(std::move(w)) {}

  bool key(Sax& s, std::string& k) override {
    const auto& rows = keyRows<R>();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (k != rows[i].key || !RowInVersion(rows[i].since, s.version)) continue;
      if (seen[i]) return s.fail(joinKey(where, rows[i].key), "is given twice");
      seen[i] = true;
      pending = i;
      return true;
    }
    return s.fail(joinKey(where, printable(k)), "is not a report key");
  }
  bool value(Sax& s, Event& e) override {
    const KeyRow<R>& row = keyRows<R>()[pending];
    if (!row.read(s, record, joinKey(where, row.key), e)) return false;
    if constexpr (std::is_same_v<R, Report>) {
      // The version and the language say whether the rest can be read at
      // all; the writer puts them first.
      if (e.kind != Event::StartObject && e.kind != Event::StartArray)
        return checkVersionAndLanguage(s, record, row.key);
    }
    return true;
  }
  bool end(Sax& s) override {
    const auto& rows = keyRows<R>();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].presence == Presence::Always && !seen[i] && RowInVersion(rows[i].since, s.version)) {
        return s.fail(joinKey(where, rows[i].key), "is missing");
      }
    }
    return true;
  }
};

template <class T>
struct ListFrame : Frame {
  List<T>& list;
  std::string where;
  ListFrame(List<T>& l, std::string w) : list(l), where(std::move(w)) {}

  bool key(Sax& s, std::string&) override { return s.fail(where, "is not a list"); }
  bool value(Sax& s, Event& e) override {
    if (list.size() >= listLimit<T>()) {
      return s.fail(where, Sprintf("has more than %d items, more than a report holds",
                                   static_cast<int64_t>(listLimit<T>())));
    }
    list.emplace_back();
    return s.take(list.back(), where + "[" + std::to_string(list.size() - 1) + "]", e);
  }
  bool end(Sax&) override { return true; }
};

template <class T>
bool Sax::take(T& out, const std::string& where, Event& e) {
  if constexpr (std::is_same_v<T, std::string>) {
    // Its length was bounded before the parse (tokensWithin).
    if (e.kind != Event::Text) return fail(where, "is not a text");
    out = std::move(*e.text);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    if (e.kind == Event::Int) {
      out = e.i;
    } else if (e.kind == Event::Unsigned && e.u <= uint64_t(std::numeric_limits<int64_t>::max())) {
      out = static_cast<int64_t>(e.u);
    } else {
      return fail(where, "is not a whole number");
    }
  } else if constexpr (std::is_same_v<T, double>) {
    if (e.kind == Event::Int) out = static_cast<double>(e.i);
    else if (e.kind == Event::Unsigned) out = static_cast<double>(e.u);
    else if (e.kind == Event::Float) out = e.d;
    else return fail(where, "is not a number");
    if (!std::isfinite(out)) return fail(where, "is not a finite number");
  } else if constexpr (std::is_same_v<T, bool>) {
    if (e.kind != Event::Bool) return fail(where, "is not true or false");
    out = e.b;
  } else if constexpr (kIsList<T>) {
    if (e.kind == Event::Null) return true;  // absent
    if (e.kind != Event::StartArray) return fail(where, "is not a list");
    out = T::Empty();
    frames.push_back(std::make_unique<ListFrame<typename T::value_type>>(out, where));
  } else if constexpr (kIsOptional<T>) {
    if (e.kind == Event::Null) return true;  // absent
    out.emplace();
    return take(*out, where, e);
  } else {
    if (e.kind != Event::StartObject) return fail(where, "is not an object");
    frames.push_back(std::make_unique<ObjectFrame<T>>(out, where));
  }
  return true;
}

// ---- values no run can produce ----------------------------------------------

// Figures a run cannot have measured: a report holding one was not written
// by this program as it stands, and judging it would forge a verdict.
class Plausible {
 public:
  std::string problem;

  bool report(const Report& r) {
    if (!atLeast(r.DurationS, 0, "duration_s")) return false;
    for (auto [list, name] : {std::pair{&r.Control, "control_targets"}, std::pair{&r.Targets, "targets"}}) {
      for (std::size_t i = 0; i < list->size(); ++i) {
        if (!ping((*list)[i].ping, at(name, i) + ".ping")) return false;
      }
    }
    for (std::size_t i = 0; i < r.Paths.size(); ++i) {
      if (!path(r.Paths[i], at("paths", i))) return false;
    }
    return true;
  }

 private:
  static std::string at(const std::string& list, std::size_t i) { return list + "[" + std::to_string(i) + "]"; }

  bool fail(const std::string& where, const std::string& what) {
    problem = where + " " + what;
    return false;
  }
  bool atLeast(double v, double low, const std::string& where) {
    return v >= low || fail(where, Sprintf("is %v, less than %v", v, low));
  }
  bool percent(double v, const std::string& where) {
    return (v >= 0 && v <= 100) || fail(where, Sprintf("is %v, not a percentage from 0 to 100", v));
  }
  bool wholeAtLeast(int64_t v, int64_t low, const std::string& where) {
    return v >= low || fail(where, Sprintf("is %d, less than %d", v, low));
  }
  bool ttl(int64_t v, const std::string& where) {
    return (v >= 0 && v <= 255) || fail(where, Sprintf("is %d, not a TTL from 0 to 255", v));
  }

  bool ping(const Ping& p, const std::string& w) {
    if (!wholeAtLeast(p.Sent, 0, w + ".sent") || !wholeAtLeast(p.Received, 0, w + ".received")) return false;
    if (p.Received > p.Sent) return fail(w + ".received", Sprintf("is %d, more than the %d sent", p.Received, p.Sent));
    // Times are left as they are: the figures are the ping's own, and a
    // clock step can make one negative.
    if (!percent(p.LossPct, w + ".loss_pct")) return false;
    for (std::size_t i = 0; i < p.TTLs.size(); ++i) {
      if (!ttl(p.TTLs[i], at(w + ".ttls", i))) return false;
    }
    for (std::size_t i = 0; i < p.Samples.size(); ++i) {
      const Sample& s = p.Samples[i];
      const std::string sw = at(w + ".samples", i);
      if (!wholeAtLeast(s.Seq, 0, sw + ".seq") || !ttl(s.TTL, sw + ".ttl"))
        return false;
    }
    return true;
  }

  bool path(const Path& p, const std::string& w) {
    if (!percent(p.LossAtDest, w + ".loss_at_destination")) return false;
    for (std::size_t i = 0; i < p.Hops.size(); ++i) {
      const Hop& h = p.Hops[i];
      const std::string hw = at(w + ".hops", i);
      if (!wholeAtLeast(h.Index, 1, hw + ".hop") || !percent(h.LossPct, hw + ".loss_pct"))
        return false;
    }
    for (std::size_t i = 0; i < p.Findings.size(); ++i) {
      if (!wholeAtLeast(p.Findings[i].Hop, 0, at(w + ".findings", i) + ".hop")) return false;
    }
    if (p.Culprit && (!wholeAtLeast(p.Culprit->Hop, 1, w + ".suspect_segment.hop") ||
                      !percent(p.Culprit->LossPct, w + ".suspect_segment.loss_pct")))
      return false;
    return true;
  }
};

}  // namespace

MaybeError ParseRecords(std::string_view text, Report& out) {
  if (text.empty()) return Error("empty file");
  if (const std::string why = tokensWithin(text); !why.empty()) return Error("not a report: " + why);
  out = Report{};
  try {
    Sax sax;
    sax.root = &out;
    const bool ok = json::sax_parse(text, &sax);
    if (!ok || !sax.frames.empty()) {
      if (!sax.problem.empty()) return Error("not a report: " + sax.problem);
      if (!sax.parseError.empty()) return Error(sax.parseError);
      return Error("not JSON");
    }
    Plausible check;
    if (!check.report(out)) return Error("not a report: " + check.problem);
  } catch (const std::bad_alloc&) {
    out = Report{};
    return Error("not enough memory to read this report");
  } catch (const json::exception&) {
    return Error("not JSON");
  }
  return std::nullopt;
}

}  // namespace diag
