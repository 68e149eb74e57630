// The light monitor: one echo to every watch target in time-aligned rounds,
// on one thread of its own, handing each round to the caller as it ends.
//
// Every target has one long-lived ping sending at the round interval, all
// started on the same slot of the watch's grid, so echo N of each is sent in
// the same round; their replies are read as they come. The thread belongs to
// the WatchMonitor and is joined by stop() or the destructor: stop kills and
// reaps every ping and returns within about the reply wait. While a
// diagnosis runs the monitor sends nothing (hold: its pings are stopped):
// the diagnosis's own echoes stand in for its rounds (RoundsFromReport).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/watch_rounds.h"
#include "probe/cancel.h"
#include "probe/dialect.h"
#include "probe/probe_env.h"

namespace diag {

struct MonitorConfig {
  std::vector<Target> Control;
  std::vector<Target> Datacenter;
  std::string Gateway;            // this machine's router; empty when unknown
  PingDialect Ping = PingDialect::Iputils;
  std::string Lang = "en";
  ProbeEnv Env;                   // its origin is set to the watch's start
  std::chrono::steady_clock::time_point Origin{};  // the watch's start; now when left at zero
};

// Called on the monitor's thread with each round, in time order.
using RoundSink = std::function<void(const WatchRound&)>;

class WatchMonitor {
 public:
  WatchMonitor();
  ~WatchMonitor();
  WatchMonitor(const WatchMonitor&) = delete;
  WatchMonitor& operator=(const WatchMonitor&) = delete;

  // Starts the rounds; a second start while running is ignored.
  void start(MonitorConfig config, RoundSink sink);
  // Ends the rounds and joins the thread; no round is handed on after it.
  void stop();
  // While held, no echoes are sent and no rounds handed on; released, the
  // pings start afresh on the next slot. Any thread, the sink's included.
  void hold(bool held);
  // The router changed (another network): the next rounds ping the new one.
  // Any thread.
  void setGateway(const std::string& ip);
  // The watch's clock at a steady-clock instant, in ms after its origin.
  int64_t monoMs(std::chrono::steady_clock::time_point at) const;

 private:
  void loop();
  void wake();

  MonitorConfig config_;
  RoundSink sink_;
  std::shared_ptr<CancelToken> token_;
  std::thread thread_;
  std::atomic<bool> held_{false};
  std::mutex gatewayMu_;  // guards gateway_
  std::string gateway_;
  int wakeFd_ = -1;  // an eventfd: hold, setGateway and stop wake the thread's poll
};

}  // namespace diag
