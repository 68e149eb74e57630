// Fuzzes the reading of ping output in every dialect: any bytes give
// well-formed reply samples, each backed by its own mark in the text, and a
// series of at most the requests asked for, each in its own place.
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
    if (!s.OK || s.Seq < -1 || s.TTL < 0 || !std::isfinite(s.RTT) || s.RTT < 0) {
      std::fprintf(stderr, "%s: bad sample ok=%d seq=%lld ttl=%lld rtt=%g\n", reader, s.OK,
                   static_cast<long long>(s.Seq), static_cast<long long>(s.TTL), s.RTT);
      std::abort();
    }
  }
}

void checkSeries(diag::PingDialect dialect, std::string_view text) {
  constexpr int64_t kRequested = 20;
  const diag::EchoSeries series = diag::readSeries(dialect, text, kRequested);
  int64_t ok = 0;
  for (std::size_t i = 0; i < series.samples.size(); ++i) {
    const diag::Sample& s = series.samples[i];
    if (s.Seq != diag::FirstSeq(dialect) + static_cast<int64_t>(i)) std::abort();  // out of its place
    ok += s.OK ? 1 : 0;
  }
  if (static_cast<int64_t>(series.samples.size()) > kRequested || series.replies != ok) {
    std::fprintf(stderr, "series: %zu samples, %lld replies, %lld ok\n", series.samples.size(),
                 static_cast<long long>(series.replies), static_cast<long long>(ok));
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // iputils and inetutils: each reply needs its own "icmp_seq"; BusyBox its own "seq=".
  check("iputils", diag::parseReplies(text), count(text, "icmp_seq"));
  check("busybox", diag::parseBusyBoxReplies(text), count(text, "seq="));
  for (auto d : {diag::PingDialect::Iputils, diag::PingDialect::Inetutils, diag::PingDialect::BusyBox}) {
    checkSeries(d, text);
  }
  return 0;
}
