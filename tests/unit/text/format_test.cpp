// The printf-style formatter: widths in characters, number forms, the %v and
// %q forms, reports of bad verbs and arguments, and independence
// from the process locale.
#include "text/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace {

using diag::FmtArg;
using diag::FormatArgs;
using diag::Rune;
using diag::Size;
using diag::Sprintf;

// One row of a table. The arguments are held as a list so that a row can give too few, too many or
// none, which the bad-argument cases need.
struct Case {
  const char* format;
  std::vector<FmtArg> args;
  std::string want;
};

// Compares the whole output byte for byte. EXPECT_EQ does not stop the loop, so one failing row
// does not hide the rows after it, and the message names the format that failed.
void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(FormatArgs(c.format, c.args), c.want) << "format " << c.format;
}

// Fixes the element type, so even ints({}) is a typed empty list, which prints as [].
std::vector<int64_t> ints(std::initializer_list<int64_t> v) { return v; }
std::vector<std::string> texts(std::initializer_list<std::string> v) { return v; }

// A width is a minimum: "toolong" stays seven characters in %4s. Only a precision shortens a text,
// and it counts characters too, so %.2s keeps two letters of a five-byte word.
TEST(Format, WidthsCountCharactersAndNeverCut) {
  // The closing | makes trailing padding visible. In %04d the sign counts towards the width and
  // comes before the zeros (-7 gives -007), while in %-04d left alignment wins and the padding is
  // spaces.
  expectCases({
      {"%-16s|", {std::string("1.1.1.1")}, "1.1.1.1         |"},
      {"%6s|%8s", {std::string("0.0%"), std::string("12.3ms")}, "  0.0%|  12.3ms"},
      {"%-6s|", {std::string("ma\u00e7\u00e3")}, "ma\u00e7\u00e3  |"},   // 4 characters, 6 bytes
      {"%6s|", {std::string("\u65e5\u672c")}, "    \u65e5\u672c|"},       // 2 characters, 6 bytes
      {"%-3s|", {std::string("\U0001F600")}, "\U0001F600  |"},
      {"%-4s|", {std::string("a\xff")}, "a\xff  |"},                    // a bad byte is one character
      {"%-4s|%4s|", {std::string("toolong"), std::string("toolong")}, "toolong|toolong|"},
      {"%-4d|%4d|%04d|%-04d|", {int64_t{7}, int64_t{-7}, int64_t{-7}, int64_t{7}}, "7   |  -7|-007|7   |"},
      {"%8s|", {std::string("")}, "        |"},
      {"%.2s|%5.1s|", {std::string("\u00e9t\u00e9"), std::string("abc")}, "\u00e9t|    a|"},
  });
}

// INT64_MIN is here because its magnitude does not fit in int64_t, so a formatter that simply
// negates it would overflow.
TEST(Format, Numbers) {
  // Exact ties go to the even digit: 12.25 gives 12.2, and 0.5, 1.5, 2.5 give 0, 2, 2. 12.35 has
  // no exact double and is stored slightly below, hence 12.3. 99.95 carries into a new digit,
  // 100.0. Zero padding goes after the sign, but NaN is padded with spaces.
  expectCases({
      {"%d %d %d", {int64_t{0}, int64_t{-42}, int64_t{INT64_MIN}}, "0 -42 -9223372036854775808"},
      {"%f", {1.0 / 3}, "0.333333"},
      {"%.1f %.1f %.1f %.1f", {12.25, 12.35, 0.05, -0.05}, "12.2 12.3 0.1 -0.1"},  // the binary value decides
      {"%.0f %.0f %.0f", {0.5, 1.5, 2.5}, "0 2 2"},
      {"%.2f %.1f", {1e15, 99.95}, "1000000000000000.00 100.0"},
      {"%6.1f|%-6.1f|%06.1f|%06.1f", {2.5, 2.5, -2.5, 2.5}, "   2.5|2.5   |-002.5|0002.5"},
      {"%.1f%%", {12.5}, "12.5%"},
      {"%f %f %v", {std::numeric_limits<double>::infinity(), std::nan(""),
                    -std::numeric_limits<double>::infinity()},
       "+Inf NaN -Inf"},
      {"%06v|%-6v|%6v", {-1.5, 0.25, std::nan("")}, "-001.5|0.25  |   NaN"},
  });
}

// %v writes the fewest digits that read back as the same double, so 0.1 + 0.2 shows all its digits
// and 25.0 shows none after the point. The rows sit on both sides of the change to exponent form:
// 123456 and 1234567, 0.0001 and 1e-5.
TEST(Format, ValueForms) {
  // A width pads each element of a list, but a Size is padded as one text: (3,4) has five
  // characters and gets five spaces in %-10v. A Rune prints as its code number.
  expectCases({
      {"%v %v %v %v", {61.8, 25.0, 1e21, 1e-5}, "61.8 25 1e+21 1e-05"},
      {"%v %v %v %v", {123456.0, 1234567.0, 0.0001, -0.0}, "123456 1.234567e+06 0.0001 -0"},
      {"%v %v", {0.1 + 0.2, 100.0}, "0.30000000000000004 100"},
      {"%v|%v|%v", {std::string("text"), int64_t{-3}, true}, "text|-3|true"},
      {"%v %v %v", {ints({52, 53}), ints({}), texts({"a", "b c"})}, "[52 53] [] [a b c]"},
      {"%d %q", {ints({1, 2}), texts({"a", "b"})}, "[1 2] [\"a\" \"b\"]"},
      {"%3v", {ints({1, 2})}, "[  1   2]"},  // the width applies to each element
      {"%v %s %-10v|", {Size{900, 680}, Size{1, 2}, Size{3, 4}}, "(900,680) (1,2) (3,4)     |"},
      {"%v %d", {Rune{U'\u00e9'}, Rune{'A'}}, "233 65"},
      {"%v %v", {false, true}, "false true"},
  });
  // These two go through Sprintf instead of a ready argument list, so they also check how an
  // Error, a vector of int and a string literal are turned into arguments.
  EXPECT_EQ(Sprintf("%v", diag::Error("exit status 1")), "exit status 1");
  EXPECT_EQ(Sprintf("%v|%s", std::vector<int>{64, 57}, "x"), "[64 57]|x");
}

// The raw strings hold the backslashes as they must appear in the output. The quotes count towards
// the width: "ab" takes four of the eight columns in %8q.
TEST(Format, QuotedForms) {
  // Control characters with a short escape use it, the others use \x. Characters that cannot be
  // seen, such as U+00A0, are escaped, with eight digits above U+FFFF. Only the enclosing kind of
  // quote is escaped. A surrogate (0xD800) or a value past 0x10FFFF becomes U+FFFD.
  expectCases({
      {"%q", {std::string("plain")}, "\"plain\""},
      {"%q", {std::string("a\"b\\c")}, R"("a\"b\\c")"},
      {"%q", {std::string("\a\b\f\n\r\t\v")}, R"("\a\b\f\n\r\t\v")"},
      {"%q", {std::string("\x01\x1f\x7f")}, R"("\x01\x1f\x7f")"},
      {"%q", {std::string("\xff\xc3(")}, R"("\xff\xc3(")"},  // each invalid byte as \x
      {"%q", {std::string("caf\u00e9 \u65e5 \U0001F600")}, "\"caf\u00e9 \u65e5 \U0001F600\""},
      {"%q", {std::string("\u00a0\u00ad\u2028\ufeff\U000E0001")}, R"("\u00a0\u00ad\u2028\ufeff\U000e0001")"},
      {"%q", {std::string("\xef\xbf\xbd")}, "\"\ufffd\""},  // a real U+FFFD is printable
      {"%8q|%-8q|", {std::string("ab"), std::string("\u00e9")}, "    \"ab\"|\"\u00e9\"     |"},
      {"%q", {std::string("")}, "\"\""},
      {"%q %q %q", {Rune{U'\u00e9'}, Rune{0x7F}, Rune{'\''}}, R"('é' '\x7f' '\'')"},
      {"%q %q %q", {Rune{'"'}, Rune{'\n'}, Rune{0x1F600}}, "'\"' '\\n' '\U0001F600'"},
      {"%q %q %q", {Rune{0xD800}, Rune{0x110000}, Rune{0x2028}}, R"('�' '�' '\u2028')"},
  });
}

TEST(Format, BadVerbsAndArgumentsAreWrittenNotFatal) {
  expectCases({
      {"%d", {std::string("x")}, "%!d(x)"},
      {"%s", {int64_t{5}}, "%!s(5)"},
      {"%s|%d", {2.5, true}, "%!s(2.5)|%!d(true)"},
      {"%f", {int64_t{3}}, "%!f(3)"},
      {"%s", {Rune{U'\u00e9'}}, "%!s(233)"},
      {"%s", {ints({1, 2})}, "[%!s(1) %!s(2)]"},
      {"%z", {std::string("x")}, "%!z(x)"},
      {"%5d", {std::string("x")}, "%!d(    x)"},  // the value keeps the flags
      {"%d %s", {int64_t{1}}, "1 %!s(MISSING)"},
      {"%d", {}, "%!d(MISSING)"},
      {"%d", {int64_t{1}, std::string("x"), 2.5}, "1%!(EXTRA x, 2.5)"},
      {"none", {ints({1})}, "none%!(EXTRA [1])"},
      {"50%", {}, "50%!(NOVERB)"},
      {"%-", {}, "%!(NOVERB)"},
      {"%.", {}, "%!.(MISSING)"},
      {"%5%|%%", {}, "%|%"},
      // A %.1f meeting a text or an integer shows the precision.
      {"%.2f|%.1f|%.0f", {int64_t{3}, std::string("abc"), int64_t{0}}, "%!f(03)|%!f(a)|%!f()"},
      {"%d|%q", {Size{3, 4}, int64_t{65}}, "%!d((3,4))|%!q(65)"},
      // Forms the texts do not use are bad verbs, not silently something else.
      {"%x|%e|%T|%+d", {std::string("x"), 1.5, int64_t{1}, int64_t{2}}, "%!x(x)|%!e(1.5)|%!T(1)|%!+(2)d"},
      {"%[1]d|%*d", {int64_t{1}, int64_t{2}}, "%![(1)1]d|%!*(2)d"},
      {"%99999999d", {int64_t{1}}, "%!(NOVERB)%!(EXTRA 1)"},  // no gigabyte of padding
      {"%\xff", {int64_t{1}}, "%!\ufffd(1)"},
      {"%\u00e9", {}, "%!\u00e9(MISSING)"},
  });
}

// A decimal-comma locale must not reach the report texts.
class CommaPunct : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // A byte of value 3, not the digit: groups of three, so a stream using this facet writes 1234567
  // as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

TEST(Format, LocaleDoesNotChangeNumbers) {
  // The locale owns the facet and deletes it, so there is no delete here.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // Copied into a string because later setlocale calls may overwrite the returned buffer.
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  // The first installed locale wins. If none is installed, the C locale stays as it was and only
  // the C++ side is tested.
  for (const char* name : {"de_DE.UTF-8", "pt_BR.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) break;
  }
  const std::string out = Sprintf("%.1f|%f|%v|%d|%v", 1234.5, 0.25, 61.8, int64_t{1234567}, 1e21);
  // Both locales are put back before the comparison, so the check itself runs in the old ones.
  std::setlocale(LC_ALL, savedC.c_str());
  std::locale::global(previous);
  EXPECT_EQ(out, "1234.5|0.250000|61.8|1234567|1e+21");
}

}  // namespace
