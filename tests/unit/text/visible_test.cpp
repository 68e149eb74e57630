// Visible escapes of control characters and malformed bytes, and cuts by
// characters.
#include "text/visible.h"

#include <gtest/gtest.h>

#include <string>

namespace diag {
namespace {

TEST(Visible, EscapesWhatCouldDriveATerminalAndNothingElse) {
  const struct Case {
    const char* name;
    std::string in;
    Breaks breaks;
    std::string want;
  } cases[] = {
      {"plain text and punctuation pass", "Caf\xC3\xA9 a\\b \"q\" 100%", Breaks::Escaped, "Caf\xC3\xA9 a\\b \"q\" 100%"},
      {"non-ASCII beyond C1 passes", "\xC2\xA0\xE4\xB8\xAD\xF0\x9F\x98\x80", Breaks::Escaped,
       "\xC2\xA0\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"ESC, BEL and an OSC 52 clipboard write", "\x1b]52;c;SGk=\x07", Breaks::Escaped, "\\x1b]52;c;SGk=\\x07"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), Breaks::Escaped, "a\\x00b\\x7f"},
      {"C1 controls: first, CSI, last", "\xC2\x80\xC2\x9B\xC2\x9F", Breaks::Escaped, "\\u0080\\u009b\\u009f"},
      {"invalid bytes one by one", "\xff\x9b\xC3(\xED\xA0\x80", Breaks::Escaped, "\\xff\\x9b\\xc3(\\xed\\xa0\\x80"},
      {"line breaks in a one-line field", "a\tb\nc\rd", Breaks::Escaped, "a\\x09b\\x0ac\\x0dd"},
      {"line breaks kept in a paragraph", "a\tb\nc\rd\x0b\x0c", Breaks::Kept, "a\tb\nc\rd\x0b\x0c"},
      {"a paragraph still escapes ESC and NEL", "a\x1b[2J\xC2\x85", Breaks::Kept, "a\\x1b[2J\\u0085"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(Visible(tc.in, tc.breaks), tc.want);
  }
}

TEST(FirstChars, CutsByCharactersNeverInsideOne) {
  EXPECT_EQ(FirstChars("abc", 5), "abc");
  EXPECT_EQ(FirstChars("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(FirstChars("a\xF0\x9F\x98\x80" "b", 2), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(FirstChars("\x80\x80\x80", 2), "\x80\x80");  // a malformed byte is one character
  EXPECT_EQ(FirstChars("\xF0\x9F", 1), "\xF0");          // a truncated sequence is not taken whole
  EXPECT_EQ(FirstChars("abc", 0), "");
}

}  // namespace
}  // namespace diag
