// Fuzzes the reading of ping output in every dialect: any bytes give
// well-formed reply samples, each backed by its own mark in the text.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "probe/probe_read.h"

namespace {

std::size_t count(std::string_view text, std::string_view mark) {
  std::size_t n = 0;
  for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + 1)) ++n;
  return n;
}

void check(const char* reader, const std::vector<diag::Sample>& samples, std::size_t marks) {
  if (samples.size() > marks) {
    std::fprintf(stderr, "%s: %zu replies from %zu marks\n", reader, samples.size(), marks);
    std::abort();
  }
  for (const diag::Sample& s : samples) {
    // A reply is always usable in the report: a finite, non-negative time.
    if (!s.OK || s.Seq != 0 || s.TTL < 0 || !std::isfinite(s.RTT) || s.RTT < 0) {
      std::fprintf(stderr, "%s: bad sample ok=%d seq=%lld ttl=%lld rtt=%g\n", reader, s.OK,
                   static_cast<long long>(s.Seq), static_cast<long long>(s.TTL), s.RTT);
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // iputils and inetutils: each reply needs its own "icmp_seq"; BusyBox its own "seq=".
  check("iputils", diag::parseReplies(text), count(text, "icmp_seq"));
  check("busybox", diag::parseBusyBoxReplies(text), count(text, "seq="));
  return 0;
}
