// Report language tables: the engine's texts in "en", "pt" and "es", the
// process-wide current language and the lookup T.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/format.h"

namespace diag {

using TextTable = std::unordered_map<std::string, std::string>;
// Language code -> text table.
using LangTable = std::unordered_map<std::string, TextTable>;

// The three language codes in their fixed order: en, pt, es.
const std::vector<std::string>& LangCodes();

// The built tables; read-only after start-up.
const LangTable& Tables();

// The keys in their table order.
const std::vector<std::string>& Keys();

// The key's text in the current language (English fallback, empty when no
// table has it), returned exactly as stored.
std::string T(std::string_view key);

// The same text used as a format for the arguments.
std::string Tf(std::string_view key, const std::vector<FmtArg>& args);

template <class A, class... Rest>
std::string T(std::string_view key, A&& first, Rest&&... rest) {
  return Tf(key, std::vector<FmtArg>{toFmtArg(std::forward<A>(first)),
                                     toFmtArg(std::forward<Rest>(rest))...});
}

// Lookup in an explicit table set (used by T and by the interface's Gt).
std::string lookupIn(const LangTable& tables, std::string_view lang, std::string_view key);

// Makes code current when it is one of LangCodes(), otherwise "en".
void SetLang(std::string_view code);

// The current language code; one atomic value, safe from any thread.
const std::string& CurrentLang();

// The language detected from the environment at start-up.
const std::string& DefaultLang();

}  // namespace diag
