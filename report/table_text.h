// Stored texts read back as texts of the program's tables: the key a text was
// made from and the arguments it was formatted with. This is the one place a
// saved text becomes a key again; a read-back report takes its cause codes
// and its retelling in another language from what it gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/i18n.h"

namespace diag {

struct TableText {
  std::string key;              // empty: not a text of the tables
  std::string text;             // as stored; for an argument, as printed
  std::vector<TableText> args;  // one per verb of the key's text, in order

  bool known() const { return !key.empty(); }
};

// `text` read as the text of a key in language `lang`, the keys starting with
// `family` ("err.", "find.", ...) tried first. An argument printed with a
// text verb (%s, %v, %q) is read the same way, so a text that carries another
// ("traceroute indisponivel: tempo esgotado") is read whole; figures are kept
// as printed. A text that no key's text matches comes back without a key.
TableText ReadTableText(std::string_view text, std::string_view lang, std::string_view family);

// The text in language `lang`: the key's text there, with each argument told
// in `lang` when it is a table text and carried as printed when it is not.
// A text without a key, or one whose key's text in `lang` takes other
// arguments, comes back as stored.
std::string TellTableText(const TableText& t, std::string_view lang);

// Reading matches a stored text against a pattern made from each text of
// `tables`. One line per pattern that does not compile ("pt find.ratelim:
// ..."): such a text could never be read back, so the tests hold this empty
// for the program's own tables.
std::vector<std::string> TablePatternProblems(const LangTable& tables);

}  // namespace diag
