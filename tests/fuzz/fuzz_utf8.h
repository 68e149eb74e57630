// Reference UTF-8 helpers for the fuzz harnesses. Written independently of
// the engine's decoders so a harness checks the engine against a second
// opinion: a character is a valid sequence of 1 to 4 bytes (no overlong
// form, no surrogate, nothing above U+10FFFF); any other byte is one
// character of its own, shown as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzutf8 {

struct Char {
  char32_t cp;      // U+FFFD for an invalid byte
  std::size_t len;  // bytes consumed, 1 for an invalid byte
  bool valid;
};

inline Char next(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b = at(0);
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b < 0x80) return {b, 1, true};
  if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F, min = 0x80;
  else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F, min = 0x800;
  else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07, min = 0x10000;
  else return {0xFFFD, 1, false};
  if (i + len > s.size()) return {0xFFFD, 1, false};
  for (std::size_t k = 1; k < len; ++k) {
    if ((at(k) & 0xC0) != 0x80) return {0xFFFD, 1, false};
    cp = (cp << 6) | (at(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1, false};
  return {cp, len, true};
}

inline std::size_t count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += next(s, i).len) ++n;
  return n;
}

inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text with every invalid byte replaced by U+FFFD.
inline std::string scrub(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const Char c = next(s, i);
    if (c.valid) out.append(s.substr(i, c.len));
    else append(out, 0xFFFD);
    i += c.len;
  }
  return out;
}

// Unicode white space (the property White_Space minus the controls that are
// not blanks): what separates words in a reflowed paragraph.
inline bool isSpace(char32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace fuzzutf8
