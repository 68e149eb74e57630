// Fuzzes the reading of traceroute output: one entry per hop line at most,
// each empty or a dotted quad of numbers up to 255 taken from the text.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "probe/probe_read.h"

namespace {

bool isQuad(const std::string& s) {
  int parts = 0, digits = 0, value = 0;
  for (char c : s + ".") {
    if (c == '.') {
      if (digits == 0 || digits > 3 || value > 255) return false;
      ++parts;
      digits = value = 0;
    } else if (c >= '0' && c <= '9') {
      ++digits;
      value = value * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return parts == 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> hops = diag::parseHops(text);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (hops.size() > lines) {
    std::fprintf(stderr, "%zu hops from %zu lines\n", hops.size(), lines);
    std::abort();
  }
  for (const std::string& h : hops) {
    if (!h.empty() && (!isQuad(h) || text.find(h) == std::string_view::npos)) {
      std::fprintf(stderr, "bad hop entry [%s]\n", h.c_str());
      std::abort();
    }
  }
  return 0;
}
