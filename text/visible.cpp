// Visible escapes for control characters and malformed bytes.
#include "text/visible.h"

#include "text/utf8.h"

namespace diag {
namespace {

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

bool isBreak(unsigned char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string Visible(std::string_view text, Breaks breaks) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {  // the common case: printable ASCII
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (breaks == Breaks::Kept && isBreak(c)) {
        out += static_cast<char>(c);
      } else {
        appendHex(out, "\\x", c, 2);  // C0 and DEL
      }
      ++i;
      continue;
    }
    const Utf8Char ch = DecodeUtf8(text, i);
    if (!ch.valid) {
      appendHex(out, "\\x", c, 2);
    } else if (ch.rune <= 0x9F) {
      appendHex(out, "\\u", static_cast<unsigned>(ch.rune), 4);  // C1
    } else {
      out.append(text.substr(i, ch.size));
    }
    i += ch.size;
  }
  return out;
}

std::string FirstChars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) i += DecodeUtf8(text, i).size;
  return std::string(text.substr(0, i));
}

}  // namespace diag
