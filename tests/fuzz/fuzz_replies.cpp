// Fuzzes the reading of ping output: any bytes give well-formed reply samples.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "probe/probe_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<diag::Sample> samples = diag::parseReplies(text);

  // Each reply needs its own "icmp_seq" in the text.
  std::size_t marks = 0;
  for (std::size_t at = text.find("icmp_seq"); at != std::string_view::npos; at = text.find("icmp_seq", at + 1))
    ++marks;
  if (samples.size() > marks) {
    std::fprintf(stderr, "%zu replies from %zu icmp_seq marks\n", samples.size(), marks);
    std::abort();
  }
  for (const diag::Sample& s : samples) {
    // A reply is always usable in the report: a finite, non-negative time.
    if (!s.OK || s.Seq != 0 || s.TTL < 0 || !std::isfinite(s.RTT) || s.RTT < 0) {
      std::fprintf(stderr, "bad sample ok=%d seq=%lld ttl=%lld rtt=%g\n", s.OK,
                   static_cast<long long>(s.Seq), static_cast<long long>(s.TTL), s.RTT);
      std::abort();
    }
  }
  return 0;
}
