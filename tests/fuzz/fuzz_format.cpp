// Fuzzes the printf-style formatter with any format text and any arguments.
// Input: the format text, a NUL byte, then argument records (a type byte and
// its payload). Nothing may crash or read out of bounds; a text without a
// percent sign comes back unchanged, followed only by the report of extra
// arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/format.h"

namespace {

struct Reader {
  const uint8_t* p;
  std::size_t n;
  bool empty() const { return n == 0; }
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  template <class T>
  T raw() {
    T v{};
    const std::size_t k = n < sizeof(T) ? n : sizeof(T);
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
  std::string text() {
    const std::size_t len = byte() % 16;
    const std::size_t k = len < n ? len : n;
    std::string s(reinterpret_cast<const char*>(p), k);
    p += k;
    n -= k;
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::size_t flen = nul ? static_cast<std::size_t>(nul - data) : size;
  const std::string_view format(reinterpret_cast<const char*>(data), flen);
  Reader r{data + flen, size - flen};
  r.byte();  // the separator

  std::vector<diag::FmtArg> args;
  while (!r.empty() && args.size() < 8) {
    switch (r.byte() % 8) {
      case 0: args.emplace_back(r.text()); break;
      case 1: args.emplace_back(r.raw<int64_t>()); break;
      case 2: args.emplace_back(r.raw<double>()); break;  // NaN and infinities included
      case 3: args.emplace_back(static_cast<bool>(r.byte() & 1)); break;
      case 4: {
        std::vector<int64_t> v(r.byte() % 4);
        for (auto& x : v) x = r.raw<int64_t>();
        args.emplace_back(std::move(v));
        break;
      }
      case 5: {
        std::vector<std::string> v(r.byte() % 4);
        for (auto& x : v) x = r.text();
        args.emplace_back(std::move(v));
        break;
      }
      case 6: args.emplace_back(diag::Size{r.raw<int64_t>(), r.raw<int64_t>()}); break;
      default: args.emplace_back(diag::Rune{r.raw<char32_t>()}); break;
    }
  }

  const std::string out = diag::FormatArgs(format, args);
  if (format.find('%') == std::string_view::npos) {
    const std::string want = args.empty() ? std::string(format) : std::string(format) + "%!(EXTRA ";
    if (out.compare(0, want.size(), want) != 0) {
      std::fprintf(stderr, "plain text changed: [%s]\n", out.c_str());
      std::abort();
    }
  }
  return 0;
}
