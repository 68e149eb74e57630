// Building and reading the text tables.
#include "text/text_table.h"

namespace diag {
namespace {

// A row's texts, language by language, in the order of LangCodes().
struct Column {
  const char* code;
  // A pointer to member lets the one loop in BuildTexts read each language's field through
  // row.*column.text.
  const char* TextRow::*text;
};
constexpr Column kColumns[] = {{"en", &TextRow::en}, {"pt", &TextRow::pt}, {"es", &TextRow::es}};

}  // namespace

const std::vector<std::string>& LangCodes() {
  // Built once, on the first call; the reference returned stays valid, so callers may keep
  // pointers to its elements.
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (const Column& c : kColumns) out.emplace_back(c.code);
    return out;
  }();
  return codes;
}

BuiltTexts BuildTexts(std::span<const TextRow> rows) {
  BuiltTexts built;
  for (const Column& column : kColumns) {
    TextTable& table = built.Tables[column.code];
    table.reserve(rows.size());
    // The fields must not be null, as strings are built from them; a missing translation is "".
    // For a repeated key emplace keeps the first row's text, while Keys lists the key twice.
    for (const TextRow& row : rows) table.emplace(row.key, row.*column.text);
  }
  built.Keys.reserve(rows.size());
  for (const TextRow& row : rows) built.Keys.emplace_back(row.key);
  return built;
}

std::string lookupIn(const LangTable& tables, std::string_view lang, std::string_view key) {
  const std::string k(key);
  if (auto table = tables.find(std::string(lang)); table != tables.end()) {
    // An empty translation counts as missing and falls through to English, as does an unknown
    // language code.
    if (auto text = table->second.find(k); text != table->second.end() && !text->second.empty()) {
      return text->second;
    }
  }
  if (auto english = tables.find("en"); english != tables.end()) {
    if (auto text = english->second.find(k); text != english->second.end()) return text->second;
  }
  return {};
}

std::string FormatIn(const LangTable& tables, std::string_view lang, std::string_view key,
                     const std::vector<FmtArg>& args) {
  std::string text = lookupIn(tables, lang, key);
  if (args.empty()) return text;
  return FormatArgs(text, args);
}

}  // namespace diag
