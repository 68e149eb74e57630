// The monitor's open rounds, each target's echo as one Ping of one request,
// so that RoundOf counts them as it counts the pings of one echo.
#include "engine/watch_echoes.h"

#include <algorithm>
#include <utility>

namespace diag {
namespace {

Ping oneEcho(const std::string& ip, const Sample& s) {
  Ping p;
  p.IP = ip;
  p.Sent = 1;
  p.Received = s.OK ? 1 : 0;
  p.LossPct = s.OK ? 0 : 100;
  p.Samples = List<Sample>({s});
  return p;
}

}  // namespace

OpenRound OpenEchoRound(int64_t slot, int64_t monoMs, int64_t wallMs, std::string gateway,
                        std::chrono::steady_clock::time_point due, std::vector<WatchTarget> targets,
                        std::vector<int64_t> senders) {
  OpenRound r;
  r.Slot = slot;
  r.MonoMs = monoMs;
  r.WallMs = wallMs;
  r.Gateway = std::move(gateway);
  r.Due = due;
  r.Pings.resize(targets.size());
  r.Waiting.assign(targets.size(), 1);
  for (std::size_t i = 0; i < targets.size(); ++i) r.Pings[i].IP = targets[i].IP;
  r.Targets = std::move(targets);
  r.Senders = std::move(senders);
  r.Senders.resize(r.Targets.size(), -1);
  return r;
}

void NoteReply(OpenRound& r, std::size_t i, const StreamReply& reply) {
  if (i >= r.Waiting.size() || !r.Waiting[i]) return;
  const double waitMs = std::chrono::duration<double, std::milli>(kReplyWait).count();
  if (!(reply.RTT >= 0 && reply.RTT <= waitMs)) return;  // it stays waiting, and is lost when due
  r.Pings[i] = oneEcho(r.Targets[i].IP, Sample{reply.Seq, r.MonoMs, reply.RTT, reply.TTL, true});
  r.Waiting[i] = 0;
}

void NoteNoEcho(OpenRound& r, std::size_t i, Cause cause) {
  if (i >= r.Waiting.size() || !r.Waiting[i]) return;
  Ping p;
  p.IP = r.Targets[i].IP;
  p.Cause = cause;
  r.Pings[i] = std::move(p);
  r.Waiting[i] = 0;
}

bool Settled(const OpenRound& r, std::chrono::steady_clock::time_point now) {
  return now >= r.Due || std::none_of(r.Waiting.begin(), r.Waiting.end(), [](char w) { return w != 0; });
}

WatchRound CloseEchoRound(const OpenRound& r) {
  std::vector<Ping> pings = r.Pings;
  for (std::size_t i = 0; i < pings.size(); ++i) {
    if (r.Waiting[i]) pings[i] = oneEcho(r.Targets[i].IP, Sample{0, r.MonoMs, 0, 0, false});
  }
  return RoundOf(r.Targets, pings, r.MonoMs, r.WallMs, r.Gateway);
}

}  // namespace diag
