// The rounds the light monitor's pings are filling: every target's echo of a
// round waits for its reply, by its sequence number, until the round is due;
// one that has none by then is lost, and a later reply does not change that.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/watch_rounds.h"
#include "probe/ping_stream.h"
#include "report/report.h"
#include "report/watch.h"

namespace diag {

struct OpenRound {
  int64_t Slot = 0;  // its place on the watch's grid of rounds
  int64_t MonoMs = 0;
  int64_t WallMs = 0;
  std::string Gateway;
  std::chrono::steady_clock::time_point Due;  // when a missing reply is loss
  std::vector<WatchTarget> Targets;
  std::vector<int64_t> Senders;  // which ping sent each target's echo (the monitor's numbers)
  std::vector<Ping> Pings;       // each target's echo so far, as RoundOf reads it
  std::vector<char> Waiting;     // the target's echo still waits for its reply
};

// A round whose every echo waits, sent by `senders`.
OpenRound OpenEchoRound(int64_t slot, int64_t monoMs, int64_t wallMs, std::string gateway,
                        std::chrono::steady_clock::time_point due, std::vector<WatchTarget> targets,
                        std::vector<int64_t> senders);

// A reply to target i's echo. It counts when the echo still waits and the
// reply came within kReplyWait (ping's own time): a copy, or a reply that
// took longer, leaves the round as it was.
void NoteReply(OpenRound& r, std::size_t i, const StreamReply& reply);

// Target i's echo went out from no running ping, or its ping ended before
// the reply came: it is counted as RoundOf counts a ping that could not
// measure for `cause`. A settled echo stays as it is.
void NoteNoEcho(OpenRound& r, std::size_t i, Cause cause);

// Nothing waits any more, or the round is due at `now`.
bool Settled(const OpenRound& r, std::chrono::steady_clock::time_point now);

// The round as it is handed on: every echo still waiting is lost.
WatchRound CloseEchoRound(const OpenRound& r);

}  // namespace diag
