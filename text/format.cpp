// The printf-style formatter. Widths count characters, numbers are formatted
// without the C locale machinery (a point in every language), and a bad verb
// or argument is written into the output as %!verb(value) instead of failing,
// so a mistake shows where it is. Only the forms the program's texts use are
// implemented; any other verb is a bad verb. The table checks find a text
// with an unknown verb, or a translation whose verbs differ from the English
// text's, before it is shown.
#include "text/format.h"

#include <array>
#include <charconv>
#include <cmath>

#include "text/utf8.h"

namespace diag {
namespace {

constexpr int kMaxNumber = 1000000;  // widths and precisions beyond this are malformed

bool validRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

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
  static constexpr Range kNotPrint[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0x323B0, 0xE00FF}, {0xE01F0, 0x10FFFF},
  };
  if ((r & 0xFFFE) == 0xFFFE) return false;  // U+xFFFE and U+xFFFF of every plane
  for (const Range& range : kNotPrint) {
    if (r < range.lo) return true;
    if (r <= range.hi) return false;
  }
  return true;
}

void appendHex(std::string& out, uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

// One character inside a quoted literal, escaped where it is not printable.
void appendEscapedRune(std::string& out, char32_t r, char quote) {
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (isPrint(r)) {
    AppendUtf8(out, r);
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
void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char d = DecodeUtf8(s, i);
    if (!d.valid) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
    } else {
      appendEscapedRune(out, d.rune, '"');
    }
    i += d.size;
  }
  out += '"';
}

void appendQuotedRune(std::string& out, char32_t r) {
  if (!validRune(r)) r = kRuneError;
  out += '\'';
  appendEscapedRune(out, r, '\'');
  out += '\'';
}

// The shortest decimal digits that read back to the same double, with the
// position of the decimal point (value = 0.DIGITS x 10^point).
struct ShortestDigits {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros; "0" for zero
  int point = 0;
};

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
    if (!es.empty() && es[0] == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
  }
  for (char c : mant)
    if (c != '.') d.digits += c;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.point = exp + 1;
  if (d.digits == "0") d.point = 1;
  return d;
}

void appendExponent(std::string& out, int exp) {
  out += 'e';
  out += exp < 0 ? '-' : '+';
  const int a = exp < 0 ? -exp : exp;
  if (a < 10) out += '0';
  out += std::to_string(a);
}

// %v of a number: the shortest digits that read back to the same
// value, in exponent form when the decimal exponent is below -4 or at least
// 6 (so 123456 but 1.234567e+06, 0.0001 but 1e-05).
std::string formatShortest(double v) {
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
    appendExponent(out, exp);
    return out;
  }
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

// What one verb asked for: its flags, width and precision.
struct Directive {
  bool minus = false, zero = false;
  bool widPresent = false, precPresent = false;
  int wid = 0, prec = 0;
};

class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}

  void run(std::string_view format, const std::vector<FmtArg>& args);

 private:
  std::string& out_;
  Directive f_;

  // --- padding -------------------------------------------------------------
  void writePadding(long n, bool zeros) {
    if (n > 0) out_.append(static_cast<std::size_t>(n), zeros ? '0' : ' ');
  }
  void pad(std::string_view s, bool zeros) {
    const long width = f_.widPresent ? f_.wid - static_cast<long>(CountUtf8(s)) : 0;
    if (f_.minus) {
      out_ += s;
      writePadding(width, false);
    } else {
      writePadding(width, zeros);
      out_ += s;
    }
  }
  void pad(std::string_view s) { pad(s, f_.zero); }
  // Zeros go between the sign and the digits: %04d of -7 is -007.
  void padNumber(std::string_view num) {
    if (f_.zero && !num.empty() && num[0] == '-') {
      out_ += '-';
      --f_.wid;
      pad(num.substr(1));
      ++f_.wid;
      return;
    }
    pad(num);
  }

  // --- values ----------------------------------------------------------------
  // A value the verb does not apply to, shown in its %v form.
  template <class PrintV>
  void badVerb(char32_t verb, PrintV printValueV) {
    out_ += "%!";
    AppendUtf8(out_, verb);
    out_ += '(';
    printValueV();
    out_ += ')';
  }

  // A precision cuts a text to that many characters, as a %.1f that meets a
  // text by mistake shows.
  std::string_view truncate(std::string_view s) const {
    if (!f_.precPresent) return s;
    std::size_t i = 0;
    for (int n = 0; i < s.size() && n < f_.prec; ++n) i += DecodeUtf8(s, i).size;
    return s.substr(0, i);
  }

  void printString(const std::string& s, char32_t verb) {
    switch (verb) {
      case 'v':
      case 's': pad(truncate(s)); return;
      case 'q': {
        std::string q;
        appendQuoted(q, truncate(s));
        pad(q);
        return;
      }
      default: badVerb(verb, [&] { printString(s, 'v'); });
    }
  }

  void printInt(int64_t v, char32_t verb) {
    if (verb != 'd' && verb != 'v') {
      badVerb(verb, [&] { printInt(v, 'v'); });
      return;
    }
    std::string num = std::to_string(v);
    if (f_.precPresent) {
      // Only a %.1f meeting an integer by mistake gets here: the precision is
      // a least number of digits, and zero at precision 0 has none.
      const bool negative = v < 0;
      if (negative) num.erase(0, 1);
      if (v == 0 && f_.prec == 0) num.clear();
      if (static_cast<long>(num.size()) < f_.prec) num.insert(0, static_cast<std::size_t>(f_.prec) - num.size(), '0');
      if (negative) num.insert(0, 1, '-');
      pad(num, false);
      return;
    }
    padNumber(num);
  }

  void printRune(char32_t r, char32_t verb) {
    if (verb == 'q') {
      std::string q;
      appendQuotedRune(q, r);
      pad(q);
      return;
    }
    printInt(static_cast<int32_t>(r), verb);
  }

  void printFloat(double v, char32_t verb) {
    if (verb != 'f' && verb != 'v') {
      badVerb(verb, [&] { printFloat(v, 'v'); });
      return;
    }
    if (std::isnan(v)) {
      pad("NaN", false);
      return;
    }
    if (std::isinf(v)) {
      pad(v > 0 ? "+Inf" : "-Inf", false);
      return;
    }
    if (verb == 'v') {
      padNumber(formatShortest(v));
      return;
    }
    const int prec = f_.precPresent ? f_.prec : 6;
    // Room for every integer digit of the largest double and the decimals.
    std::string num(static_cast<std::size_t>(prec) + 400, '\0');
    const auto res = std::to_chars(num.data(), num.data() + num.size(), v, std::chars_format::fixed, prec);
    num.resize(static_cast<std::size_t>(res.ptr - num.data()));
    padNumber(num);
  }

  void printBool(bool b, char32_t verb) {
    if (verb == 'v') {
      pad(b ? "true" : "false");
      return;
    }
    badVerb(verb, [&] { printBool(b, 'v'); });
  }

  // A list is printed element by element; the width applies to each.
  void printIntList(const std::vector<int64_t>& v, char32_t verb) {
    out_ += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out_ += ' ';
      printInt(v[i], verb);
    }
    out_ += ']';
  }

  void printStringList(const std::vector<std::string>& v, char32_t verb) {
    out_ += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out_ += ' ';
      printString(v[i], verb);
    }
    out_ += ']';
  }

  void printSize(const Size& s, char32_t verb) {
    const std::string text = "(" + std::to_string(s.W) + "," + std::to_string(s.H) + ")";
    if (verb == 'v' || verb == 's') {
      pad(text);
      return;
    }
    badVerb(verb, [&] { pad(text); });
  }

  void printArg(const FmtArg& a, char32_t verb) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            printString(v, verb);
          } else if constexpr (std::is_same_v<V, int64_t>) {
            printInt(v, verb);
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
            printRune(v.c, verb);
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

  // Digits at s[i..); a number that grows absurdly large is malformed and
  // consumes the rest of the text, so no huge padding is ever attempted.
  static Num parseNum(std::string_view s, std::size_t i) {
    Num n;
    for (n.next = i; n.next < s.size() && s[n.next] >= '0' && s[n.next] <= '9'; ++n.next) {
      if (n.value > kMaxNumber) return Num{0, false, s.size()};
      n.value = n.value * 10 + (s[n.next] - '0');
      n.present = true;
    }
    return n;
  }
};

void Printer::run(std::string_view format, const std::vector<FmtArg>& args) {
  const std::size_t end = format.size();
  std::size_t argNum = 0;
  for (std::size_t i = 0; i < end;) {
    const std::size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) out_.append(format.substr(lasti, i - lasti));
    if (i >= end) break;
    ++i;  // the '%'

    f_ = Directive{};
    for (; i < end; ++i) {
      if (format[i] == '0') {
        f_.zero = !f_.minus;  // zeros only ever pad on the left
      } else if (format[i] == '-') {
        f_.minus = true;
        f_.zero = false;
      } else {
        break;
      }
    }

    Num n = parseNum(format, i);
    f_.wid = n.value;
    f_.widPresent = n.present;
    i = n.next;

    if (i + 1 < end && format[i] == '.') {
      n = parseNum(format, i + 1);
      f_.prec = n.value;
      f_.precPresent = true;  // "%.f" means precision 0
      i = n.next;
    }

    if (i >= end) {
      out_ += "%!(NOVERB)";
      break;
    }

    const Utf8Char verb = DecodeUtf8(format, i);
    i += verb.size;

    if (verb.rune == '%') {
      out_ += '%';  // takes no argument and ignores width and precision
    } else if (argNum >= args.size()) {
      out_ += "%!";
      AppendUtf8(out_, verb.rune);
      out_ += "(MISSING)";
    } else {
      printArg(args[argNum++], verb.rune);
    }
  }

  // Arguments left over are shown.
  if (argNum < args.size()) {
    f_ = Directive{};
    out_ += "%!(EXTRA ";
    for (std::size_t k = argNum; k < args.size(); ++k) {
      if (k > argNum) out_ += ", ";
      printArg(args[k], 'v');
    }
    out_ += ')';
  }
}

}  // namespace

std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  Printer(out).run(format, args);
  return out;
}

}  // namespace diag
