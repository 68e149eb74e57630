// The light monitor: one echo to every watch target in time-aligned rounds,
// on one thread of its own, handing each round to the caller as it ends.
//
// The thread belongs to the WatchMonitor and is joined by stop() or the
// destructor: stop cancels the round under way (its ping children are killed
// and reaped through the cancel token) and returns within about the reply
// wait. While a diagnosis runs the monitor sends nothing (hold): the
// diagnosis's own echoes stand in for its rounds (RoundsFromReport).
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
  WatchMonitor() = default;
  ~WatchMonitor();
  WatchMonitor(const WatchMonitor&) = delete;
  WatchMonitor& operator=(const WatchMonitor&) = delete;

  // Starts the rounds; a second start while running is ignored.
  void start(MonitorConfig config, RoundSink sink);
  // Ends the rounds and joins the thread; no round is handed on after it.
  void stop();
  // While held, no echoes are sent and no rounds handed on.
  void hold(bool held);
  // The router changed (another network): the next rounds ping the new one.
  void setGateway(const std::string& ip);
  // The watch's clock at a steady-clock instant, in ms after its origin.
  int64_t monoMs(std::chrono::steady_clock::time_point at) const;

 private:
  void loop();

  MonitorConfig config_;
  RoundSink sink_;
  std::shared_ptr<CancelToken> token_;
  std::thread thread_;
  std::atomic<bool> held_{false};
  std::mutex gatewayMu_;  // guards gateway_
  std::string gateway_;
};

}  // namespace diag
