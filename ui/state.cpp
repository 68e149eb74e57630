// The run state: one mutex around one snapshot.
#include "ui/state.h"

namespace ui {

// Adds the full weights of the finished phases to the current phase's share of its own weight.
// Phase 2 with 3 of 5 done gives 0.15 + 0.35 * 0.6 = 0.36; phase 0 gives 0, and a phase past 3
// gives the whole.
float Fraction(const Snapshot& s) {
  // Phase weights in single precision, as the progress bar draws them.
  static constexpr float kWeights[3] = {0.15f, 0.35f, 0.5f};
  float sum = 0.0f;
  for (int p = 1; p < s.Phase && p <= 3; ++p) sum += kWeights[p - 1];
  // Guards the division against a zero total and the weight table against a phase outside 1 to 3.
  if (s.Total > 0 && s.Phase >= 1 && s.Phase <= 3) {
    sum += static_cast<float>(s.Done) * kWeights[s.Phase - 1] / static_cast<float>(s.Total);
  }
  // Done may exceed Total: 12 of 10 in phase 3 would come to 1.1.
  return sum > 1.0f ? 1.0f : sum;
}

Snapshot State::snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return s_;  // copies Lines, so the worker's later appends never reach the copy
}

RunTicket State::Reset(int stage) {
  std::lock_guard<std::mutex> lock(mu_);
  s_ = Snapshot{};
  s_.Stage = stage;
  // Changes under the same lock as the snapshot, so no one sees new content with an old ticket.
  // The first Reset returns 1.
  return ++ticket_;
}

void State::OnProgress(int phase, int total, int done, const std::string& label,
                       const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  progressLocked(phase, total, done, label, line);
}

bool State::OnProgressFor(RunTicket run, int phase, int total, int done, const std::string& label,
                          const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  // Compared under the lock that also covers the write, so a Reset cannot slip in between.
  if (run != ticket_) return false;
  progressLocked(phase, total, done, label, line);
  return true;
}

bool State::FinishFor(RunTicket run, std::shared_ptr<const diag::Report> report) {
  std::lock_guard<std::mutex> lock(mu_);
  if (run != ticket_) return false;
  s_.Stage = StageDone;
  s_.Report = std::move(report);
  return true;
}

// The caller must already hold mu_, which is not recursive. The counters are always overwritten,
// while an empty label or line leaves the label and log as they were.
void State::progressLocked(int phase, int total, int done, const std::string& label,
                           const std::string& line) {
  s_.Phase = phase;
  s_.Total = total;
  s_.Done = done;
  if (!label.empty()) {
    s_.Label = label;
    s_.Lines.push_back(label);
  }
  if (!line.empty()) s_.Lines.push_back("    " + line);
  // Drops from the front to keep the newest lines; one call adds at most two, so a full log of 400
  // reaches 402 and loses its oldest two.
  if (s_.Lines.size() > kLogCap) {
    s_.Lines.erase(s_.Lines.begin(),
                   s_.Lines.begin() + static_cast<std::ptrdiff_t>(s_.Lines.size() - kLogCap));
  }
}

void State::Finish(std::shared_ptr<const diag::Report> report) {
  std::lock_guard<std::mutex> lock(mu_);
  s_.Stage = StageDone;
  s_.Report = std::move(report);
}

bool State::IsRunning() const {
  std::lock_guard<std::mutex> lock(mu_);
  return s_.Stage == StageRunning;
}

std::shared_ptr<const diag::Report> State::CurrentReport() const {
  std::lock_guard<std::mutex> lock(mu_);
  // The shared pointer keeps the report alive for the caller even if a Reset follows.
  return s_.Report;
}

void State::SetSaved(const std::string& txtPath, const std::string& jsonPath,
                     const diag::MaybeError& err, const std::string& pngPath) {
  std::lock_guard<std::mutex> lock(mu_);
  if (err) {
    // Paths of an earlier successful save stay visible.
    s_.SaveErr = err->message;
    return;
  }
  // A successful save clears the error of an earlier failed one.
  s_.SaveErr.clear();
  s_.TxtPath = txtPath;
  s_.JSONPath = jsonPath;
  s_.PNGPath = pngPath;
}

std::string State::ReportPath() const {
  std::lock_guard<std::mutex> lock(mu_);
  return s_.TxtPath;
}

}  // namespace ui
