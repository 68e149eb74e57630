// Fuzzes the reading of trace output in every dialect: entries filed by hop
// number, so never more than the largest hop number (255) and no more
// addresses than lines, each empty or a dotted quad of numbers up to 255
// taken from the text.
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

void check(const char* reader, const std::vector<std::string>& hops, std::string_view text) {
  std::size_t addresses = 0;
  for (const std::string& h : hops) addresses += !h.empty();
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (hops.size() > 255 || addresses > lines) {
    std::fprintf(stderr, "%s: %zu hops (%zu addresses) from %zu lines\n", reader, hops.size(),
                 addresses, lines);
    std::abort();
  }
  for (const std::string& h : hops) {
    if (!h.empty() && (!isQuad(h) || text.find(h) == std::string_view::npos)) {
      std::fprintf(stderr, "%s: bad hop entry [%s]\n", reader, h.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check("traceroute", diag::parseHops(text), text);
  const diag::TraceHops tracepath = diag::parseTracepath(text);
  check("tracepath", tracepath.hops, text);
  // "send failed" is only ever read from a hop line that says so.
  if (tracepath.sendFailed && text.find("send failed") == std::string_view::npos) {
    std::fprintf(stderr, "tracepath: a failed send from no such line\n");
    std::abort();
  }
  return 0;
}
