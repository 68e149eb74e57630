// Language detection from the locale environment variables.
#pragma once

#include <string>
#include <string_view>

namespace diag {

// LC_ALL, LC_MESSAGES, LANG, LANGUAGE in this order: the first non-empty one
// decides through langFromLocale; "en" when all are unset or empty.
std::string DetectLang();

// "pt..." -> "pt", "es..." -> "es" (case-insensitive), anything else "en".
std::string langFromLocale(std::string_view locale);

}  // namespace diag
