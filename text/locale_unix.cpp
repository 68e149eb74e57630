// Language detection from the locale environment variables.
#include "text/locale_unix.h"

#include <cstdlib>

#include "text/strings.h"

namespace diag {

std::string langFromLocale(std::string_view locale) {
  // Only the first two characters matter: "pt_BR.UTF-8", "PT_br" and a
  // LANGUAGE list such as "pt:en" all name Portuguese.
  const std::string lang = AsciiLower(locale.substr(0, 2));
  if (lang == "pt") return "pt";
  if (lang == "es") return "es";
  return "en";
}

std::string DetectLang() {
  // The first variable with a value decides, even when it maps to English:
  // LC_ALL=C with LANG=pt_BR.UTF-8 means the user asked for the C locale.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return langFromLocale(value);
  }
  return "en";
}

}  // namespace diag
