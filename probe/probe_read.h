// Reading what the probe programs print: ping replies and summaries, and the
// hop addresses of a trace, one reader per output form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probe/dialect.h"
#include "report/report.h"

namespace diag {

// Every reply line, in the order printed, duplicates included, each with
// the sequence number it printed (-1 when that is not a whole number). The
// form of iputils and inetutils ping
// ("64 bytes from A: icmp_seq=1 ttl=57 time=12.3 ms").
std::vector<Sample> parseReplies(std::string_view output);

// The same in the form of BusyBox ping ("64 bytes from A: seq=0 ttl=57 time=12.3 ms").
std::vector<Sample> parseBusyBoxReplies(std::string_view output);

// The reply lines of a ping of the given dialect.
std::vector<Sample> readReplies(PingDialect dialect, std::string_view output);

// ping's closing count ("N packets transmitted, M [packets ]received"),
// when printed; the same words in every dialect.
struct ProbeSummary {
  bool found = false;
  int64_t transmitted = 0;
  int64_t received = 0;
};
ProbeSummary parseSummary(std::string_view output);

// One series of echo requests as a ping printed it.
struct EchoSeries {
  // One sample per request sent, in sequence order from the dialect's first
  // number: a reply in its request's place, a lost request (OK false) in
  // its own. SentMs is left for the caller, who knows when it started.
  std::vector<Sample> samples;
  int64_t replies = 0;  // requests that came back: distinct sequence numbers
};

// The series of a ping started with -c `requested`. The requests sent are
// the ones its summary says it transmitted (never more than requested): a
// ping stopped early by its deadline or a signal did not lose the ones it
// never sent. Without a summary all `requested` count as sent. A second
// reply to one request (iputils' and inetutils' "(DUP!)", a broadcast's
// other hosts) is not a reply of its own, a reply out of order goes to its
// request's place, and one whose number no request sent had is ignored.
EchoSeries readSeries(PingDialect dialect, std::string_view output, int64_t requested);

// The hops of a trace in the form of Debian's, inetutils' and BusyBox's
// traceroute: entry N-1 for the hop line "N  ...", the first address of that
// hop's lines, empty for a hop of stars or one no line was printed for.
// Numbers beyond 255 are not hop lines.
std::vector<std::string> parseHops(std::string_view output);

// The hops a trace found, and what tracepath says about a send that failed.
struct TraceHops {
  std::vector<std::string> hops;
  bool sendFailed = false;  // "N:  send failed": this machine could not send
  bool localMtu = false;    // "[LOCALHOST] pmtu N": it found a route to take the MTU from
};

// The hops of a tracepath trace: entry N-1 for hop number N ("N:" and "N?:"
// lines of one number are one hop, wherever they come), its address the
// first one not in an MTU report, empty for a hop that never answered
// ("N:  no reply") or that no line names.
TraceHops parseTracepath(std::string_view output);

// The hops of a trace of the given dialect.
TraceHops readHops(TraceDialect dialect, std::string_view output);

}  // namespace diag
