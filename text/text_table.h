// The mechanism every text table of the program shares (the engine's in
// text/i18n, the window's in ui/i18n): rows of a key and its texts, the
// tables built from them once, and the lookup with its fallback to English.
// What every table must pass is in text/table_checks.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/format.h"

namespace diag {

// One row per key, so a translation can only ever belong to its own key.
// Portuguese and Spanish are plain ASCII without accents, and every text
// keeps the English placeholders in the same order, so one argument list
// serves all three languages.
struct TextRow {
  const char* key;
  const char* en;
  const char* pt;
  const char* es;
};

using TextTable = std::unordered_map<std::string, std::string>;
// Language code -> text table.
using LangTable = std::unordered_map<std::string, TextTable>;

// The three language codes in their fixed order, that of a row's texts:
// en, pt, es.
const std::vector<std::string>& LangCodes();

// The tables built from rows, read-only once built (any thread may read
// them), and the keys in row order.
struct BuiltTexts {
  LangTable Tables;
  std::vector<std::string> Keys;
};
BuiltTexts BuildTexts(std::span<const TextRow> rows);

// The key's text in `lang`; the English one where that language has none or
// an empty one; empty when no table has the key. Returned exactly as stored.
std::string lookupIn(const LangTable& tables, std::string_view lang, std::string_view key);

// The same text used as a format for `args`. Without arguments a text is not
// a format: "%%" and placeholders stay as written, as in the plain lookup.
std::string FormatIn(const LangTable& tables, std::string_view lang, std::string_view key,
                     const std::vector<FmtArg>& args);

}  // namespace diag
