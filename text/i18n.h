// Report language tables: the engine's texts in "en", "pt" and "es", the
// window's current language, and the lookup of a text in a given language
// (the table mechanism is text/text_table's).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/format.h"
#include "text/text_table.h"

namespace diag {

// The built tables; read-only after start-up.
const LangTable& Tables();

// The keys in their table order.
const std::vector<std::string>& Keys();

// The engine's texts in one language. A run looks every text up through the
// language it started in, never through the current one, so switching the
// window's language mid-run cannot give a report in two languages.
class TextsIn {
 public:
  // Any code that is not one of LangCodes() speaks English.
  explicit TextsIn(std::string_view lang);

  const std::string& Lang() const { return *lang_; }

  // The key's text (English fallback, empty when no table has it), returned
  // exactly as stored: without arguments a text is not a format.
  std::string operator()(std::string_view key) const;

  // The same text used as a format for the arguments.
  template <class A, class... Rest>
  std::string operator()(std::string_view key, A&& first, Rest&&... rest) const {
    return format(key, std::vector<FmtArg>{toFmtArg(std::forward<A>(first)),
                                           toFmtArg(std::forward<Rest>(rest))...});
  }
  std::string format(std::string_view key, const std::vector<FmtArg>& args) const;

 private:
  const std::string* lang_;  // one of LangCodes(), which live for the whole program
};

// Makes code current when it is one of LangCodes(), otherwise "en".
void SetLang(std::string_view code);

// The current language code: the window's, and the one a run starts in; one
// atomic value, safe from any thread. Nothing in the engine reads it but the
// start of a run.
const std::string& CurrentLang();

// The language detected from the environment at start-up.
const std::string& DefaultLang();

}  // namespace diag
