// Reading what the probe programs print, with patterns compiled once and
// numbers read whole or not at all.
#include "probe/probe_read.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>

namespace diag {
namespace {

struct Patterns {
  RE2 reply;
  RE2 address;
  RE2 hopLine;
  RE2 summary;

  static RE2::Options options() {
    // Latin-1 makes '.' step over any byte, so binary or mis-encoded output
    // is read byte by byte instead of being rejected as invalid UTF-8.
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_log_errors(false);
    return o;
  }
  Patterns()
      : reply(R"(icmp_seq[= ](\d+).*?ttl[= ](\d+).*?time[=<]\s*([\d.]+)\s*ms)", options()),
        address(R"(\b(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})\b)", options()),
        hopLine(R"(^\s*(\d+)\s+(.*)$)", options()),
        summary(R"((\d+) packets transmitted, (\d+) (?:packets )?received)", options()) {}
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}
// Compiled at start-up, then shared read-only by every probe task.
[[maybe_unused]] const Patterns& gCompiledAtStartup = patterns();

// A whole decimal integer; anything else (overflow included) reads as 0.
int64_t readInt(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

// A whole decimal number with a point, independent of the process locale.
// "." or "1.2.3" read as 0, and so does a value too large to be finite, which
// would otherwise make the report impossible to encode.
double readMs(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return 0;
  return v;
}

bool validQuad(std::string_view s) {
  int parts = 0;
  while (!s.empty()) {
    const auto dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    if (part.empty() || readInt(part) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

ProbeSummary parseSummary(std::string_view output) {
  ProbeSummary sum;
  re2::StringPiece sent, received;
  if (RE2::PartialMatch(re2::StringPiece(output.data(), output.size()), patterns().summary, &sent,
                        &received)) {
    sum.found = true;
    sum.transmitted = readInt(std::string_view(sent.data(), sent.size()));
    sum.received = readInt(std::string_view(received.data(), received.size()));
  }
  return sum;
}

std::vector<Sample> parseReplies(std::string_view output) {
  std::vector<Sample> samples;
  const RE2& re = patterns().reply;
  re2::StringPiece rest(output.data(), output.size());
  re2::StringPiece seq, ttl, time;
  while (RE2::FindAndConsume(&rest, re, &seq, &ttl, &time)) {
    Sample s;
    s.TTL = readInt(std::string_view(ttl.data(), ttl.size()));
    s.RTT = readMs(std::string_view(time.data(), time.size()));
    s.OK = true;
    samples.push_back(s);
  }
  return samples;
}

std::vector<std::string> parseHops(std::string_view output) {
  std::vector<std::string> hops;
  const Patterns& p = patterns();
  while (true) {
    const auto nl = output.find('\n');
    const std::string_view line = output.substr(0, nl);
    re2::StringPiece rest;
    if (RE2::FullMatch(re2::StringPiece(line.data(), line.size()), p.hopLine, nullptr, &rest)) {
      std::string entry;
      re2::StringPiece candidate;
      while (RE2::FindAndConsume(&rest, p.address, &candidate)) {
        const std::string_view quad(candidate.data(), candidate.size());
        if (validQuad(quad)) {
          entry = std::string(quad);
          break;
        }
      }
      hops.push_back(std::move(entry));
    }
    if (nl == std::string_view::npos) break;
    output.remove_prefix(nl + 1);
  }
  return hops;
}

}  // namespace diag
