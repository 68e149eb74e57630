// Strict UTF-8 decoding at the edges of every range, the character count and
// the cut that never splits a character.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using diag::CountUtf8;
using diag::CutUtf8;
using diag::DecodeUtf8;

// A malformed case expects U+FFFD, size 1 and valid false together: one bad byte is consumed, so
// decoding can resume at the next one. The valid flag is what tells a bad byte from a real U+FFFD
// in the text, which decodes with size 3 and valid true.
struct DecodeCase {
  const char* name;
  std::string bytes;
  char32_t rune;     // U+FFFD for a malformed byte
  std::size_t size;  // bytes consumed
  bool valid;
};

TEST(Utf8, DecodesOnlyWellFormedSequences) {
  // The limits are tested from both sides. E0 A0 80 carries the bits of 0x800, the first value
  // that needs three bytes; E0 9F BF would carry 0x7FF, which fits in two, so it is overlong and
  // refused. Literals such as "\xC3" "A" are split because A is a hex digit and would otherwise
  // join the escape.
  const DecodeCase cases[] = {
      {"ascii", "A", 'A', 1, true},
      {"nul", std::string(1, '\0'), 0, 1, true},
      {"delete", "\x7F", 0x7F, 1, true},
      {"smallest two-byte", "\xC2\x80", 0x80, 2, true},
      {"largest two-byte", "\xDF\xBF", 0x7FF, 2, true},
      {"smallest three-byte", "\xE0\xA0\x80", 0x800, 3, true},
      {"last before surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
      {"first after surrogates", "\xEE\x80\x80", 0xE000, 3, true},
      {"replacement character itself", "\xEF\xBF\xBD", 0xFFFD, 3, true},
      {"smallest four-byte", "\xF0\x90\x80\x80", 0x10000, 4, true},
      {"largest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"stray continuation", "\x80", 0xFFFD, 1, false},
      {"overlong lead C0", "\xC0\x80", 0xFFFD, 1, false},
      {"overlong lead C1", "\xC1\xBF", 0xFFFD, 1, false},
      {"overlong three-byte", "\xE0\x9F\xBF", 0xFFFD, 1, false},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},
      {"first surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
      {"last surrogate", "\xED\xBF\xBF", 0xFFFD, 1, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
      {"lead F5", "\xF5\x80\x80\x80", 0xFFFD, 1, false},
      {"lead F7", "\xF7\xBF\xBF\xBF", 0xFFFD, 1, false},
      {"lead FF", "\xFF", 0xFFFD, 1, false},
      {"truncated two-byte", "\xC3", 0xFFFD, 1, false},
      {"truncated four-byte", "\xF0\x9F\x98", 0xFFFD, 1, false},
      {"bad second byte", "\xC3" "A", 0xFFFD, 1, false},
      {"bad last byte", "\xE2\x82" "A", 0xFFFD, 1, false},
  };
  for (const DecodeCase& c : cases) {
    const diag::Utf8Char d = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(d.rune, c.rune) << c.name;
    EXPECT_EQ(d.size, c.size) << c.name;
    EXPECT_EQ(d.valid, c.valid) << c.name;
  }
}

TEST(Utf8, DecodesAtAnOffsetWithoutReadingPastTheEnd) {
  const std::string s = "a\xC3\xA9";
  // Offset 1 skips the 'a'; C3 A9 gives (3 << 6) | 0x29 = 0xE9.
  EXPECT_EQ(DecodeUtf8(s, 1).rune, U'\u00E9');
  // The view ends inside the character: malformed, not read beyond.
  EXPECT_FALSE(DecodeUtf8(std::string_view(s).substr(0, 2), 1).valid);
}

TEST(Utf8, EncodesAndReplacesWhatIsNotACharacter) {
  const struct {
    char32_t rune;
    std::string bytes;
  } cases[] = {
      {'A', "A"},
      {0x7FF, "\xDF\xBF"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, since AppendUtf8 adds to what is already there. U+FFFF must
    // encode as it is, while a surrogate or a value above 0x10FFFF comes out as EF BF BD, the
    // bytes of U+FFFD.
    std::string out;
    diag::AppendUtf8(out, c.rune);
    EXPECT_EQ(out, c.bytes) << std::hex << static_cast<uint32_t>(c.rune);
  }
}

TEST(Utf8, CountsEachMalformedByteAsOneCharacter) {
  EXPECT_EQ(CountUtf8(""), 0u);
  // Ten bytes but nine characters, as C3 A3 counts once.
  EXPECT_EQ(CountUtf8("S\xC3\xA3o Paulo"), 9u);
  EXPECT_EQ(CountUtf8("\xF0\x9F\x98\x80"), 1u);
  EXPECT_EQ(CountUtf8("\xC0\x80"), 2u);          // overlong: two bad bytes
  EXPECT_EQ(CountUtf8("\xF0\x9F\x98" "a"), 4u);  // truncated: three bad bytes, then 'a'
}

// The limit is in bytes. With "a\xC3\x80\x80\x80" and limit 4, the characters end at bytes 1, 3, 4
// and 5, so four bytes stay. A cut that only stepped back over continuation bytes would go back to
// C3 and wrongly leave just "a".
TEST(Utf8, CutsBeforeACharacterThatWouldBeSplit) {
  const struct {
    std::string in;
    std::size_t limit;
    std::string out;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"ab\xC3\xA9", 3, "ab"},               // inside a two-byte character
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"a\xF0\x9F\x98\x80z", 4, "a"},        // inside a four-byte character
      {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
      {"a\xC3\x80\x80\x80", 4, "a\xC3\x80\x80"},  // stray continuation bytes stand alone
      {"a\xF5\x80\x80\x80", 2, "a\xF5"},     // F5 starts no sequence
      {"a\xC0\x80", 2, "a\xC0"},             // nor does C0
  };
  for (const auto& c : cases) EXPECT_EQ(CutUtf8(c.in, c.limit), c.out) << c.in << " @" << c.limit;
}

}  // namespace
