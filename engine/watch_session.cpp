// The watch session: rounds into the state and the journal, a diagnosis when
// an episode is due one, its echoes standing in for the monitor's meanwhile.
#include "engine/watch_session.h"

namespace diag {
namespace {

int64_t wallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

WatchSession::~WatchSession() { stop(); }

MaybeError WatchSession::start(WatchSetup setup) {
  setup_ = std::move(setup);
  if (setup_.Monitor.Origin == std::chrono::steady_clock::time_point{}) {
    setup_.Monitor.Origin = std::chrono::steady_clock::now();
  }
  if (!setup_.JournalPath.empty()) {
    if (MaybeError err = OpenJournal(journal_, setup_.JournalPath)) return err;
  }
  monitor_.start(setup_.Monitor, [this](const WatchRound& r) { onRound(r); });
  return std::nullopt;
}

void WatchSession::stop() {
  monitor_.stop();
  diagnosisToken_->cancel();
  std::thread diagnosis;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = true;
    diagnosis = std::move(diagnosis_);
  }
  if (diagnosis.joinable()) diagnosis.join();
  std::lock_guard<std::mutex> lock(mu_);
  CloseAll(state_.Tracker);
  CloseJournal(journal_);
}

void WatchSession::pause() {
  std::lock_guard<std::mutex> lock(mu_);
  if (paused_) return;
  paused_ = true;
  monitor_.hold(true);
  NotePause(state_.Tracker);
  if (journal_.Fd >= 0) (void)AppendPause(journal_, state_.LastMonoMs);
}

void WatchSession::resume() {
  std::lock_guard<std::mutex> lock(mu_);
  paused_ = false;
  if (!diagnosing_) monitor_.hold(false);
}

WatchSnapshot WatchSession::snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return WatchSnapshot{state_, diagnosing_, paused_, error_};
}

void WatchSession::record(const WatchRound& round) {
  AddWatchRound(state_, round);
  if (journal_.Fd < 0) return;
  if (MaybeError err = AppendRound(journal_, round)) {
    // Full (budget or longest watch) or the disk failed: the watch ends
    // measuring, and everything so far is kept.
    error_ = err->message;
    monitor_.hold(true);
    CloseJournal(journal_);
  }
}

void WatchSession::onRound(const WatchRound& round) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stopped_ || paused_) return;
  record(round);
  if (journal_.Fd < 0 && !error_.empty()) return;
  const int due = setup_.Diagnose && !diagnosing_ ? DiagnosisDue(state_.Tracker, round.MonoMs) : -1;
  if (due < 0) return;
  NoteDiagnosis(state_.Tracker, due, round.MonoMs);
  diagnosing_ = true;
  monitor_.hold(true);  // the diagnosis's echoes stand in for the rounds
  if (diagnosis_.joinable()) diagnosis_.join();  // the last one has ended: diagnosing_ was false
  const auto origin = std::chrono::steady_clock::now();
  diagnosis_ = std::thread([this, due, origin, mono = monitor_.monoMs(origin), wall = wallNowMs(),
                            gateway = round.Gateway] { diagnose(due, origin, mono, wall, gateway); });
}

void WatchSession::diagnose(int episode, std::chrono::steady_clock::time_point origin, int64_t monoMs,
                            int64_t wallMs, std::string gateway) {
  std::shared_ptr<const Report> report;
  {
    CancelScope scope(diagnosisToken_);
    ProbeEnv env = setup_.Monitor.Env;
    env.origin = origin;
    report = setup_.Diagnose(env);
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (!stopped_) NoteHold(state_.Tracker);
  if (report && !stopped_) {
    state_.Diagnoses[episode] = *report;
    const auto interval = RoundInterval(WatchTargets(setup_.Monitor.Control, setup_.Monitor.Datacenter, gateway).size());
    for (const WatchRound& r : RoundsFromReport(*report, monoMs, wallMs, gateway, interval)) {
      if (r.MonoMs > state_.LastMonoMs) record(r);
    }
  }
  diagnosing_ = false;
  if (!paused_ && !stopped_ && error_.empty()) monitor_.hold(false);
}

}  // namespace diag
