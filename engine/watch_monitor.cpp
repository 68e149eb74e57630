// The monitor's thread: sleep to the next round's slot, ping every target
// once at the same moment, hand the round on.
#include "engine/watch_monitor.h"

#include "probe/bounded_tasks.h"
#include "probe/probe_unix.h"

namespace diag {

WatchMonitor::~WatchMonitor() { stop(); }

void WatchMonitor::start(MonitorConfig config, RoundSink sink) {
  if (thread_.joinable()) return;
  config_ = std::move(config);
  if (config_.Origin == std::chrono::steady_clock::time_point{}) {
    config_.Origin = std::chrono::steady_clock::now();
  }
  config_.Env.origin = config_.Origin;
  {
    std::lock_guard<std::mutex> lock(gatewayMu_);
    gateway_ = config_.Gateway;
  }
  sink_ = std::move(sink);
  token_ = std::make_shared<CancelToken>();
  thread_ = std::thread([this] { loop(); });
}

void WatchMonitor::stop() {
  if (!thread_.joinable()) return;
  token_->cancel();
  thread_.join();
}

void WatchMonitor::hold(bool held) { held_ = held; }

void WatchMonitor::setGateway(const std::string& ip) {
  std::lock_guard<std::mutex> lock(gatewayMu_);
  gateway_ = ip;
}

int64_t WatchMonitor::monoMs(std::chrono::steady_clock::time_point at) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at - config_.Origin).count();
}

void WatchMonitor::loop() {
  CancelScope scope(token_);
  using Clock = std::chrono::steady_clock;
  // The first slot that has not begun: an origin in the past (a watch that
  // goes on after a restart) gives no rounds before now.
  int64_t slot = 0;
  {
    const auto interval = RoundInterval(WatchTargets(config_.Control, config_.Datacenter, config_.Gateway).size());
    if (const auto since = Clock::now() - config_.Origin; since > interval) slot = since / interval + 1;
  }
  while (!token_->cancelled()) {
    std::string gateway;
    {
      std::lock_guard<std::mutex> lock(gatewayMu_);
      gateway = gateway_;
    }
    const std::vector<WatchTarget> targets = WatchTargets(config_.Control, config_.Datacenter, gateway);
    const auto interval = RoundInterval(targets.size());
    const Clock::time_point at = config_.Origin + slot * interval;
    if (token_->sleepFor(at - Clock::now())) break;
    if (!held_) {
      const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
      std::vector<Ping> pings(targets.size());
      runBounded(targets.size(), static_cast<int64_t>(targets.size()), [&](std::size_t i) {
        pings[i] = PingHost(targets[i].IP, 1, kReplyWait, config_.Lang, config_.Ping, config_.Env);
      }, config_.Env.startThread);
      if (token_->cancelled()) break;  // a cut-short round is no round
      sink_(RoundOf(targets, pings, monoMs(at), wall, gateway));
    }
    // The next slot that has not begun: a slow round skips slots, never
    // crowds the rounds after it.
    const int64_t passed = (Clock::now() - config_.Origin) / interval;
    slot = std::max(slot + 1, passed + 1);
  }
}

}  // namespace diag
