// The printf-style formatter. It follows the rules of Go's fmt package, which
// the report texts were written against: widths count characters, numbers are
// formatted without the C locale machinery, and a bad verb or argument is
// written into the output as %!verb(...) instead of failing.
#include "diag/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace diag {
namespace {

// Turns a format text and a list of typed arguments into one string. FormatArgs hands an output
// string to a Printer, whose run copies plain text through and, at a percent sign, reads flags,
// argument index, width and precision into f_ before printArg picks the printer for the argument's
// type. The printers and the padding methods read that same f_, so a method that changes a flag
// for its own use has to put it back. The free functions underneath decode and encode UTF-8, quote
// text and find the digits of a double, and keep no state.
constexpr char32_t kRuneError = 0xFFFD;
constexpr char32_t kMaxRune = 0x10FFFF;
constexpr int kMaxNumber = 1000000;  // widths and precisions beyond this are malformed

// Decodes one character at s[i]. An invalid or truncated sequence yields
// U+FFFD with a size of 1, so every byte is consumed exactly once.
struct Decoded {
  char32_t r;
  // Size tells a bad byte from a real U+FFFD: the bad byte gives kRuneError with size 1, while the
  // character properly written in the text takes 3 bytes. appendQuoted and canBackquote depend on
  // this difference.
  std::size_t size;
};

// The caller must pass i below s.size(), because the first byte is read unchecked. The later bytes
// go through cont, which returns -1 both past the end and for a byte that is not a continuation.
Decoded decodeRune(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  // C0 and C1 are left out because they could only start overlong forms of ASCII; they fall
  // through to the error at the end, as stray continuation bytes do.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    const int c1 = cont(1);
    if (c1 < 0) return {kRuneError, 1};
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | c1), 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const int c1 = cont(1);
    if (c1 < 0) return {kRuneError, 1};
    // After E0 a second byte below A0 would encode a value under U+0800, which fits in two bytes.
    // cont has already stripped the top bits, so A0 appears here as 0x20.
    if (b0 == 0xE0 && c1 < 0x20) return {kRuneError, 1};   // overlong
    if (b0 == 0xED && c1 >= 0x20) return {kRuneError, 1};  // surrogate
    const int c2 = cont(2);
    if (c2 < 0) return {kRuneError, 1};
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2), 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const int c1 = cont(1);
    if (c1 < 0) return {kRuneError, 1};
    if (b0 == 0xF0 && c1 < 0x10) return {kRuneError, 1};   // overlong
    if (b0 == 0xF4 && c1 >= 0x10) return {kRuneError, 1};  // beyond U+10FFFF
    const int c2 = cont(2);
    if (c2 < 0) return {kRuneError, 1};
    const int c3 = cont(3);
    if (c3 < 0) return {kRuneError, 1};
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3), 4};
  }
  return {kRuneError, 1};
}

bool validRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

// Writes one character as UTF-8 and replaces an invalid one by U+FFFD, so the output never gains a
// malformed sequence from here. U+20AC takes the three-byte branch: 2 gives E2, the middle six
// bits give 82 and the last six give AC.
void appendRune(std::string& out, char32_t r) {
  if (!validRune(r)) r = kRuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

// Characters, not bytes: each invalid byte counts as one character.
std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).size) ++n;
  return n;
}

// Whether a character is shown as is inside a quoted literal: letters, marks,
// numbers, punctuation, symbols and the ASCII space. Controls, other spaces,
// separators, format characters, surrogates, private-use characters,
// non-characters and the unassigned planes are escaped.
bool isPrint(char32_t r) {
  if (r < 0x20) return false;
  if (r < 0x7F) return true;
  if (r <= 0x9F) return false;
  struct Range {
    char32_t lo, hi;
  };
  // The ranges must stay in ascending order without overlap, since the loop below stops at the
  // first range that starts above r.
  static constexpr Range kNotPrint[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0x323B0, 0xE00FF}, {0xE01F0, 0x10FFFF},
  };
  // The mask drops the lowest bit and the plane bits, so a single comparison covers both code
  // points in each plane.
  if ((r & 0xFFFE) == 0xFFFE) return false;  // U+xFFFE and U+xFFFF of every plane
  for (const Range& range : kNotPrint) {
    // Being below this range, and above the ones before it, puts r in a gap: U+0100 passes the
    // first two ranges and is accepted on reaching 0x0600.
    if (r < range.lo) return true;
    if (r <= range.hi) return false;
  }
  return true;
}

// The letter at index 16 is no digit but the prefix letter, so that digits[16] gives x or X in the
// same case as the digits.
constexpr char kLowerHex[] = "0123456789abcdefx";
constexpr char kUpperHex[] = "0123456789ABCDEFX";

// Writes exactly the given number of digits, highest first, with leading zeros: 0x85 in 4 digits
// gives 0085. Higher bits that do not fit are dropped, so callers choose a count wide enough for
// the value.
void appendHex(std::string& out, uint32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kLowerHex[(v >> shift) & 0xF];
}

// One character inside a quoted literal, escaped where it is not printable.
void appendEscapedRune(std::string& out, char32_t r, char quote, bool asciiOnly) {
  // Tested before printability, because the quote and the backslash are both printable and would
  // otherwise go out bare and end or corrupt the literal. Only the active quote is escaped, so a
  // double quote stays bare inside a single-quoted character.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (asciiOnly ? (r < 0x80 && isPrint(r)) : isPrint(r)) {
    appendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  // The short form covers ASCII controls only. A control such as U+0085 takes the four-digit form,
  // since in a quoted text the two-digit form stands for a raw byte.
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    appendHex(out, r, 2);
  } else {
    if (!validRune(r)) r = kRuneError;
    if (r < 0x10000) {
      out += "\\u";
      appendHex(out, r, 4);
    } else {
      out += "\\U";
      appendHex(out, r, 8);
    }
  }
}

// A text as a double-quoted literal; each byte of an invalid sequence as \xNN.
void appendQuoted(std::string& out, std::string_view s, bool asciiOnly) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeRune(s, i);
    if (d.size == 1 && d.r == kRuneError) {
      out += "\\x";
      // The byte is taken from the input because the decoded character has already lost it: a lone
      // FF is shown as ff rather than as U+FFFD.
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
    } else {
      appendEscapedRune(out, d.r, '"', asciiOnly);
    }
    i += d.size;
  }
  out += '"';
}

void appendQuotedRune(std::string& out, char32_t r, bool asciiOnly) {
  if (!validRune(r)) r = kRuneError;
  out += '\'';
  appendEscapedRune(out, r, '\'', asciiOnly);
  out += '\'';
}

// Whether a text can stand between backquotes unchanged.
bool canBackquote(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeRune(s, i);
    if (d.size == 1 && d.r == kRuneError) return false;
    if (d.r == '`' || d.r == 0xFEFF) return false;
    // Nothing can be escaped between backquotes, so a line break also forces the double-quoted
    // form; the tab is the one control allowed.
    if ((d.r < ' ' && d.r != '\t') || d.r == 0x7F) return false;
    i += d.size;
  }
  return true;
}

// The shortest decimal digits that read back to the same double, with the
// position of the decimal point (value = 0.DIGITS x 10^point).
struct ShortestDigits {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros; "0" for zero
  int point = 0;
};

// Expects a finite value, which fmtFloat ensures by handling NaN and infinities first. Without a
// precision, to_chars gives the shortest text that reads back to the same double, which fits
// easily in 64 characters.
ShortestDigits shortestDigits(double v) {
  ShortestDigits d;
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
  std::string_view s(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  if (!s.empty() && s[0] == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  const std::size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  int exp = 0;
  if (e != std::string_view::npos) {
    std::string_view es = s.substr(e + 1);
    // from_chars accepts a minus sign but not a plus sign, so the plus has to go or the exponent
    // would stay 0.
    if (!es.empty() && es[0] == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
  }
  for (char c : mant)
    if (c != '.') d.digits += c;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // Scientific form has one digit before the point, so the point moves one place when all digits
  // count as a fraction: 12.5 is 1.25e+01, giving digits 125 and point 2.
  d.point = exp + 1;
  if (d.digits == "0") d.point = 1;
  return d;
}

// Writes the sign always and at least two digits: 6 gives e+06, -12 gives e-12 and 300 gives
// e+300.
void appendExponent(std::string& out, int exp, char e) {
  out += e;
  out += exp < 0 ? '-' : '+';
  const int a = exp < 0 ? -exp : exp;
  if (a < 10) out += '0';
  out += std::to_string(a);
}

// Go's %v (and %g without precision) of a float64: the shortest digits that
// read back to the same value, in exponent form when the decimal exponent is
// below -4 or at least 6 (so 123456 but 1.234567e+06, 0.0001 but 1e-05).
std::string formatShortestG(double v, char e) {
  const ShortestDigits d = shortestDigits(v);
  std::string out;
  if (d.negative) out += '-';
  const int exp = d.point - 1;
  if (exp < -4 || exp >= 6) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += '.';
      out.append(d.digits, 1);
    }
    appendExponent(out, exp, e);
    return out;
  }
  // Three layouts follow from where the point falls. 0.05 has digits 5 and point -1, so one zero
  // follows "0."; 100 has digits 1 and point 3, so two zeros are appended; 12.5 has the point
  // inside its digits and is split after 12.
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  } else if (static_cast<std::size_t>(d.point) >= d.digits.size()) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.point) - d.digits.size(), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.point));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.point));
  }
  return out;
}

struct Flags {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  // For the v verb run moves plus and sharp into these two, so that only code that knows the v
  // forms reacts to them.
  bool plusV = false, sharpV = false;
  bool widPresent = false, precPresent = false;
  int wid = 0, prec = 0;
};

// Formats one text into a string it only refers to, so that string must outlive the printer. f_
// describes the directive being printed and is reset for the next one, while reordered_ gathers
// over the whole format.
class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}

  void run(std::string_view format, const std::vector<FmtArg>& args);

 private:
  std::string& out_;
  Flags f_;
  // Set as soon as an index bracket is met and kept until the run ends; it then suppresses the
  // report on leftover arguments.
  bool reordered_ = false;
  // Set back to true at the start of each directive. A faulty index clears it, and run reports
  // that only once the verb is known, so the verb can appear in the message.
  bool goodArgNum_ = true;

  // --- padding -------------------------------------------------------------
  void writePadding(long n) {
    if (n <= 0) return;
    out_.append(static_cast<std::size_t>(n), f_.zero && !f_.minus ? '0' : ' ');
  }
  void pad(std::string_view s) {
    if (!f_.widPresent || f_.wid == 0) {
      out_ += s;
      return;
    }
    // Negative when the text is wider than asked; writePadding then adds nothing, so a width never
    // cuts text off.
    const long width = f_.wid - static_cast<long>(runeCount(s));
    if (!f_.minus) {
      writePadding(width);
      out_ += s;
    } else {
      out_ += s;
      writePadding(width);
    }
  }
  // A pad that never fills with zeros (numbers that place their zeros themselves).
  void padSpaces(std::string_view s) {
    const bool zero = f_.zero;
    f_.zero = false;
    pad(s);
    // The flag is restored because the same f_ formats the following elements of a list or size.
    f_.zero = zero;
  }

  // Cuts to the precision counted in characters, so a multi-byte character is never split. The
  // result is a view into s and lives no longer than the text behind it.
  std::string_view truncate(std::string_view s) const {
    if (!f_.precPresent) return s;
    std::size_t i = 0;
    for (int n = 0; i < s.size() && n < f_.prec; ++n) i += decodeRune(s, i).size;
    return s.substr(0, i);
  }

  // --- scalars ---------------------------------------------------------------
  template <class PrintV>
  void badVerb(char32_t verb, std::string_view typeName, PrintV printValueV) {
    // The d verb on the text hi gives %!d(string=hi). Callers print the value again with v, which
    // each scalar printer accepts, so the recursion ends after one step.
    out_ += "%!";
    appendRune(out_, verb);
    out_ += '(';
    out_ += typeName;
    out_ += '=';
    printValueV();
    out_ += ')';
  }

  // The precision cuts the raw text before quoting, so quotes and escapes do not count towards it,
  // but they do count towards the width. A text that cannot be backquoted falls back to double
  // quotes even with the sharp flag.
  void fmtQ(std::string_view s) {
    s = truncate(s);
    if (f_.sharp && canBackquote(s)) {
      std::string q = "`";
      q += s;
      q += '`';
      pad(q);
      return;
    }
    std::string q;
    appendQuoted(q, s, f_.plus);
    pad(q);
  }

  void fmtSx(std::string_view s, const char* digits) {
    long length = static_cast<long>(s.size());
    // Here the precision counts input bytes, not characters or hex digits: a precision of 1 on hi
    // gives 68.
    if (f_.precPresent && f_.prec < length) length = f_.prec;
    long width = 2 * length;
    if (width > 0) {
      if (f_.space) {
        // With both flags each byte carries its own 0x, four characters in all, plus a space
        // between bytes. Two bytes make 2 * 2 * 2 + 1 = 9, as in "0x68 0x69".
        if (f_.sharp) width *= 2;
        width += length - 1;
      } else if (f_.sharp) {
        width += 2;
      }
    } else {
      // An empty text gets no 0x prefix even with the sharp flag, only its padding.
      if (f_.widPresent) writePadding(f_.wid);
      return;
    }
    if (f_.widPresent && f_.wid > width && !f_.minus) writePadding(f_.wid - width);
    if (f_.sharp) {
      out_ += '0';
      out_ += digits[16];
    }
    for (long i = 0; i < length; ++i) {
      if (f_.space && i > 0) {
        out_ += ' ';
        if (f_.sharp) {
          out_ += '0';
          out_ += digits[16];
        }
      }
      const auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
      out_ += digits[c >> 4];
      out_ += digits[c & 0xF];
    }
    if (f_.widPresent && f_.wid > width && f_.minus) writePadding(f_.wid - width);
  }

  void printString(const std::string& s, char32_t verb) {
    switch (verb) {
      case 'v':
        if (f_.sharpV) {
          fmtQ(s);
        } else {
          pad(truncate(s));
        }
        return;
      case 's': pad(truncate(s)); return;
      case 'q': fmtQ(s); return;
      case 'x': fmtSx(s, kLowerHex); return;
      case 'X': fmtSx(s, kUpperHex); return;
      default: badVerb(verb, "string", [&] { printString(s, 'v'); });
    }
  }

  void printBool(bool b, char32_t verb) {
    if (verb == 't' || verb == 'v') {
      pad(b ? "true" : "false");
      return;
    }
    badVerb(verb, "bool", [&] { printBool(b, 'v'); });
  }

  void fmtInteger(uint64_t u, int base, bool isSigned, char32_t verb, const char* digits) {
    const bool negative = isSigned && static_cast<int64_t>(u) < 0;
    // Negating the unsigned copy also works for the smallest int64_t, whose magnitude does not fit
    // the signed type.
    if (negative) u = 0 - u;
    long prec = 0;
    if (f_.precPresent) {
      prec = f_.prec;
      // Zero with an explicit precision of 0 prints no digit at all. The width is still filled,
      // with spaces, hence the cleared zero flag.
      if (prec == 0 && u == 0) {
        const bool zero = f_.zero;
        f_.zero = false;
        writePadding(f_.wid);
        f_.zero = zero;
        return;
      }
    } else if (f_.zero && !f_.minus && f_.widPresent) {
      // Zero padding becomes a minimum digit count, so that the zeros land after the sign. For -42
      // with %05d the count is 5 less one for the sign, giving 0042 and then -0042. An explicit
      // precision takes precedence and leaves the rest of the width to spaces.
      prec = f_.wid;
      if (negative || f_.plus || f_.space) --prec;
    }
    // The number is built back to front, lowest digit first, so prefixes are appended reversed
    // too: "b0" reads 0b after the final turn. Digits, zeros, prefix and sign must be added in
    // this order.
    std::string body;
    do {
      body += digits[u % static_cast<unsigned>(base)];
      u /= static_cast<unsigned>(base);
    } while (u != 0);
    while (static_cast<long>(body.size()) < prec) body += '0';
    if (f_.sharp) {
      if (base == 2) {
        body += "b0";
      } else if (base == 8) {
        // The back of the reversed text is its leading digit, so a number that already starts with
        // 0, through padding or by being zero, gets no second one.
        if (body.back() != '0') body += '0';
      } else if (base == 16) {
        body += digits[16];
        body += '0';
      }
    }
    if (verb == 'O') body += "o0";
    if (negative) {
      body += '-';
    } else if (f_.plus) {
      body += '+';
    } else if (f_.space) {
      body += ' ';
    }
    std::string text(body.rbegin(), body.rend());
    padSpaces(text);
  }

  void fmtUnicode(uint64_t u) {
    std::string text = "U+";
    std::string hex;
    uint64_t v = u;
    do {
      hex += kUpperHex[v & 0xF];
      v >>= 4;
    } while (v != 0);
    // A precision can only raise the minimum of four digits: 65 gives U+0041, and with the sharp
    // flag U+0041 'A'.
    const long digits = f_.precPresent && f_.prec > 4 ? f_.prec : 4;
    while (static_cast<long>(hex.size()) < digits) hex += '0';
    text.append(hex.rbegin(), hex.rend());
    if (f_.sharp && u <= kMaxRune && isPrint(static_cast<char32_t>(u))) {
      text += " '";
      appendRune(text, static_cast<char32_t>(u));
      text += '\'';
    }
    padSpaces(text);
  }

  // An integer; `typeName` is what a bad verb reports ("int" or "int32").
  void printInt(int64_t v, char32_t verb, std::string_view typeName) {
    const auto u = static_cast<uint64_t>(v);
    switch (verb) {
      case 'v':
      case 'd': fmtInteger(u, 10, true, verb, kLowerHex); return;
      case 'b': fmtInteger(u, 2, true, verb, kLowerHex); return;
      case 'o':
      case 'O': fmtInteger(u, 8, true, verb, kLowerHex); return;
      case 'x': fmtInteger(u, 16, true, verb, kLowerHex); return;
      case 'X': fmtInteger(u, 16, true, verb, kUpperHex); return;
      case 'c': {
        std::string s;
        // The range is checked on the full 64-bit value before narrowing; otherwise 2^32 + 65
        // would wrap round and print as A.
        appendRune(s, v < 0 || v > static_cast<int64_t>(kMaxRune) ? kRuneError
                                                                  : static_cast<char32_t>(v));
        pad(s);
        return;
      }
      case 'q': {
        std::string s;
        appendQuotedRune(s, v < 0 || v > static_cast<int64_t>(kMaxRune) ? kRuneError
                                                                       : static_cast<char32_t>(v),
                         f_.plus);
        pad(s);
        return;
      }
      case 'U': fmtUnicode(u); return;
      default: badVerb(verb, typeName, [&] { printInt(v, 'v', typeName); });
    }
  }

  // A negative prec asks for the shortest digits and is used only with g and G; a precision in the
  // format overrides it. The text first gets an explicit sign, so the code below can rely on
  // num[0] being the sign and num[1] the first character after it.
  void fmtFloat(double v, char32_t verb, int prec) {
    if (f_.precPresent) prec = f_.prec;
    std::string num;
    if (std::isnan(v)) {
      num = "+NaN";
    } else if (std::isinf(v)) {
      num = v > 0 ? "+Inf" : "-Inf";
    } else {
      // The largest double has 309 digits before the point, so six decimals fit easily; only a
      // large requested precision overflows this buffer.
      std::array<char, 400> buf{};
      char* first = buf.data();
      char* last = buf.data() + buf.size();
      std::to_chars_result res{first, std::errc()};
      switch (verb) {
        case 'f':
        case 'F': res = std::to_chars(first, last, v, std::chars_format::fixed, prec); break;
        case 'e':
        case 'E': res = std::to_chars(first, last, v, std::chars_format::scientific, prec); break;
        case 'g':
        case 'G':
          if (prec < 0) {
            const std::string s = formatShortestG(v, 'e');
            res.ptr = std::copy(s.begin(), s.end(), first);
          } else {
            res = std::to_chars(first, last, v, std::chars_format::general, prec == 0 ? 1 : prec);
          }
          break;
        default: break;
      }
      if (res.ec != std::errc()) {
        // A precision too large for the buffer: build the same text on the heap.
        std::vector<char> big(static_cast<std::size_t>(prec) + 400);
        res = std::to_chars(big.data(), big.data() + big.size(), v,
                            verb == 'e' || verb == 'E'   ? std::chars_format::scientific
                            : verb == 'g' || verb == 'G' ? std::chars_format::general
                                                         : std::chars_format::fixed,
                            prec);
        num.assign(big.data(), res.ec == std::errc() ? res.ptr : big.data());
      } else {
        num.assign(first, res.ptr);
      }
      if (verb == 'E' || verb == 'G') {
        for (char& c : num)
          if (c == 'e') c = 'E';
      }
      // to_chars writes a minus but never a plus, so the plus is added here and removed at the end
      // if nobody asked for a sign.
      if (num.empty() || (num[0] != '-' && num[0] != '+')) num.insert(num.begin(), '+');
    }
    if (f_.space && num[0] == '+' && !f_.plus) num[0] = ' ';
    // Infinities and NaN are padded with spaces even under the zero flag. NaN loses its plus
    // unless a sign was asked for, while +Inf keeps it.
    if (num[1] == 'I' || num[1] == 'N') {
      std::string_view shown = num;
      if (num[1] == 'N' && !f_.space && !f_.plus) shown.remove_prefix(1);
      padSpaces(shown);
      return;
    }
    if (f_.sharp) {
      // %#g keeps trailing zeros and %#e/%#f always show a point.
      const bool hasPoint = num.find('.') != std::string::npos;
      if (!hasPoint) {
        const std::size_t e = num.find_first_of("eE");
        num.insert(e == std::string::npos ? num.size() : e, ".");
      }
    }
    if (f_.plus || num[0] != '+') {
      // The sign goes out ahead of the zeros: -3.5 with %08.2f becomes -, then three zeros, then
      // 3.50, which makes -0003.50.
      if (f_.zero && !f_.minus && f_.widPresent && f_.wid > static_cast<long>(num.size())) {
        out_ += num[0];
        writePadding(f_.wid - static_cast<long>(num.size()));
        out_.append(num, 1);
        return;
      }
      pad(num);
      return;
    }
    pad(std::string_view(num).substr(1));
  }

  // Go's 'b' form of a float: integer mantissa, 'p', binary exponent.
  void fmtFloatBinary(double v) {
    if (!std::isfinite(v)) {
      fmtFloat(v, 'f', 6);
      return;
    }
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool neg = bits >> 63;
    int exp = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
    // An exponent field of 0 marks zero and subnormals, which scale like field 1 but have no
    // implied leading bit; the other finite values get that bit added.
    if (exp == 0) {
      ++exp;
    } else {
      mant |= uint64_t{1} << 52;
    }
    // Takes off the bias and the 52 fraction bits so that the mantissa is a whole number: 1.0
    // prints as 4503599627370496p-52.
    exp += -1023 - 52;
    std::string s = neg ? "-" : (f_.plus ? "+" : "");
    s += std::to_string(mant);
    s += 'p';
    s += exp >= 0 ? '+' : '-';
    s += std::to_string(exp >= 0 ? exp : -exp);
    pad(s);
  }

  void printFloat(double v, char32_t verb) {
    switch (verb) {
      case 'v': fmtFloat(v, 'g', -1); return;
      case 'g':
      case 'G': fmtFloat(v, verb, -1); return;
      case 'f':
      case 'F':
      case 'e':
      case 'E': fmtFloat(v, verb, 6); return;
      case 'b': fmtFloatBinary(v); return;
      default: badVerb(verb, "float64", [&] { printFloat(v, 'v'); });
    }
  }

  // --- compound values ----------------------------------------------------
  void printIntList(const std::vector<int64_t>& v, char32_t verb) {
    if (f_.sharpV) {
      out_ += "[]int{";
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out_ += ", ";
        out_ += std::to_string(v[i]);
      }
      out_ += '}';
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out_ += ' ';
      // Width and flags apply to each element, not to the list: 1 and 2 with %3d give [  1   2].
      printInt(v[i], verb, "int");
    }
    out_ += ']';
  }

  void printStringList(const std::vector<std::string>& v, char32_t verb) {
    if (f_.sharpV) {
      out_ += "[]string{";
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out_ += ", ";
        appendQuoted(out_, v[i], false);
      }
      out_ += '}';
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out_ += ' ';
      printString(v[i], verb);
    }
    out_ += ']';
  }

  // A size describes itself as (W,H) for the text verbs, and otherwise
  // prints as a record of two integers.
  void printSize(const Size& s, char32_t verb) {
    if (f_.sharpV) {
      out_ += "diag.Size{W:" + std::to_string(s.W) + ", H:" + std::to_string(s.H) + "}";
      return;
    }
    // Formatted as one string, so the width covers the whole: a size of 3 by 4 with %8s gives
    // three spaces and (3,4). A verb such as d goes on to the braces below and applies to each
    // number, as in {3 4}.
    if (verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X') {
      printString("(" + std::to_string(s.W) + "," + std::to_string(s.H) + ")", verb);
      return;
    }
    out_ += '{';
    if (f_.plusV) out_ += "W:";
    printInt(s.W, verb, "int");
    out_ += ' ';
    if (f_.plusV) out_ += "H:";
    printInt(s.H, verb, "int");
    out_ += '}';
  }

  // The cases follow the order of the alternatives in FmtArg, so reordering or adding one there
  // means changing this switch along with the visitor in printArg.
  static std::string_view typeName(const FmtArg& a) {
    switch (a.index()) {
      case 0: return "string";
      case 1: return "int";
      case 2: return "float64";
      case 3: return "bool";
      case 4: return "[]int";
      case 5: return "[]string";
      case 6: return "diag.Size";
      default: return "int32";
    }
  }

  void printArg(const FmtArg& a, char32_t verb) {
    if (verb == 'T') {
      pad(truncate(typeName(a)));
      return;
    }
    // No argument type is a pointer, so p is a bad verb for all of them, lists and sizes included,
    // and is caught before any of them could apply it per element.
    if (verb == 'p') {
      badVerb(verb, typeName(a), [&] { printArg(a, 'v'); });
      return;
    }
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            printString(v, verb);
          } else if constexpr (std::is_same_v<V, int64_t>) {
            printInt(v, verb, "int");
          } else if constexpr (std::is_same_v<V, double>) {
            printFloat(v, verb);
          } else if constexpr (std::is_same_v<V, bool>) {
            printBool(v, verb);
          } else if constexpr (std::is_same_v<V, std::vector<int64_t>>) {
            printIntList(v, verb);
          } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
            printStringList(v, verb);
          } else if constexpr (std::is_same_v<V, Size>) {
            printSize(v, verb);
          } else {
            // The one alternative left holds a character in c and prints as a number unless the
            // verb asks otherwise: with c equal to 65, v gives 65 and c gives A.
            printInt(static_cast<int64_t>(static_cast<int32_t>(v.c)), verb, "int32");
          }
        },
        a);
  }

  // --- the format text ----------------------------------------------------
  struct Num {
    int value = 0;
    bool present = false;
    std::size_t next = 0;
  };

  // Digits at s[i..end); a number that grows absurdly large is malformed and
  // consumes the rest of the text, so no huge padding is ever attempted.
  static Num parseNum(std::string_view s, std::size_t i, std::size_t end) {
    Num n;
    n.next = i;
    if (i >= end) {
      n.next = end;
      return n;
    }
    for (; n.next < end && s[n.next] >= '0' && s[n.next] <= '9'; ++n.next) {
      // Tested before another digit is added, so the value can reach 10000009 at most and never
      // overflows an int. The returned position is the end, which in run leads to the NOVERB
      // message.
      if (n.value > kMaxNumber) return Num{0, false, end};
      n.value = n.value * 10 + (s[n.next] - '0');
      n.present = true;
    }
    return n;
  }

  struct Index {
    std::size_t argNum;
    std::size_t next;
    // Says that a bracketed number was read, not that it was usable: an index out of range still
    // returns true here and clears goodArgNum_ instead.
    bool found;
  };

  // An explicit argument index such as [2] (one-based) at format[i].
  Index argNumber(std::size_t argNum, std::string_view format, std::size_t i, std::size_t numArgs) {
    if (i >= format.size() || format[i] != '[') return {argNum, i, false};
    reordered_ = true;
    std::string_view rest = format.substr(i);
    if (rest.size() < 3) {
      goodArgNum_ = false;
      return {argNum, i + 1, false};
    }
    for (std::size_t k = 1; k < rest.size(); ++k) {
      if (rest[k] == ']') {
        const Num n = parseNum(rest, 1, k);
        if (!n.present || n.next != k) {
          goodArgNum_ = false;
          return {argNum, i + k + 1, false};
        }
        // Indexes count from one, so [2] selects args[1]. With two arguments [5] becomes 4, fails
        // the range test and ends as BADINDEX, leaving argNum where it was.
        const long index = n.value - 1L;
        if (index >= 0 && static_cast<std::size_t>(index) < numArgs)
          return {static_cast<std::size_t>(index), i + k + 1, true};
        goodArgNum_ = false;
        return {argNum, i + k + 1, true};
      }
    }
    // Without a closing bracket only the opening one is skipped, and the scan goes on with the
    // character after it.
    goodArgNum_ = false;
    return {argNum, i + 1, false};
  }

  // A width or precision taken from an integer argument (the * form).
  static bool intFromArg(const std::vector<FmtArg>& args, std::size_t& argNum, int& out) {
    if (argNum >= args.size()) return false;
    // The argument counts as used even when it is no integer or is out of range, so the verb that
    // follows takes the next one.
    const FmtArg& a = args[argNum++];
    if (const auto* i = std::get_if<int64_t>(&a)) {
      if (*i > kMaxNumber || *i < -kMaxNumber) {
        out = 0;
        return false;
      }
      out = static_cast<int>(*i);
      return true;
    }
    out = 0;
    return false;
  }
};

void Printer::run(std::string_view format, const std::vector<FmtArg>& args) {
  const std::size_t end = format.size();
  std::size_t argNum = 0;
  bool afterIndex = false;
  reordered_ = false;
  for (std::size_t i = 0; i < end;) {
    // Looking for the percent sign byte by byte is sound in UTF-8, where an ASCII byte never
    // occurs inside a longer character.
    goodArgNum_ = true;
    const std::size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) out_.append(format.substr(lasti, i - lasti));
    if (i >= end) break;
    ++i;  // the '%'

    f_ = Flags{};
    for (; i < end; ++i) {
      const char c = format[i];
      if (c == '#') {
        f_.sharp = true;
      } else if (c == '0') {
        f_.zero = !f_.minus;  // zeros only ever pad on the left
      } else if (c == '+') {
        f_.plus = true;
      } else if (c == '-') {
        f_.minus = true;
        f_.zero = false;
      } else if (c == ' ') {
        f_.space = true;
      } else {
        break;
      }
    }

    // An index may stand before a star width, before a star precision and before the verb. In
    // %[2]*[1]d this call selects the second argument for the width, and the call just ahead of
    // the verb then selects the first as the value.
    Index idx = argNumber(argNum, format, i, args.size());
    argNum = idx.argNum;
    i = idx.next;
    afterIndex = idx.found;

    if (i < end && format[i] == '*') {
      ++i;
      f_.widPresent = intFromArg(args, argNum, f_.wid);
      if (!f_.widPresent) out_ += "%!(BADWIDTH)";
      // A negative width from an argument means left alignment by its absolute value, so zero
      // padding is switched off as with the minus flag.
      if (f_.wid < 0) {
        f_.wid = -f_.wid;
        f_.minus = true;
        f_.zero = false;
      }
      afterIndex = false;
    } else {
      const Num n = parseNum(format, i, end);
      f_.wid = n.value;
      f_.widPresent = n.present;
      i = n.next;
      if (afterIndex && f_.widPresent) goodArgNum_ = false;  // "%[3]2d"
    }

    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (afterIndex) goodArgNum_ = false;  // "%[3].2d"
      idx = argNumber(argNum, format, i, args.size());
      argNum = idx.argNum;
      i = idx.next;
      afterIndex = idx.found;
      if (i < end && format[i] == '*') {
        ++i;
        f_.precPresent = intFromArg(args, argNum, f_.prec);
        // Unlike a width, a negative precision has no meaning: it is dropped and reported, and the
        // value is still printed without it.
        if (f_.prec < 0) {
          f_.prec = 0;
          f_.precPresent = false;
        }
        if (!f_.precPresent) out_ += "%!(BADPREC)";
        afterIndex = false;
      } else {
        const Num n = parseNum(format, i, end);
        f_.prec = n.value;
        f_.precPresent = true;  // "%.f" means precision 0
        i = n.next;
      }
    }

    if (!afterIndex) {
      idx = argNumber(argNum, format, i, args.size());
      argNum = idx.argNum;
      i = idx.next;
      afterIndex = idx.found;
    }

    if (i >= end) {
      out_ += "%!(NOVERB)";
      break;
    }

    const Decoded verb = decodeRune(format, i);
    i += verb.size;

    if (verb.r == '%') {
      out_ += '%';  // takes no argument and ignores width and precision
    } else if (!goodArgNum_) {
      out_ += "%!";
      appendRune(out_, verb.r);
      out_ += "(BADINDEX)";
    } else if (argNum >= args.size()) {
      out_ += "%!";
      appendRune(out_, verb.r);
      out_ += "(MISSING)";
    } else {
      // Moving the flags keeps the ordinary printers from acting on them: %+v of 5 prints 5 rather
      // than +5, and %#v of a text gives double quotes rather than backquotes.
      if (verb.r == 'v') {
        f_.sharpV = f_.sharp;
        f_.sharp = false;
        f_.plusV = f_.plus;
        f_.plus = false;
      }
      printArg(args[argNum], verb.r);
      ++argNum;
    }
  }

  // Arguments left over are shown, unless indexes made their use unordered.
  if (!reordered_ && argNum < args.size()) {
    // Clears the last directive's width and flags so they do not shape this report. Format %d with
    // the arguments 1 and 2 gives 1%!(EXTRA int=2).
    f_ = Flags{};
    out_ += "%!(EXTRA ";
    for (std::size_t k = argNum; k < args.size(); ++k) {
      if (k > argNum) out_ += ", ";
      out_ += typeName(args[k]);
      out_ += '=';
      printArg(args[k], 'v');
    }
    out_ += ')';
  }
}

}  // namespace

std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args) {
  std::string out;
  // Only a guess at the final size to save reallocations; the string grows past it if needed.
  out.reserve(format.size() + 16 * args.size());
  Printer(out).run(format, args);
  return out;
}

}  // namespace diag
