// The monitor's thread: one long-lived ping per target, polled for replies;
// each round opened on its slot, every echo placed in it by its sequence
// number, and the round handed on once nothing in it waits or it is due.
//
// A ping's clock is not the watch's: iputils sends every 1.28 s when asked
// for 1.25 s (measured), so its echoes fall later and later behind their
// slots. A ping whose replies show it kLateSend behind, or that has run for
// kStreamRounds, is started again on a slot: with iputils on the loopback a
// start about every 7 rounds per target (69 starts in a minute of ten
// targets), where a ping of one echo was a start every round.
#include "engine/watch_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "engine/watch_echoes.h"
#include "probe/ping_stream.h"

namespace diag {
namespace {

using Clock = std::chrono::steady_clock;

// How far behind its slot a ping's echoes may fall before it is started
// again, and the most rounds one runs for when its replies cannot tell.
// An echo counts until the next slot (its reply wait and what is left of
// the interval), so its ping must not fall further behind than that.
constexpr std::chrono::milliseconds kLateSend{150};
constexpr int64_t kStreamRounds = 16;
// A ping that ended by itself (not installed, not permitted, no route) is
// started again after this many rounds, doubling up to the last.
constexpr int64_t kRetryRounds[] = {1, 2, 4, 8};
// The longest one poll waits: every wait has a bound.
constexpr std::chrono::milliseconds kLongestPoll{1000};

struct Lane {
  WatchTarget Target;
  PingStream Ping;
  int64_t Id = -1;        // this start's number: which echoes are its
  int64_t StartSlot = 0;  // the slot of its first echo
  int64_t RetrySlot = 0;  // once ended: the first slot it starts again on
  int Failures = 0;       // ends by itself in a row, answered or not
  bool Behind = false;    // its replies show it too far behind its slots
};

int64_t wallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The rounds and pings of one stretch of watching (from a start or a
// release to a hold or the end), on one grid.
class Rounds {
 public:
  Rounds(const MonitorConfig& config, const std::vector<WatchTarget>& targets, std::string gateway,
         int64_t firstSlot)
      : config_(config),
        interval_(RoundInterval(targets.size())),
        gateway_(std::move(gateway)),
        next_(firstSlot) {
    for (const WatchTarget& t : targets) {
      auto lane = std::make_unique<Lane>();
      lane->Target = t;
      lane->RetrySlot = firstSlot;
      lanes_.push_back(std::move(lane));
    }
  }
  ~Rounds() { stopAll(); }

  const std::string& gateway() const { return gateway_; }
  Clock::time_point slotTime(int64_t slot) const { return config_.Origin + slot * interval_; }
  Clock::time_point nextSlotTime() const { return slotTime(next_); }

  // The router changed: its lane pings the new one from the next slot.
  void setGateway(const std::string& ip) {
    gateway_ = ip;
    Lane& lane = *lanes_.back();
    if (lane.Target.Group != kGroupGateway) return;
    endLane(lane, Cause::None);
    lane.Target.IP = ip;
    lane.Failures = 0;
    lane.RetrySlot = next_;
  }

  // On the next slot's time (the rounds due by then handed on): the pings
  // that are due a start get one, and the round of this slot opens.
  void openDue(Clock::time_point now) {
    if (now < nextSlotTime()) return;
    const int64_t slot = next_;
    std::vector<WatchTarget> targets;
    std::vector<int64_t> senders;
    for (auto& lanePtr : lanes_) {
      Lane& lane = *lanePtr;
      const bool running = !lane.Ping.ended();
      if (running && (lane.Behind || slot - lane.StartSlot >= kStreamRounds) && !waiting(lane)) {
        endLane(lane, Cause::None);
        lane.RetrySlot = slot;
        lane.Failures = 0;  // it ran its term
      }
      if (lane.Ping.ended() && slot >= lane.RetrySlot) startLane(lane, slot);
      targets.push_back(lane.Target);
      senders.push_back(lane.Ping.ended() ? -1 : lane.Id);
    }
    rounds_.push_back(OpenEchoRound(
        slot, std::chrono::duration_cast<std::chrono::milliseconds>(slotTime(slot) - config_.Origin).count(),
        wallNowMs(), gateway_, slotTime(slot + 1), targets, senders));
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
      if (lanes_[i]->Ping.ended()) NoteNoEcho(rounds_.back(), i, lanes_[i]->Ping.cause());
    }
    // A late wake-up (a loaded machine, a suspend) skips the slots that
    // have passed: their echoes belong to no round.
    next_ = std::max(slot + 1, (now - config_.Origin) / interval_ + 1);
  }

  // Waits for replies until the next thing to do, or `wakeFd` is written.
  void poll(int wakeFd) {
    std::vector<pollfd> fds{{wakeFd, POLLIN, 0}};
    std::vector<Lane*> polled;
    for (auto& lane : lanes_) {
      if (lane->Ping.fd() < 0) continue;
      fds.push_back({lane->Ping.fd(), POLLIN, 0});
      polled.push_back(lane.get());
    }
    Clock::time_point until = nextSlotTime();
    for (const OpenRound& r : rounds_) until = std::min(until, r.Due);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    const int ms = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kLongestPoll.count()));
    if (::poll(fds.data(), fds.size(), ms) <= 0) return;
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (fds[i + 1].revents != 0) readLane(*polled[i]);
    }
  }

  // Hands on, in order, the rounds settled at `now`, while `go` says so.
  template <class Go, class Sink>
  void handOn(Clock::time_point now, Go&& go, Sink&& sink) {
    while (!rounds_.empty() && Settled(rounds_.front(), now) && go()) {
      const WatchRound r = CloseEchoRound(rounds_.front());
      rounds_.pop_front();
      sink(r);
    }
  }

  void stopAll() {
    for (auto& lane : lanes_) endLane(*lane, Cause::None);
  }

 private:
  void startLane(Lane& lane, int64_t slot) {
    lane.Ping.start(lane.Target.IP, config_.Ping, interval_);
    lane.Id = ids_++;
    lane.StartSlot = slot;
    lane.Behind = false;
    if (lane.Ping.ended()) failed(lane, slot);
  }

  void failed(Lane& lane, int64_t slot) {
    const int64_t most = static_cast<int64_t>(std::size(kRetryRounds)) - 1;
    lane.RetrySlot = slot + kRetryRounds[std::min<int64_t>(lane.Failures, most)];
    ++lane.Failures;
  }

  // Its echoes that still wait count as its cause says; it sends no more.
  void endLane(Lane& lane, Cause cause) {
    lane.Ping.stop();
    for (OpenRound& r : rounds_) {
      for (std::size_t i = 0; i < r.Senders.size(); ++i) {
        if (r.Senders[i] == lane.Id) NoteNoEcho(r, i, cause);
      }
    }
  }

  bool waiting(const Lane& lane) const {
    for (const OpenRound& r : rounds_) {
      for (std::size_t i = 0; i < r.Senders.size(); ++i) {
        if (r.Senders[i] == lane.Id && r.Waiting[i]) return true;
      }
    }
    return false;
  }

  void readLane(Lane& lane) {
    const Clock::time_point at = Clock::now();
    for (const StreamReply& reply : lane.Ping.read()) {
      const int64_t slot = lane.StartSlot + (reply.Seq - FirstSeq(config_.Ping));
      // When it was sent, from when it came back: how far behind its slot.
      const auto sent = at - std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::milli>(reply.RTT));
      if (sent - slotTime(slot) > kLateSend) lane.Behind = true;
      for (OpenRound& r : rounds_) {
        if (r.Slot != slot) continue;
        for (std::size_t i = 0; i < r.Senders.size(); ++i) {
          if (r.Senders[i] == lane.Id) NoteReply(r, i, reply);
        }
      }
    }
    if (lane.Ping.ended()) {
      const Cause cause = lane.Ping.cause();
      endLane(lane, cause);
      failed(lane, next_);
    }
  }

  const MonitorConfig& config_;
  std::chrono::milliseconds interval_;
  std::string gateway_;
  int64_t next_;  // the slot the next round opens on
  int64_t ids_ = 0;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::deque<OpenRound> rounds_;
};

// The first slot on `interval`'s grid that begins at or after `now`, or
// the one that began just before it: a watch started at its origin has its
// first round at once, not one interval later.
int64_t slotFrom(const MonitorConfig& config, std::chrono::milliseconds interval, Clock::time_point now) {
  constexpr std::chrono::milliseconds kJustBegun{20};
  const auto since = now - config.Origin - kJustBegun;
  if (since <= Clock::duration::zero()) return 0;
  return (since + interval - Clock::duration(1)) / interval;
}

}  // namespace

WatchMonitor::WatchMonitor() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WatchMonitor::~WatchMonitor() {
  stop();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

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
  wake();
  thread_.join();
}

void WatchMonitor::hold(bool held) {
  held_ = held;
  wake();
}

void WatchMonitor::setGateway(const std::string& ip) {
  {
    std::lock_guard<std::mutex> lock(gatewayMu_);
    gateway_ = ip;
  }
  wake();
}

void WatchMonitor::wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

int64_t WatchMonitor::monoMs(std::chrono::steady_clock::time_point at) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at - config_.Origin).count();
}

void WatchMonitor::loop() {
  const auto drainWake = [this] {
    uint64_t n = 0;
    (void)!::read(wakeFd_, &n, sizeof n);
  };
  const auto go = [this] { return !held_ && !token_->cancelled(); };
  int64_t lastMonoMs = -1;  // the last round handed on: a new stretch starts after it
  const auto handOn = [&](Rounds& rounds) {
    rounds.handOn(Clock::now(), go, [&](const WatchRound& r) {
      lastMonoMs = r.MonoMs;
      sink_(r);
    });
  };
  std::unique_ptr<Rounds> rounds;
  while (!token_->cancelled()) {
    if (held_) {
      rounds.reset();  // its pings killed, its open rounds dropped
      pollfd pfd{wakeFd_, POLLIN, 0};
      (void)::poll(&pfd, 1, static_cast<int>(kLongestPoll.count()));
      drainWake();
      continue;
    }
    std::string gateway;
    {
      std::lock_guard<std::mutex> lock(gatewayMu_);
      gateway = gateway_;
    }
    if (rounds && gateway != rounds->gateway()) {
      if (!gateway.empty() && !rounds->gateway().empty()) {
        rounds->setGateway(gateway);  // another router: that one ping starts again
      } else {
        // A router found or gone: other targets, maybe another interval. What
        // was sent so far is handed on, and every ping starts again.
        rounds->stopAll();
        handOn(*rounds);
        rounds.reset();
      }
    }
    if (!rounds) {
      const std::vector<WatchTarget> targets = WatchTargets(config_.Control, config_.Datacenter, gateway);
      const auto interval = RoundInterval(targets.size());
      int64_t first = slotFrom(config_, interval, Clock::now());
      while (lastMonoMs >= 0 && first * interval.count() <= lastMonoMs) ++first;
      rounds = std::make_unique<Rounds>(config_, targets, gateway, first);
    }
    handOn(*rounds);  // the round due on this slot first: its pings may start again
    rounds->openDue(Clock::now());
    handOn(*rounds);
    if (!go()) continue;
    rounds->poll(wakeFd_);
    drainWake();
    handOn(*rounds);
  }
}

}  // namespace diag
