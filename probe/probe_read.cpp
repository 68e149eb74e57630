// Reading what the probe programs print, with patterns compiled once and
// numbers read whole or not at all.
#include "probe/probe_read.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace diag {
namespace {

struct Patterns {
  RE2 reply;
  RE2 busyboxReply;
  RE2 address;
  RE2 hopLine;
  RE2 tracepathLine;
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
        // "seq=" as a word of its own: iputils' "icmp_seq=" is not BusyBox's.
        busyboxReply(R"(\bseq=(\d+)\s+ttl=(\d+)\s+time=\s*([\d.]+)\s*ms)", options()),
        address(R"(\b(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})\b)", options()),
        hopLine(R"(^\s*(\d+)\s+(.*)$)", options()),
        tracepathLine(R"(^\s*(\d+)\??:\s*(.*)$)", options()),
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

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }
std::string_view view(re2::StringPiece p) { return std::string_view(p.data(), p.size()); }

// A sequence number, or -1 when it is not a whole number that fits: no
// request has it, so the reply is not placed anywhere.
int64_t readSeq(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return -1;
  return v;
}

// Every reply `re` finds, its groups being the sequence, the TTL and the time.
std::vector<Sample> collectReplies(const RE2& re, std::string_view output) {
  std::vector<Sample> samples;
  re2::StringPiece rest = piece(output);
  re2::StringPiece seq, ttl, time;
  while (RE2::FindAndConsume(&rest, re, &seq, &ttl, &time)) {
    Sample s;
    s.Seq = readSeq(view(seq));
    s.TTL = readInt(view(ttl));
    s.RTT = readMs(view(time));
    s.OK = true;
    samples.push_back(s);
  }
  return samples;
}

// The first valid dotted quad in `text`, or empty text.
std::string firstAddress(re2::StringPiece text) {
  re2::StringPiece candidate;
  while (RE2::FindAndConsume(&text, patterns().address, &candidate)) {
    if (validQuad(view(candidate))) return std::string(view(candidate));
  }
  return {};
}

// Calls `each` with every line of `output`, without its newline.
template <class F>
void forEachLine(std::string_view output, F&& each) {
  while (true) {
    const auto nl = output.find('\n');
    each(output.substr(0, nl));
    if (nl == std::string_view::npos) break;
    output.remove_prefix(nl + 1);
  }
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
  return collectReplies(patterns().reply, output);
}

std::vector<Sample> parseBusyBoxReplies(std::string_view output) {
  return collectReplies(patterns().busyboxReply, output);
}

std::vector<Sample> readReplies(PingDialect dialect, std::string_view output) {
  return dialect == PingDialect::BusyBox ? parseBusyBoxReplies(output) : parseReplies(output);
}

EchoSeries readSeries(PingDialect dialect, std::string_view output, int64_t requested) {
  const ProbeSummary sum = parseSummary(output);
  const int64_t sent = std::clamp<int64_t>(sum.found ? sum.transmitted : requested, 0, requested);
  const int64_t first = FirstSeq(dialect);
  EchoSeries series;
  series.samples.resize(static_cast<std::size_t>(sent));
  for (int64_t i = 0; i < sent; ++i) series.samples[static_cast<std::size_t>(i)].Seq = first + i;
  for (const Sample& reply : readReplies(dialect, output)) {
    // Compared before subtracting, so no number from the output can overflow.
    if (reply.Seq < first || reply.Seq - first >= sent) continue;
    Sample& place = series.samples[static_cast<std::size_t>(reply.Seq - first)];
    if (place.OK) continue;  // the request's first reply is its reply; later ones are copies
    place = reply;
    ++series.replies;
  }
  return series;
}

namespace {

// No trace goes beyond the largest TTL an IP packet can carry; a larger
// number is not a hop line, and must not make room for millions of hops.
constexpr int64_t kLastHopNumber = 255;

// Files `address` under the hop number the tracer printed. The first address
// a hop shows stays: a late line for a hop already answered adds nothing,
// while one for a hop still silent fills it (tracepath prints a late reply
// for hop 3 after hop 6, and it is hop 3's).
void fileHop(std::vector<std::string>& hops, std::string_view number, std::string address) {
  const int64_t n = readInt(number);
  if (n < 1 || n > kLastHopNumber) return;
  const auto index = static_cast<std::size_t>(n - 1);
  if (hops.size() <= index) hops.resize(index + 1);
  if (hops[index].empty()) hops[index] = std::move(address);
}

}  // namespace

std::vector<std::string> parseHops(std::string_view output) {
  std::vector<std::string> hops;
  forEachLine(output, [&](std::string_view line) {
    re2::StringPiece num, rest;
    if (RE2::FullMatch(piece(line), patterns().hopLine, &num, &rest)) {
      fileHop(hops, view(num), firstAddress(rest));
    }
  });
  return hops;
}

TraceHops parseTracepath(std::string_view output) {
  TraceHops out;
  forEachLine(output, [&](std::string_view line) {
    re2::StringPiece num, rest;
    if (!RE2::FullMatch(piece(line), patterns().tracepathLine, &num, &rest)) return;
    const std::string_view text = view(rest);
    // " 1?: [LOCALHOST]  pmtu 1500": this machine's own MTU, printed before hop 1.
    if (text.find("[LOCALHOST]") != std::string_view::npos) {
      out.localMtu = true;
      return;
    }
    // Hop 1 is always printed twice, and a hop that said "no reply" may still
    // get a late line of its own: every line of one number is one hop.
    if (text.rfind("send failed", 0) == 0) {
      out.sendFailed = true;
      fileHop(out.hops, view(num), "");
      return;
    }
    // " 3:  198.18.2.2  4.406ms pmtu 1400": an earlier router says the probe
    // was too big, and hop 3 is probed again with smaller ones.
    fileHop(out.hops, view(num),
            text.find("pmtu") != std::string_view::npos ? std::string() : firstAddress(rest));
  });
  return out;
}

TraceHops readHops(TraceDialect dialect, std::string_view output) {
  if (dialect == TraceDialect::Tracepath) return parseTracepath(output);
  TraceHops out;
  out.hops = parseHops(output);
  return out;
}

}  // namespace diag
