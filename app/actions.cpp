// The shell's user actions. They run on the window thread; only Start hands
// work to another thread, and that worker meets the window only in the run
// state and in the wake request.
#include "app/actions.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "probe/command.h"
#include "report/paths.h"

namespace app {

// A worker's cancellation token and the news that it has ended, shared by
// the worker and the window thread.
struct Actions::Worker {
  std::shared_ptr<diag::CancelToken> cancel = std::make_shared<diag::CancelToken>();
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;

  void end() {
    {
      std::lock_guard lock(mu);
      ended = true;
    }
    cv.notify_all();
  }
  bool waitEnded(std::chrono::milliseconds bound) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, bound, [this] { return ended; });
  }
};

void Actions::Start(bool quick) {
  if (!state || state->IsRunning() || watching) return;  // one run at a time, a watch being one
  const ui::RunTicket ticket = state->Reset(ui::StageRunning);

  diag::Options options;  // every other field 0: the engine's defaults
  options.Customer = clientName ? clientName() : std::string();
  options.Quick = quick;

  auto st = state;
  auto wakeUp = wake;
  auto runFn = run;
  auto w = std::make_shared<Worker>();
  try {
    std::thread([st, wakeUp, runFn, options, ticket, w] {
      diag::CancelScope scope(w->cancel);
      // After a cancel the state belongs to the start screen or to a newer
      // run: this worker's progress and report are dropped there.
      diag::ProgressFn progress = [&](int phase, int total, int done, const std::string& label,
                                      const std::string& line) {
        if (st->OnProgressFor(ticket, phase, total, done, label, line) && wakeUp) wakeUp();
      };
      auto report = runFn(options, progress);
      if (!w->cancel->cancelled() && st->FinishFor(ticket, std::move(report)) && wakeUp) wakeUp();
      w->end();
    }).detach();
    worker = std::move(w);
  } catch (const std::system_error&) {
    // No thread to be had: leave the start screen as it was rather than show
    // a progress screen that nothing will ever finish.
    state->Reset(ui::StageIdle);
  }
}

void Actions::Cancel() {
  if (!state || !state->IsRunning()) return;
  state->Reset(ui::StageIdle);  // from here on the worker reaches nothing
  if (!worker) return;
  worker->cancel->cancel();
  // Every wait of the run looks at its token every few milliseconds, so the
  // probes are killed and reaped before the start screen is drawn. The bound
  // only keeps a wedged worker from freezing the window; it then ends alone.
  worker->waitEnded(cancelWait);
  worker.reset();
}

void Actions::Close() {
  // Every run ends with its window; a watch is stopped, its journal kept
  // for the next start. (A watch kept going minimised never closed the
  // window: the close question left it open.)
  watching.reset();
  if (!worker) return;
  worker->cancel->cancel();
  // Killed within kCancelCheck of the cancel; the bound only keeps a wedged
  // worker from holding the exit.
  worker->waitEnded(closeWait);
  worker.reset();
}

void Actions::Save() {
  if (!state) return;
  auto report = state->CurrentReport();
  if (!report) return;
  const std::string dir = folder ? folder() : std::string();  // "": WriteReports chooses
  const ExportedFiles files = ExportReport(dir, *report, write, picture);
  state->SetSaved(files.TxtPath, files.JSONPath, files.err, files.PngPath);
}

void Actions::Reveal() {
  if (!state) return;
  revealInFileManager(state->ReportPath());
}

void Actions::Again() {
  if (!state) return;
  state->Reset(ui::StageIdle);
}

ui::Callbacks Actions::callbacks() {
  ui::Callbacks cb;
  cb.Start = [this](bool quick) { Start(quick); };
  cb.Save = [this] { Save(); };
  cb.Reveal = [this] { Reveal(); };
  cb.Again = [this] { Again(); };
  cb.Cancel = [this] { Cancel(); };
  cb.Watch.Shown = [this] { return WatchNow(); };
  cb.Watch.Start = [this] { StartWatch(0); };
  cb.Watch.Stop = [this] { StopWatch(); };
  cb.Watch.Pause = [this] { PauseWatch(); };
  cb.Watch.Resume = [this] { ResumeWatch(); };
  cb.Watch.Export = [this] { ExportWatchNow(); };
  cb.Watch.Leave = [this] { LeaveWatch(); };
  cb.Watch.ExportUnfinished = [this] { ExportUnfinished(); };
  cb.Watch.ContinueUnfinished = [this] { ContinueUnfinished(); };
  cb.Watch.DismissUnfinished = [this] { DismissUnfinished(); };
  return cb;
}

void revealInFileManager(const std::string& path) {
  if (path.empty()) return;
  // A desktop without an opener (or one that cannot be started) leaves the
  // button without effect; the report files are saved all the same.
  (void)diag::SpawnDetached("xdg-open", {diag::FolderOf(path)});
}

}  // namespace app
