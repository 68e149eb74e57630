// The checks every text table must pass, shared by the engine's self-test
// and the window's: each language has every English key, with the same
// format verbs as the English text (a %d where English has %s would print a
// bad-verb marker into a customer's report), no text has a verb the
// formatter does not know, and every text is plain ASCII
// (the fonts and the customers' terminals show nothing else reliably).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text_table.h"

namespace diag {

// Keys of `english` that `table` lacks or leaves empty, sorted.
std::vector<std::string> MissingKeys(const TextTable& english, const TextTable& table);

// Keys whose text in `table` has other format verbs than in `english`: not
// the same directives (flags, width, precision, verb) in the same order.
// "%%" is no verb. Sorted; keys missing from either table are not listed.
std::vector<std::string> MismatchedVerbs(const TextTable& english, const TextTable& table);

// Keys whose text in `table` holds a verb the formatter does not know (a
// letter other than s, d, f, v and q after the %, its flags and width), which
// it would print as a bad-verb marker. Sorted.
std::vector<std::string> UnknownVerbs(const TextTable& table);

// The format directives of a text, in order ("%-24s", "%.1f"), "%%" left out.
std::vector<std::string> FormatVerbs(std::string_view text);

// One character at or above U+007F in a table, in key order; a malformed
// byte reads as U+FFFD.
struct NonAsciiChar {
  std::string key;
  char32_t rune;
};
std::vector<NonAsciiChar> NonAsciiChars(const TextTable& table);

}  // namespace diag
