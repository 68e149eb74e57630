// The two checks every text table must pass, shared by the engine's
// self-test and the window's: each language has every English key, and every
// text is plain ASCII (the fonts and the customers' terminals show nothing
// else reliably).
#pragma once

#include <string>
#include <vector>

#include "text/text_table.h"

namespace diag {

// Keys of `english` that `table` lacks or leaves empty, sorted.
std::vector<std::string> MissingKeys(const TextTable& english, const TextTable& table);

// One character at or above U+007F in a table, in key order; a malformed
// byte reads as U+FFFD.
struct NonAsciiChar {
  std::string key;
  char32_t rune;
};
std::vector<NonAsciiChar> NonAsciiChars(const TextTable& table);

}  // namespace diag
