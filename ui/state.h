// The run state shared by the diagnostic worker and the window, and the
// per-frame copy the window draws from.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "report/report.h"
#include "text/error.h"

namespace ui {

enum Stage : int { StageIdle = 0, StageRunning = 1, StageDone = 2 };

// The most log lines kept; older ones are dropped.
inline constexpr std::size_t kLogCap = 400;

struct Snapshot {
  int Stage = StageIdle;
  int Phase = 0;
  int Done = 0;
  int Total = 0;
  std::string Label;
  std::vector<std::string> Lines;
  std::shared_ptr<const diag::Report> Report;
  std::string TxtPath;
  std::string JSONPath;
  std::string PNGPath;  // the picture of the paths, when one was saved
  std::string SaveErr;
};

// Share of the whole run that is complete, 0 to 1, for the progress bar.
float Fraction(const Snapshot& s);

// Names one content of the state, from one Reset to the next. A worker
// holds the ticket of the run it was started for; once the window has reset
// the state (a cancel, a new run) that ticket is stale and the worker's late
// progress and result go nowhere.
using RunTicket = std::uint64_t;

// Every operation holds the one lock for its whole body and calls out to nothing.
class State {
 public:
  Snapshot snapshot() const;
  // Returns the ticket of the new content.
  RunTicket Reset(int stage);
  void OnProgress(int phase, int total, int done, const std::string& label,
                  const std::string& line);
  void Finish(std::shared_ptr<const diag::Report> report);
  // The same for the worker of one run: they do nothing, and return false,
  // unless the state still holds that run.
  bool OnProgressFor(RunTicket run, int phase, int total, int done, const std::string& label,
                     const std::string& line);
  bool FinishFor(RunTicket run, std::shared_ptr<const diag::Report> report);
  bool IsRunning() const;
  std::shared_ptr<const diag::Report> CurrentReport() const;
  // The outcome of an export: the files written, or the first failure.
  void SetSaved(const std::string& txtPath, const std::string& jsonPath, const diag::MaybeError& err,
                const std::string& pngPath = "");
  std::string ReportPath() const;

 private:
  void progressLocked(int phase, int total, int done, const std::string& label,
                      const std::string& line);

  mutable std::mutex mu_;
  Snapshot s_;
  RunTicket ticket_ = 0;
};

}  // namespace ui
