// Fuzzes the JSON string encoder: the output is one well-formed JSON string,
// HTML-safe, that decodes back to the input with invalid bytes as U+FFFD.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_utf8.h"
#include "report/json.h"

namespace {

[[noreturn]] void fail(const char* why, const std::string& encoded) {
  std::fprintf(stderr, "%s: %s\n", why, encoded.c_str());
  std::abort();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A strict decoder for one JSON string literal that must span all of `s`.
std::optional<std::string> decode(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  const std::size_t end = s.size() - 1;
  auto hex4 = [&](std::size_t at, char32_t& v) {
    if (at + 4 > end) return false;
    v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int h = hexValue(s[at + k]);
      if (h < 0) return false;
      v = v * 16 + static_cast<char32_t>(h);
    }
    return true;
  };
  while (i < end) {
    const char c = s[i];
    if (c == '"') return std::nullopt;  // unescaped quote inside
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= end) return std::nullopt;
    const char e = s[i + 1];
    i += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t v = 0;
        if (!hex4(i, v)) return std::nullopt;
        i += 4;
        if (v >= 0xD800 && v <= 0xDBFF) {
          char32_t lo = 0;
          if (i + 1 < end && s[i] == '\\' && s[i + 1] == 'u' && hex4(i + 2, lo) && lo >= 0xDC00 &&
              lo <= 0xDFFF) {
            v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
            i += 6;
          } else {
            return std::nullopt;  // the encoder never writes a lone surrogate
          }
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
          return std::nullopt;
        }
        fuzzutf8::append(out, v);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string encoded = "x";  // appends after what is already there
  diag::appendJSONString(encoded, text);
  if (encoded[0] != 'x') fail("prefix changed", encoded);
  encoded.erase(0, 1);

  const std::optional<std::string> back = decode(encoded);
  if (!back) fail("not a JSON string", encoded);
  if (*back != fuzzutf8::scrub(text)) fail("does not decode to the input", encoded);

  // Valid UTF-8 and safe to embed in HTML or JavaScript.
  if (fuzzutf8::scrub(encoded) != encoded) fail("output is not valid UTF-8", encoded);
  for (std::size_t i = 0; i < encoded.size();) {
    const fuzzutf8::Char c = fuzzutf8::next(encoded, i);
    if (c.cp == '<' || c.cp == '>' || c.cp == '&' || c.cp == 0x2028 || c.cp == 0x2029)
      fail("unescaped HTML-sensitive character", encoded);
    i += c.len;
  }
  return 0;
}
