// One long-lived ping: an echo request every interval from the moment it was
// started until it is stopped, its replies read by sequence number as it
// prints them, and why it ended when it ends by itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/command.h"
#include "probe/dialect.h"
#include "report/report.h"

namespace diag {

struct StreamReply {
  int64_t Seq = 0;
  double RTT = 0;  // milliseconds, as ping measured it
  int64_t TTL = 0;
};

// One owner thread; the child goes with stop() or the destructor.
class PingStream {
 public:
  // Starts the ping of `dialect` to `ip`, one request every `interval`. When
  // it cannot be started, ended() is true at once and cause() says why.
  void start(const std::string& ip, PingDialect dialect, std::chrono::milliseconds interval);
  // The pipe to poll() while it runs; -1 once it has ended.
  int fd() const { return child_.fd(); }
  pid_t pid() const { return child_.pid(); }
  // The replies printed since the last call, in the order printed
  // (duplicates included). Once the ping has closed its output it is
  // reaped and ended() is true.
  std::vector<StreamReply> read();
  bool ended() const { return ended_; }
  Cause cause() const { return cause_; }
  void stop();

 private:
  RunningChild child_;
  PingDialect dialect_ = PingDialect::Iputils;
  std::string partial_;  // a line not yet ended
  std::string other_;    // the last lines that were no replies: why it ended
  bool ended_ = true;
  Cause cause_ = Cause::None;
};

// The interval as ping's -i takes it, in seconds: "1.25", "1.375", "2".
std::string IntervalSeconds(std::chrono::milliseconds interval);

}  // namespace diag
