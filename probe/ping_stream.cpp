// A long-lived ping read line by line: each reply line through the dialect's
// reader, every other line kept (a few, the latest) for the reason it ended.
#include "probe/ping_stream.h"

#include "probe/probe_read.h"
#include "probe/probe_unix.h"

namespace diag {
namespace {

// A line this long without an end is no ping line: it is dropped, so a
// runaway program cannot grow the buffer.
constexpr std::size_t kLongestLine = 4096;
// Enough of the lines that were no replies to hold ping's last words.
constexpr std::size_t kKeptOther = 2048;

}  // namespace

std::string IntervalSeconds(std::chrono::milliseconds interval) {
  const int64_t ms = interval.count();
  std::string s = std::to_string(ms / 1000);
  if (const int64_t frac = ms % 1000; frac != 0) {
    std::string digits = std::to_string(1000 + frac).substr(1);
    while (digits.back() == '0') digits.pop_back();
    s += "." + digits;
  }
  return s;
}

void PingStream::start(const std::string& ip, PingDialect dialect, std::chrono::milliseconds interval) {
  stop();
  dialect_ = dialect;
  partial_.clear();
  other_.clear();
  cause_ = Cause::None;
  ended_ = false;
  if (child_.start("ping", StreamPingArgs(dialect, IntervalSeconds(interval), ip))) {
    ended_ = true;
    cause_ = Cause::Missing;
  }
}

std::vector<StreamReply> PingStream::read() {
  std::vector<StreamReply> replies;
  if (ended_) return replies;
  const bool open = child_.read(partial_);
  std::size_t from = 0;
  for (std::size_t nl; (nl = partial_.find('\n', from)) != std::string::npos; from = nl + 1) {
    const std::string_view line(partial_.data() + from, nl - from);
    const std::vector<Sample> read = readReplies(dialect_, line);
    for (const Sample& s : read) replies.push_back(StreamReply{s.Seq, s.RTT, s.TTL});
    if (read.empty() && !line.empty()) {
      other_.append(line).push_back('\n');
      if (other_.size() > kKeptOther) other_.erase(0, other_.size() - kKeptOther);
    }
  }
  partial_.erase(0, from);
  if (partial_.size() > kLongestLine) partial_.clear();
  if (!open) {
    other_ += partial_;
    child_.stop();
    ended_ = true;
    cause_ = EndedPingCause(other_);
  }
  return replies;
}

void PingStream::stop() {
  child_.stop();
  ended_ = true;
}

}  // namespace diag
