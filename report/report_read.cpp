// Reading a saved .json report back: the file, its records (report/
// report_parse), and the texts the program takes from its tables, read back
// as keys (report/table_text) once for their cause codes and once more when
// the report is retold.
#include "report/report_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/causes.h"
#include "report/report_parse.h"
#include "report/table_text.h"
#include "text/format.h"
#include "text/i18n.h"
#include "text/strings.h"
#include "text/utf8.h"

namespace diag {
namespace {

// ---- table texts --------------------------------------------------------

// A stored text that the program takes from its tables, and where it is.
// The place is kept as its parts and spelled out only for a warning: a
// report may hold hundreds of thousands of notes.
struct StoredText {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const char* list;                 // "paths", or a top-level key
  std::size_t index;                // in the list; kNone for a top-level key
  std::size_t finding;              // a finding's note: its index; else kNone
  const char* field;                // ".error", ".ping.error", ".label", ".note"
  std::string* text;
  const char* family;               // the keys it is made from, tried first
  bool expected;                    // the program writes only table texts here
  Cause* cause = nullptr;           // an error text: where its code goes
  std::string* labelKey = nullptr;  // a target's name: where its key goes

  // The field, as a warning names it: "paths[2].error".
  std::string where() const {
    std::string out = list;
    if (index != kNone) out += "[" + std::to_string(index) + "]";
    if (finding != kNone) out += ".findings[" + std::to_string(finding) + "]";
    return out + field;
  }
};

// Every table text of a report, in the order of the file, each handed to
// `visit` in turn (a list of them would cost more than the report's notes).
template <class F>
void forEachStoredText(Report& r, F&& visit) {
  constexpr std::size_t kNone = StoredText::kNone;
  visit(StoredText{"collection_method", kNone, kNone, "", &r.Method, "method.", true});
  // Control targets have fixed names of their own; the datacenter targets
  // are named from the tables.
  for (auto [results, list, keyed] : {std::tuple{&r.Control, "control_targets", false},
                                      std::tuple{&r.Targets, "targets", true}}) {
    for (std::size_t i = 0; i < results->size(); ++i) {
      Result& res = (*results)[i];
      visit(StoredText{list, i, kNone, ".label", &res.target.Label, "tgt.", keyed, nullptr, &res.target.LabelKey});
      visit(StoredText{list, i, kNone, ".ping.error", &res.ping.Error, "err.", true, &res.ping.Cause});
    }
  }
  for (std::size_t i = 0; i < r.Paths.size(); ++i) {
    Path& p = r.Paths[i];
    visit(StoredText{"paths", i, kNone, ".label", &p.Label, "tgt.", true});
    for (std::size_t k = 0; k < p.Findings.size(); ++k) {
      visit(StoredText{"paths", i, k, ".note", &p.Findings[k].Note, "find.", true});
    }
    visit(StoredText{"paths", i, kNone, ".error", &p.Error, "err.", true, &p.Cause});
  }
}

// A stored text read in the report's language `lang`. A target's name is
// kept in the file as its fixed English label whatever the language, so it
// is also read in English; and a name is a text without arguments.
TableText readStoredOnce(const StoredText& s, const std::string& lang) {
  TableText t = ReadTableText(*s.text, lang, s.family);
  if (s.labelKey != nullptr && !t.known() && lang != "en") t = ReadTableText(*s.text, "en", s.family);
  if (s.labelKey != nullptr && !t.args.empty()) return TableText{{}, *s.text, {}};
  return t;
}

// The same texts come back again and again (a note per hop, an error per
// path): each is read once. The memory is bounded; texts beyond it are read
// every time.
class StoredReader {
 public:
  explicit StoredReader(std::string lang) : lang_(std::move(lang)) {}
  TableText operator()(const StoredText& s) {
    std::string key = std::string(s.family) + (s.labelKey ? "L" : "-") + '\0' + *s.text;
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    TableText t = readStoredOnce(s, lang_);
    if (memo_.size() < kMaxMemo && key.size() <= kMaxMemoText) memo_.emplace(std::move(key), t);
    return t;
  }

 private:
  static constexpr std::size_t kMaxMemo = 4096;
  static constexpr std::size_t kMaxMemoText = 1024;
  std::string lang_;
  std::unordered_map<std::string, TableText> memo_;
};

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
  return Sprintf("%s is not a text of the %s tables, shown as stored: %q%s", s.where(), lang, shown,
                 shown.size() < s.text->size() ? "..." : "");
}

// The rules compare cause codes, and the file holds only their texts: each
// error text gets its code back here. A text where the program writes only
// table texts that none of them matches is a warning.
void readTableTexts(Report& r, std::vector<std::string>* warnings) {
  std::size_t unread = 0;
  StoredReader readStored(r.Language);
  forEachStoredText(r, [&](const StoredText& s) {
    if (s.text->empty()) return;
    const TableText t = readStored(s);
    if (s.cause != nullptr) *s.cause = t.known() ? CauseOfText(t) : causeInAnotherLanguage(*s.text, r.Language);
    if (t.known() || !s.expected) return;
    if (warnings != nullptr && ++unread <= kMaxWarnings) warnings->push_back(unreadWarning(s, r.Language));
  });
  if (warnings != nullptr && unread > kMaxWarnings) {
    warnings->push_back(Sprintf("%d more texts are not texts of the %s tables",
                                static_cast<int64_t>(unread - kMaxWarnings), r.Language));
  }
}

}  // namespace

MaybeError ParseReport(std::string_view text, Report& out, std::vector<std::string>* warnings) {
  if (MaybeError err = ParseRecords(text, out)) return err;
  try {
    readTableTexts(out, warnings);
  } catch (const std::bad_alloc&) {
    out = Report{};
    return Error("not enough memory to read this report");
  }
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
  StoredReader readStored(r.Language);
  forEachStoredText(r, [&](const StoredText& s) {
    const TableText t = readStored(s);
    if (!t.known()) return;
    if (s.labelKey != nullptr) {
      // The stored name stays; with its key, Name gives it in any language.
      *s.labelKey = t.key;
    } else {
      *s.text = TellTableText(t, to);
    }
  });
  r.Language = to;
}

}  // namespace diag
