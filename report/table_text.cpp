// Reading stored texts as table texts. Each text of each language becomes a
// pattern: its literal parts quoted, each verb a group that takes what the
// verb can print. Every text of the tables is tried, so a new text is read
// back without any change here.
#include "report/table_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace diag {
namespace {

// Longer stored texts are not table texts; the bound keeps matching cheap.
constexpr std::size_t kMaxTableText = 16u << 10;
// A text carries another at most this deep; the tables nest one level.
constexpr int kMaxNesting = 4;

// One piece of a table text: literal text, or a verb with its flags.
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

// A verb whose value may itself be a table text: %s and %v print texts as
// they are. %q prints them quoted and escaped, never as a table text.
bool carriesText(const std::string& verb) { return verb.back() == 's' || verb.back() == 'v'; }

struct Entry {
  std::string key;
  std::string literal;         // the whole text, for a text without verbs
  std::unique_ptr<RE2> match;  // for a text with verbs
  std::vector<bool> textVerb;  // per verb: whether its value is read again
};

// The entry of one text; false, with the reason in `problem`, when its
// pattern does not compile.
bool buildEntry(const std::string& key, const std::string& text, Entry& e, std::string& problem) {
  e.key = key;
  std::string pattern;
  for (const Piece& p : pieces(text)) {
    if (p.verb) {
      pattern += verbPattern(p.text);
      e.textVerb.push_back(carriesText(p.text));
    } else {
      pattern += RE2::QuoteMeta(p.text);
    }
  }
  if (e.textVerb.empty()) {
    e.literal = text;
    return true;
  }
  RE2::Options options;
  options.set_dot_nl(true);
  options.set_log_errors(false);
  options.set_max_mem(1 << 20);
  e.match = std::make_unique<RE2>(pattern, options);
  if (e.match->ok()) return true;
  problem = e.match->error();
  return false;
}

using Entries = std::vector<Entry>;

// The entries of one language in table order. A text whose pattern does not
// compile is left out (TablePatternProblems names it).
Entries buildEntries(const TextTable& table) {
  Entries out;
  for (const std::string& key : Keys()) {
    const auto found = table.find(key);
    if (found == table.end() || found->second.empty()) continue;
    Entry e;
    std::string problem;
    if (buildEntry(key, found->second, e, problem)) out.push_back(std::move(e));
  }
  return out;
}

// Built once for all three languages; read-only afterwards.
const Entries* entriesOf(std::string_view lang) {
  static const std::map<std::string, Entries, std::less<>> all = [] {
    std::map<std::string, Entries, std::less<>> m;
    for (const std::string& code : LangCodes()) m.emplace(code, buildEntries(Tables().at(code)));
    return m;
  }();
  const auto found = all.find(lang);
  return found == all.end() ? nullptr : &found->second;
}

// The printed values of `text` as the text of `e`, if it is one.
bool matches(const Entry& e, std::string_view text, std::vector<std::string>& values) {
  if (!e.match) return text == e.literal;
  const std::size_t n = e.textVerb.size();
  std::vector<std::string> captured(n);
  std::vector<RE2::Arg> args(n);
  std::vector<const RE2::Arg*> argp(n);
  for (std::size_t i = 0; i < n; ++i) {
    args[i] = &captured[i];
    argp[i] = &args[i];
  }
  if (!RE2::FullMatchN(text, *e.match, argp.data(), static_cast<int>(n))) return false;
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

bool inFamily(const Entry& e, std::string_view family) {
  return !family.empty() && e.key.compare(0, family.size(), family) == 0;
}

// `familyOnly`: an argument is read only among its family's keys, so an
// outside reason that happens to equal some other text stays as printed.
TableText read(std::string_view text, const Entries& entries, std::string_view family,
               bool familyOnly, int depth) {
  TableText out;
  out.text = std::string(text);
  if (text.empty() || text.size() > kMaxTableText) return out;
  std::vector<std::string> values;
  const Entry* found = nullptr;
  for (const bool familyPass : {true, false}) {
    if (!familyPass && familyOnly) break;
    for (const Entry& e : entries) {
      if (inFamily(e, family) == familyPass && matches(e, text, values)) {
        found = &e;
        break;
      }
    }
    if (found != nullptr) break;
  }
  if (found == nullptr) return out;
  out.key = found->key;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A value as long as the whole text would be read as itself again.
    const bool again = found->textVerb[i] && depth < kMaxNesting && values[i].size() < text.size();
    if (again) {
      out.args.push_back(read(values[i], entries, family, true, depth + 1));
    } else {
      out.args.push_back(TableText{{}, std::move(values[i]), {}});
    }
  }
  return out;
}

}  // namespace

TableText ReadTableText(std::string_view text, std::string_view lang, std::string_view family) {
  const Entries* entries = entriesOf(lang);
  if (entries == nullptr) return TableText{{}, std::string(text), {}};
  return read(text, *entries, family, false, 0);
}

std::string TellTableText(const TableText& t, std::string_view lang) {
  if (!t.known()) return t.text;
  // A text without arguments is printed as it stands in the table, not as a
  // format: its "%%" stays "%%".
  const std::string format = lookupIn(Tables(), lang, t.key);
  if (t.args.empty()) return format;
  std::vector<std::string> values;
  for (const TableText& a : t.args) values.push_back(TellTableText(a, lang));
  std::string out;
  return refill(format, values, out) ? out : t.text;
}

std::vector<std::string> TablePatternProblems(const LangTable& tables) {
  std::vector<std::string> out;
  for (const auto& [lang, table] : tables) {
    for (const auto& [key, text] : table) {
      Entry e;
      std::string problem;
      if (!buildEntry(key, text, e, problem)) out.push_back(lang + " " + key + ": " + problem);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace diag
