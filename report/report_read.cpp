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
#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "report/causes.h"
#include "report/fields.h"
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

// Walks the parsed document along the rows of report/fields.h, so it takes
// exactly what the writer writes; the first problem stops it and names the
// place ("paths[1].hops[0].loss_pct").
class Reader {
 public:
  std::string problem;

  // An object holding exactly the record's rows.
  template <class R>
  bool object(const json& j, const std::string& where, R& record) {
    return keys(j, where, record) && fields(j, where, record);
  }

  // No key the record does not have, and every key it always has.
  template <class R>
  bool keys(const json& j, const std::string& where, const R& record) {
    if (!j.is_object()) return fail(where, "is not an object");
    std::vector<const char*> known, required;
    keysOf(record, known, required);
    for (const auto& item : j.items()) {
      const auto same = [&](const char* k) { return item.key() == k; };
      if (std::none_of(known.begin(), known.end(), same)) {
        return fail(join(where, printable(item.key())), "is not a report key");
      }
    }
    for (const char* k : required) {
      if (!j.contains(k)) return fail(join(where, k), "is missing");
    }
    return true;
  }

  // The record's members from an object whose keys have been checked.
  template <class R>
  bool fields(const json& j, const std::string& where, R& record) {
    for (const Field<R>& f : FieldsOf(record)) {
      const bool ok = std::visit(
          [&](auto member) {
            auto& value = record.*member;
            if (f.presence == Presence::Flattened) {
              if constexpr (Record<std::remove_cvref_t<decltype(value)>>) return fields(j, where, value);
              return true;
            }
            if (!j.contains(f.key)) return true;  // left out: empty, as the writer had it
            return read(j.at(f.key), join(where, f.key), value);
          },
          f.member);
      if (!ok) return false;
    }
    return true;
  }

  // One value of the type of `out`.
  template <class T>
  bool read(const json& v, const std::string& where, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) return fail(where, "is not a text");
      out = v.get<std::string>();
    } else if constexpr (std::is_same_v<T, int64_t>) {
      if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<int64_t>();
      } else if (v.is_number_unsigned() &&
                 v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
        out = static_cast<int64_t>(v.get<uint64_t>());
      } else {
        return fail(where, "is not a whole number");
      }
    } else if constexpr (std::is_same_v<T, double>) {
      if (!v.is_number()) return fail(where, "is not a number");
      out = v.get<double>();
      if (!std::isfinite(out)) return fail(where, "is not a finite number");
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_boolean()) return fail(where, "is not true or false");
      out = v.get<bool>();
    } else if constexpr (kIsList<T>) {
      if (v.is_null()) return true;  // absent
      if (!v.is_array()) return fail(where, "is not a list");
      out = T::Empty();
      for (std::size_t i = 0; i < v.size(); ++i) {
        typename T::value_type item{};
        if (!read(v[i], where + "[" + std::to_string(i) + "]", item)) return false;
        out.push_back(std::move(item));
      }
    } else if constexpr (kIsOptional<T>) {
      if (v.is_null()) return true;  // absent
      typename T::value_type item{};
      if (!read(v, where, item)) return false;
      out = std::move(item);
    } else {
      return object(v, where, out);
    }
    return true;
  }

  bool fail(const std::string& where, const std::string& what) {
    if (problem.empty()) problem = (where.empty() ? std::string("the document") : where) + " " + what;
    return false;
  }

 private:
  // Every key of a record's rows, a flattened member's included, and those
  // written every time.
  template <class R>
  static void keysOf(const R& record, std::vector<const char*>& known,
                     std::vector<const char*>& required) {
    for (const Field<R>& f : FieldsOf(record)) {
      std::visit(
          [&](auto member) {
            const auto& value = record.*member;
            if (f.presence == Presence::Flattened) {
              if constexpr (Record<std::remove_cvref_t<decltype(value)>>) keysOf(value, known, required);
              return;
            }
            known.push_back(f.key);
            if (f.presence == Presence::Always) required.push_back(f.key);
          },
          f.member);
    }
  }
  static std::string join(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
  }
  // Keys come from the file: shown in %q form so the message stays one line.
  static std::string printable(const std::string& key) {
    return Sprintf("%q", key.size() > 64 ? key.substr(0, 64) + "..." : key);
  }
};

bool readReport(Reader& c, const json& j, Report& r) {
  if (!c.keys(j, "", r)) return false;
  // The version and the language say whether the rest can be read at all,
  // so they are looked at before anything else.
  if (!c.read(j.at("version"), "version", r.Version)) return false;
  if (r.Version != kVersion) {
    return c.fail("version", Sprintf("%q is not %q, the version this program reads",
                                     r.Version.substr(0, 32), kVersion));
  }
  if (!c.read(j.at("language"), "language", r.Language)) return false;
  bool known = false;
  for (const std::string& code : LangCodes()) known = known || code == r.Language;
  if (!known) return c.fail("language", Sprintf("%q is not en, pt or es", r.Language.substr(0, 32)));
  return c.fields(j, "", r);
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

bool NestingWithin(std::string_view s, int limit) {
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

MaybeError ParseReport(std::string_view text, Report& out, std::vector<std::string>* warnings) {
  if (text.empty()) return Error("empty file");
  if (!NestingWithin(text, kMaxDepth)) return Error("not a report: nested too deeply");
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
  Reader c;
  out = Report{};
  try {
    if (!readReport(c, doc, out)) return Error("not a report: " + c.problem);
  } catch (const json::exception&) {
    return Error("not a report");
  }
  readTableTexts(out, warnings);
  return std::nullopt;
}

MaybeError ReadReportBytes(const std::string& path, std::string& data) {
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
  data.clear();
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
  return std::nullopt;
}

MaybeError ReadReportFile(const std::string& path, Report& out,
                          std::vector<std::string>* warnings) {
  std::string data;
  if (MaybeError err = ReadReportBytes(path, data)) return err;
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
