// The things the window's buttons ask the shell to do: start a diagnosis on
// a worker thread, cancel it, save the report files and the picture of the
// paths, open their folder, and return to the start screen.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/report_export.h"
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

  // The actions as the interface's callbacks (they refer to *this).
  ui::Callbacks callbacks();

  // The run in progress as the window thread holds it (defined in actions.cpp).
  struct Worker;
  std::shared_ptr<Worker> worker;
};

// Starts "xdg-open <folder of path>" detached (diag::SpawnDetached); does
// nothing for an empty path. Failures are silent.
void revealInFileManager(const std::string& path);

}  // namespace app
