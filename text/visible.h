// Texts that came from outside (a stored report, host names, probe output)
// made safe to print on a terminal or into the .txt document: nothing in
// them can move the cursor, set a title, write the clipboard or leave an
// escape sequence open. Each control character and each byte that is not
// valid UTF-8 is shown as a visible escape instead; any other text passes
// unchanged, so a normal report reads exactly as before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace diag {

// Whether the white space a paragraph is wrapped at (tab, line feed,
// vertical tab, form feed, carriage return) stays: a paragraph's wrapping
// turns them into spaces. A one-line field escapes them too.
enum class Breaks { Escaped, Kept };

// C0 controls and DEL as "\x1b", C1 controls (U+0080 to U+009F) as
// "\u009b", each byte of an invalid UTF-8 sequence as "\xff".
std::string Visible(std::string_view text, Breaks breaks = Breaks::Escaped);

// At most `count` characters of the text (each malformed byte counts as
// one), never cutting one in two: columns are cut by what they show.
std::string FirstChars(std::string_view text, std::size_t count);

}  // namespace diag
