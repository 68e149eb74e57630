// Fuzzes the file-name cleaner: one safe character per input character.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_utf8.h"
#include "report/report_files.h"

namespace {

// An underscore is left out, yet one in the input still comes back as itself, because the
// replacement is also '_'.
bool safe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string out = diag::Sanitize(text);
  // Handled apart because the seven-letter fallback would fail the length comparison below, which
  // expects zero characters.
  if (text.empty()) {
    if (out != "machine") std::abort();
    return 0;
  }
  // Equal lengths also keep out[k] in range in the loop below.
  if (out.size() != fuzzutf8::count(text)) {
    std::fprintf(stderr, "%zu characters in, %zu out\n", fuzzutf8::count(text), out.size());
    std::abort();
  }
  // Safe characters stay in place; everything else became "_".
  std::size_t k = 0;
  for (std::size_t i = 0; i < text.size(); ++k) {
    const fuzzutf8::Char c = fuzzutf8::next(text, i);
    // An invalid byte has len 1 too, but safe() rejects it; a two-byte "é" yields a single '_'.
    const char want = c.len == 1 && safe(text[i]) ? text[i] : '_';
    if (out[k] != want) {
      std::fprintf(stderr, "character %zu: got %c, want %c\n", k, out[k], want);
      std::abort();
    }
    i += c.len;
  }
  return 0;
}
