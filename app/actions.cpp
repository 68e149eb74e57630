// The shell's user actions. They run on the window thread; only Start hands
// work to another thread, and that worker meets the window only in the run
// state and in the wake request.
#include "app/actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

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
  if (!state || state->IsRunning()) return;  // one run at a time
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

void Actions::Save() {
  if (!state) return;
  auto report = state->CurrentReport();
  if (!report) return;
  const std::string dir = folder ? folder() : std::string();  // "": WriteReports chooses
  diag::SavedReports saved = write(dir, *report);
  // Beside the .txt wherever it landed, also when one of the two failed:
  // what could be saved is saved.
  const std::string png = PicturePathFor(saved.TxtPath);
  diag::MaybeError pictureErr = png.empty() || !picture ? std::nullopt : picture(png, *report);
  state->SetSaved(saved.TxtPath, saved.JSONPath, saved.err ? saved.err : pictureErr, png);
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
  return cb;
}

namespace {

// The program's full path found through PATH, as a shell would, so the
// child only needs execv (async-signal-safe) after fork.
std::string findInPath(const std::string& name) {
  const char* env = std::getenv("PATH");
  std::string_view dirs = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t i = 0;
  while (i <= dirs.size()) {
    std::size_t j = dirs.find(':', i);
    if (j == std::string_view::npos) j = dirs.size();
    std::string_view dir = dirs.substr(i, j - i);
    i = j + 1;
    std::string candidate(dir.empty() ? std::string_view(".") : dir);  // empty entry: here
    candidate += '/';
    candidate += name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

}  // namespace

void revealInFileManager(const std::string& path) {
  if (path.empty()) return;
  const std::string program = findInPath("xdg-open");
  if (program.empty()) return;
  const std::string folder = diag::FolderOf(path);
  // Everything the children use is prepared here: after fork only
  // async-signal-safe calls are allowed in a threaded process.
  char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(folder.c_str()), nullptr};

  // Double fork: the intermediate exits at once and is reaped right here,
  // so the opener is adopted by init and never becomes our zombie.
  const pid_t mid = fork();
  if (mid < 0) return;
  if (mid == 0) {
    const pid_t opener = fork();
    if (opener == 0) {
      setsid();
      const int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        if (devnull > STDERR_FILENO) close(devnull);
      }
      syscall(SYS_close_range, 3U, ~0U, 0U);  // the window's descriptors stay ours
      execv(program.c_str(), argv);
      _exit(127);
    }
    _exit(opener < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(mid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace app
