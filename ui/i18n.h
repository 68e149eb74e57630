// The window's own texts (title, captions, buttons, notes, export messages,
// the paths picture, the lines of a run from the terminal) in "en", "pt"
// and "es", and the lookup Gt, which reads the engine's current language so
// the window and the reports always speak the same one. GtIn names the
// language instead: the picture saved with a report speaks the report's
// language, whatever the window shows.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/format.h"
#include "text/i18n.h"

namespace ui {

// Language code -> key -> text; constant from program start.
const diag::LangTable& uiTexts();

// The key's text in the current language, English where that language has
// none, empty for an unknown key; returned exactly as stored.
std::string Gt(std::string_view key);

// The same text used as a format for the arguments.
std::string Gtf(std::string_view key, const std::vector<diag::FmtArg>& args);

template <class A, class... Rest>
std::string Gt(std::string_view key, A&& first, Rest&&... rest) {
  return Gtf(key, std::vector<diag::FmtArg>{diag::toFmtArg(std::forward<A>(first)),
                                            diag::toFmtArg(std::forward<Rest>(rest))...});
}

// The same lookups in the language `lang` (English where it has no text).
std::string GtIn(std::string_view lang, std::string_view key);
std::string GtfIn(std::string_view lang, std::string_view key, const std::vector<diag::FmtArg>& args);

}  // namespace ui
