// UTF-8 decoding and encoding, strict as RFC 3629 has it: no overlong forms,
// no surrogates, nothing beyond U+10FFFF. Every unit that reads characters
// out of text (widths, escapes, file names, cuts) goes through here, so a
// byte that is malformed for one of them is malformed for all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace diag {

inline constexpr char32_t kRuneError = 0xFFFD;  // stands in for a malformed byte
inline constexpr char32_t kMaxRune = 0x10FFFF;

// One character read at s[i]. A byte that starts no valid sequence (a stray
// continuation byte, C0, C1, F5..FF, an overlong form, a surrogate, a value
// beyond U+10FFFF or a truncated sequence) reads as U+FFFD with a size of 1
// and valid false, so every byte is consumed exactly once.
struct Utf8Char {
  char32_t rune;
  std::size_t size;
  bool valid;
};
Utf8Char DecodeUtf8(std::string_view s, std::size_t i);

// Appends r encoded; surrogates and values beyond U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t r);

// Characters, not bytes: each malformed byte counts as one character.
std::size_t CountUtf8(std::string_view s);

// At most `limit` bytes of s, never ending inside a valid character: a cut in
// the middle of one would leave malformed UTF-8 behind. Malformed bytes are
// single characters and are cut where they stand.
std::string CutUtf8(std::string_view s, std::size_t limit);

}  // namespace diag
