// The things the window's buttons ask the shell to do: start a diagnosis on
// a worker thread, cancel it, save the report files and the picture of the
// paths, open their folder, and return to the start screen. And the watch:
// start it, stop, pause and resume it, export it, and the watch a journal
// left unfinished.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/report_export.h"
#include "app/watch_export.h"
#include "app/watch_setup.h"
#include "engine/run.h"
#include "probe/cancel.h"
#include "report/report.h"
#include "ui/state.h"
#include "ui/ui.h"

namespace app {

using RunFn = std::function<std::shared_ptr<const diag::Report>(const diag::Options&,
                                                                 const diag::ProgressFn&)>;

// What the actions work on. The worker thread copies the shared pointers and
// the functions it needs, so it never outlives its data.
struct Actions {
  std::shared_ptr<ui::State> state;
  // The customer name as typed in the window (the UI exists before any click).
  std::function<std::string()> clientName;
  // Asks the window for a new frame; must be safe from any thread.
  std::function<void()> wake;
  // Seams for tests; the program uses the engine's own.
  RunFn run = [](const diag::Options& o, const diag::ProgressFn& p) { return diag::Run(o, p); };
  WriteFn write = ReportWriter();
  PictureFn picture = PictureWriter();
  // The folder to save in; unset: the one WriteReports chooses (diag::ReportFolder).
  std::function<std::string()> folder;

  // How long Cancel waits for the worker to have killed its probes.
  std::chrono::milliseconds cancelWait{2000};
  // How long Close waits for the same: the process ends right after, and a
  // probe child must not outlive the window by more than about a second.
  std::chrono::milliseconds closeWait{900};

  void Start(bool quick);
  // Ends the run in progress: back to the start screen at once, the
  // worker's probes killed, its report never shown.
  void Cancel();
  // Writes the .txt and the .json, then the picture of the paths beside
  // them, and records the outcome: the first failure, or the three paths.
  void Save();
  // The window has closed: the run in progress ends as with Cancel, its
  // probe children killed and reaped before this returns (within closeWait).
  // The state is left as it is; nothing draws it any more.
  void Close();
  void Reveal();
  void Again();

  // The watch. Its seams for tests; the program's own by default.
  std::optional<int64_t> watchOnStart;  // -watch: a watch started when the window shows, in ms (0 until stopped)
  std::function<diag::WatchSetup(const WatchStart&)> watchSetup = MakeWatchSetup;
  std::function<std::string()> watchJournal = WatchJournalPath;
  WatchPictureFn watchPicture = WatchPictureWriter();
  std::function<void(const std::string& title, const std::string& body)> notify;  // unset: NotifyDesktop
  // How often the watch's own thread looks at it: the window is woken to
  // draw it, a new episode is told to the desktop, a duration ends it.
  std::chrono::milliseconds watchTick{1000};

  // Starts a watch in the window's language with the name typed (0: until
  // stopped; a duration ends it by itself). Not while a test runs, nor
  // beside another watch; a failure to start is shown on the start screen.
  void StartWatch(int64_t durationMs);
  // Ends the rounds and keeps everything: the screen stays with the
  // finished watch, its journal stays until an export.
  void StopWatch();
  void PauseWatch();
  void ResumeWatch();
  // Saves the watch as it is now (running or stopped) with ExportWatch;
  // a stopped watch's journal goes once it is saved.
  void ExportWatchNow();
  // Leaves the stopped watch's screen for the start screen.
  void LeaveWatch();
  // The watch a journal left: exported (its journal then removed), taken up
  // again, or left for a later start.
  void ExportUnfinished();
  void ContinueUnfinished();
  void DismissUnfinished();
  // What the window shows of the watch this frame (the session's snapshot);
  // the first call starts the watch watchOnStart asks for.
  ui::WatchShown WatchNow();

  // The actions as the interface's callbacks (they refer to *this).
  ui::Callbacks callbacks();

  // The run in progress as the window thread holds it (defined in actions.cpp).
  struct Worker;
  std::shared_ptr<Worker> worker;
  // The watch on screen, with its thread (defined in watch_actions.cpp).
  struct Watching;
  std::shared_ptr<Watching> watching;
  struct WatchNews {
    std::string exportedTo, exportErr, startErr;  // of the unfinished watch's export, or a failed start
    std::optional<bool> unfinished;               // unknown until asked (a file looked for)
    bool dismissed = false;
  } watchNews;

 private:
  void beginWatch(int64_t durationMs, bool continueUnfinished);
};

// Starts "xdg-open <folder of path>" detached (diag::SpawnDetached); does
// nothing for an empty path. Failures are silent.
void revealInFileManager(const std::string& path);

}  // namespace app
