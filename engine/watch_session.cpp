// The watch session: rounds into the state and the journal, a diagnosis when
// an episode is due one, its echoes standing in for the monitor's meanwhile.
#include "engine/watch_session.h"

#include <unistd.h>

#include "report/json.h"
#include "report/report_files.h"
#include "report/report_read.h"

namespace diag {
namespace {

// A watch has at most this many episodes' diagnoses on disk: the tracker
// keeps at most so many episodes, and a diagnosis is taken at most every
// few minutes, so a day stays far below it.
constexpr int kMaxDiagnosisFiles = 2000;

int64_t wallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string DiagnosisFilePath(const std::string& journalPath, int episode) {
  return journalPath + ".diagnosis-" + std::to_string(episode) + ".json";
}

MaybeError ReadUnfinishedWatch(const std::string& journalPath, WatchState& out) {
  JournalContents contents;
  if (MaybeError err = ReadJournal(journalPath, contents)) return err;
  out = ReplayJournal(contents);
  for (int i = 0; i < static_cast<int>(out.Tracker.Episodes.size()) && i < kMaxDiagnosisFiles; ++i) {
    const std::string path = DiagnosisFilePath(journalPath, i);
    if (::access(path.c_str(), F_OK) != 0) continue;
    Report report;
    if (!ReadReportFile(path, report)) out.Diagnoses[i] = std::move(report);
  }
  return std::nullopt;
}

void RemoveWatchFiles(const std::string& journalPath) {
  for (int i = 0; i < kMaxDiagnosisFiles; ++i) ::unlink(DiagnosisFilePath(journalPath, i).c_str());
  ::unlink(journalPath.c_str());
}

WatchSession::~WatchSession() { stop(); }

MaybeError WatchSession::start(WatchSetup setup) {
  setup_ = std::move(setup);
  if (setup_.Continue && !setup_.JournalPath.empty()) {
    if (MaybeError err = ReadUnfinishedWatch(setup_.JournalPath, state_)) return err;
  }
  if (setup_.Monitor.Origin == std::chrono::steady_clock::time_point{}) {
    // Going on with a watch, its clock goes on too: the time since its last
    // round (on the wall clock, the only one that spans a restart) is added,
    // and the tracker sees it as a gap.
    int64_t carried = 0;
    if (setup_.Continue && state_.Tracker.Last) {
      carried = state_.LastMonoMs + std::max<int64_t>(wallNowMs() - state_.Tracker.Last->WallMs, 0);
    }
    setup_.Monitor.Origin = std::chrono::steady_clock::now() - std::chrono::milliseconds(carried);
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
  // Outside the lock: reading the routing table is the only system call.
  if (setup_.FindGateway) {
    const std::string now = setup_.FindGateway();
    if (!now.empty() && now != round.Gateway) monitor_.setGateway(now);
  }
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
    if (!setup_.JournalPath.empty()) {
      // Kept at once: the journal holds the rounds, not the diagnoses.
      std::string json;
      if (!EncodeReportJSON(*report, json)) {
        if (MaybeError err = WriteWholeFile(DiagnosisFilePath(setup_.JournalPath, episode), json)) {
          error_ = err->message;
        }
      }
    }
    const auto interval = RoundInterval(WatchTargets(setup_.Monitor.Control, setup_.Monitor.Datacenter, gateway).size());
    for (const WatchRound& r : RoundsFromReport(*report, monoMs, wallMs, gateway, interval)) {
      if (r.MonoMs > state_.LastMonoMs) record(r);
    }
  }
  diagnosing_ = false;
  if (!paused_ && !stopped_ && error_.empty()) monitor_.hold(false);
}

}  // namespace diag
