// A running watch: the light monitor, the watch's state, its journal, and
// the full diagnosis taken when an episode is raised. What the window and
// the terminal drive; they read it through snapshot().
//
// Threads: the monitor's (rounds in), and one diagnosis at a time on a
// thread the session owns. Both are joined by stop() and the destructor;
// the state and the journal are guarded by one lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/watch_monitor.h"
#include "engine/watch_state.h"
#include "probe/cancel.h"
#include "report/watch_journal.h"

namespace diag {

// Runs a full diagnosis whose echo times count from `env.origin` (tests
// pass their own). runWithTargets sets the origin itself, at its start: the
// session's origin is the instant it calls it, so its echoes land a moment
// earlier than they were sent, by far less than a round's slot.
using DiagnoseFn = std::function<std::shared_ptr<const Report>(const ProbeEnv& env)>;

// Asks which router this machine has now (probe/default_route.h): called
// once a round, so a change of network shows in the next round.
using GatewayFn = std::function<std::string()>;

struct WatchSetup {
  MonitorConfig Monitor;
  std::string JournalPath;  // empty: no journal
  DiagnoseFn Diagnose;      // empty: no diagnoses
  GatewayFn FindGateway;    // empty: the router stays Monitor.Gateway
  // Goes on with the watch the journal at JournalPath holds (one that a
  // crash or a closed window left unfinished): its rounds and its diagnoses
  // are read back first, and the time in between is a gap.
  bool Continue = false;
};

// Where the diagnosis of an episode is kept beside the journal, written whole
// as soon as it is taken: a crash loses no diagnosis already taken.
std::string DiagnosisFilePath(const std::string& journalPath, int episode);

// An unfinished watch read back from its journal and its diagnoses' files,
// for exporting it or going on with it. Errors: the journal's (ReadJournal).
// A diagnosis file that cannot be read is left out, never an error.
MaybeError ReadUnfinishedWatch(const std::string& journalPath, WatchState& out);

// Removes the journal and its diagnoses' files once the watch is exported:
// an exported watch is not offered again.
void RemoveWatchFiles(const std::string& journalPath);

struct WatchSnapshot {
  WatchState State;
  bool Diagnosing = false;
  bool Paused = false;
  std::string Error;  // the journal's last failure, in English; empty when none
};

class WatchSession {
 public:
  WatchSession() = default;
  ~WatchSession();
  WatchSession(const WatchSession&) = delete;
  WatchSession& operator=(const WatchSession&) = delete;

  // Opens the journal (a second copy of the program is refused here) and
  // starts the rounds.
  MaybeError start(WatchSetup setup);
  // Stops the rounds, cancels a diagnosis under way, ends the open episodes
  // and closes the journal: everything measured is kept.
  void stop();
  void pause();
  void resume();
  WatchSnapshot snapshot() const;

 private:
  void onRound(const WatchRound& round);
  void diagnose(int episode, std::chrono::steady_clock::time_point origin, int64_t monoMs, int64_t wallMs,
                std::string gateway);
  void record(const WatchRound& round);  // with mu_ held

  WatchSetup setup_;
  WatchMonitor monitor_;
  mutable std::mutex mu_;  // guards state_, journal_, error_, paused_, diagnosis_
  WatchState state_;
  WatchJournal journal_;
  std::string error_;
  bool paused_ = false;
  bool stopped_ = false;
  std::thread diagnosis_;
  std::atomic<bool> diagnosing_{false};
  std::shared_ptr<CancelToken> diagnosisToken_ = std::make_shared<CancelToken>();
};

}  // namespace diag
