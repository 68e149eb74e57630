// The printf-style formatter shared by the engine's texts (TextsIn), the window's (Gt),
// the text report and the self-tests.
//
// Verbs: %s %d %f (with a precision, e.g. %.1f %.0f) %v %q %%, with the flags
// '-' (left-align) and '0' (pad with zeros, after any minus sign) and a
// width. Widths count characters (UTF-8 code points), not bytes, and a longer
// value is never cut; a precision is used by %f only. Numbers always use a
// decimal point, whatever the process locale. %v prints a list of integers as
// [52 53], a list of texts as [a b], a size as (900,680), a number in its
// shortest form and an error as its message. %q prints a text double-quoted
// with backslash escapes, and a Rune single-quoted. The texts are data, so a
// mistake in one is written into the output rather than failing, where a
// reader of the report can see it: a verb that does not fit its argument as
// %!verb(value), with the value in its %v form (%d of "x" prints %!d(x)), a
// missing argument as %!verb(MISSING), arguments left over as
// %!(EXTRA value, ...) and a lone % at the end as %!(NOVERB). The table
// checks (text/table_checks) find such a text in a table before it is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "text/error.h"

namespace diag {

// A width and a height, printed by %v as (W,H).
struct Size {
  int64_t W = 0;
  int64_t H = 0;
  bool operator==(const Size&) const = default;
};

// One character, printed by %q as a single-quoted literal ('é', '\x7f').
struct Rune {
  char32_t c = 0;
};

using FmtArg = std::variant<std::string, int64_t, double, bool, std::vector<int64_t>,
                            std::vector<std::string>, Size, Rune>;

// Formats `format` with `args`.
std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args);

// Conversions of the argument types callers pass.
inline FmtArg toFmtArg(std::string s) { return FmtArg(std::move(s)); }
inline FmtArg toFmtArg(std::string_view s) { return FmtArg(std::string(s)); }
inline FmtArg toFmtArg(const char* s) { return FmtArg(std::string(s ? s : "")); }
inline FmtArg toFmtArg(const Error& e) { return FmtArg(e.message); }
inline FmtArg toFmtArg(bool b) { return FmtArg(b); }
inline FmtArg toFmtArg(double d) { return FmtArg(d); }
inline FmtArg toFmtArg(float d) { return FmtArg(static_cast<double>(d)); }
template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                        !std::is_same_v<I, char>,
                                    int> = 0>
inline FmtArg toFmtArg(I i) {
  return FmtArg(static_cast<int64_t>(i));
}
inline FmtArg toFmtArg(std::vector<int64_t> v) { return FmtArg(std::move(v)); }
inline FmtArg toFmtArg(const std::vector<int>& v) {
  return FmtArg(std::vector<int64_t>(v.begin(), v.end()));
}
inline FmtArg toFmtArg(std::vector<std::string> v) { return FmtArg(std::move(v)); }
inline FmtArg toFmtArg(Size s) { return FmtArg(s); }
inline FmtArg toFmtArg(Rune r) { return FmtArg(r); }
inline FmtArg toFmtArg(FmtArg a) { return a; }

template <class... A>
std::string Sprintf(std::string_view format, A&&... args) {
  return FormatArgs(format, std::vector<FmtArg>{toFmtArg(std::forward<A>(args))...});
}

}  // namespace diag
