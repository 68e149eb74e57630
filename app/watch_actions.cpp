// The window's watch: the session, and the one thread it adds, which
// looks at the watch once a tick to wake the window, tell the desktop of a
// new episode and end a watch whose time is up. The window thread reads
// the session only through its snapshot.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/actions.h"
#include "app/desktop_notice.h"
#include "report/paths.h"
#include "report/watch_render.h"
#include "text/i18n.h"
#include "ui/i18n.h"

namespace app {

struct Actions::Watching {
  diag::WatchSession session;
  std::string lang, customer, journal;
  int64_t durationMs = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  std::mutex mu;  // guards everything below but the thread itself
  std::condition_variable cv;
  bool quit = false;     // the thread is to end
  bool stopped = false;  // the session was stopped
  std::string exportedTo, exportErr;
  std::thread ticker;  // owned here: joined by the destructor
  std::mutex stopMu;   // one stop() at a time: the window's and the thread's

  void stop() {
    std::lock_guard once(stopMu);
    {
      std::lock_guard lock(mu);
      if (stopped) return;
    }
    session.stop();  // bounded: the monitor and a diagnosis look at their tokens
    std::lock_guard lock(mu);
    stopped = true;
  }
  bool isStopped() {
    std::lock_guard lock(mu);
    return stopped;
  }
  // The thread's loop: every tick, or at once when told to quit.
  void tick(std::chrono::milliseconds every, const std::function<void()>& wake,
            const std::function<void(const std::string&, const std::string&)>& notify) {
    std::size_t told = session.snapshot().State.Tracker.Episodes.size();  // a continued watch's are old news
    for (;;) {
      {
        std::unique_lock lock(mu);
        if (cv.wait_for(lock, every, [this] { return quit; })) return;
      }
      const diag::WatchSnapshot snap = session.snapshot();
      const std::vector<diag::Episode>& episodes = snap.State.Tracker.Episodes;
      for (; told < episodes.size(); ++told)
        if (notify) notify(ui::GtIn(lang, "notify.episode"), diag::WatchEpisodeItem(episodes[told], lang));
      if (durationMs > 0 &&
          std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(durationMs))
        stop();
      if (wake) wake();
      if (isStopped()) return;  // nothing changes any more
    }
  }
  ~Watching() {
    {
      std::lock_guard lock(mu);
      quit = true;
    }
    cv.notify_all();
    if (ticker.joinable()) ticker.join();
    stop();
  }
};

void Actions::StartWatch(int64_t durationMs) { beginWatch(durationMs, false); }

void Actions::ContinueUnfinished() { beginWatch(0, true); }

void Actions::beginWatch(int64_t durationMs, bool continueUnfinished) {
  if (watching || (state && state->IsRunning())) return;
  watchNews = WatchNews{};
  auto w = std::make_shared<Watching>();
  w->lang = diag::CurrentLang();
  w->customer = clientName ? clientName() : std::string();
  w->durationMs = std::max<int64_t>(0, durationMs);
  WatchStart how;
  how.lang = w->lang;
  how.customer = w->customer;
  how.continueUnfinished = continueUnfinished;
  diag::WatchSetup setup = watchSetup(how);
  w->journal = setup.JournalPath;
  if (diag::MaybeError err = w->session.start(std::move(setup))) {
    watchNews.startErr = err->message;
    return;  // w's destructor stops what started
  }
  auto notifyFn = notify ? notify : [](const std::string& t, const std::string& b) { NotifyDesktop(t, b); };
  try {
    Watching* raw = w.get();
    w->ticker = std::thread(
        [raw, every = watchTick, wakeUp = wake, notifyFn] { raw->tick(every, wakeUp, notifyFn); });
  } catch (const std::system_error& e) {
    watchNews.startErr = e.what();
    return;
  }
  watching = std::move(w);
}

void Actions::StopWatch() {
  if (watching) watching->stop();
}

void Actions::PauseWatch() {
  if (watching && !watching->isStopped()) watching->session.pause();
}

void Actions::ResumeWatch() {
  if (watching && !watching->isStopped()) watching->session.resume();
}

void Actions::ExportWatchNow() {
  if (!watching) return;
  Watching& w = *watching;
  const bool stopped = w.isStopped();
  const diag::WatchReport report = WatchReportOf(w.session.snapshot().State, w.lang, w.customer);
  const ExportedFiles files = ExportWatch(folder ? folder() : std::string(), report, watchPicture);
  // Saved whole: a finished watch is not offered again. A running one keeps
  // its journal, which it goes on writing.
  if (!files.err && stopped && !w.journal.empty()) diag::RemoveWatchFiles(w.journal);
  std::lock_guard lock(w.mu);
  w.exportedTo = files.err ? "" : diag::FolderOf(files.TxtPath);
  w.exportErr = files.err ? files.err->message : "";
}

void Actions::LeaveWatch() {
  if (!watching || !watching->isStopped()) return;
  watching.reset();
  watchNews = WatchNews{};  // its journal, unless exported, is offered now
}

void Actions::ExportUnfinished() {
  const std::string journal = watchJournal ? watchJournal() : std::string();
  watchNews.exportedTo.clear();
  watchNews.exportErr.clear();
  diag::WatchState st;
  if (diag::MaybeError err =
          journal.empty() ? diag::Error("no journal") : diag::ReadUnfinishedWatch(journal, st)) {
    watchNews.exportErr = err->message;
    return;
  }
  const diag::WatchReport report =
      WatchReportOf(st, diag::CurrentLang(), clientName ? clientName() : std::string());
  const ExportedFiles files = ExportWatch(folder ? folder() : std::string(), report, watchPicture);
  if (files.err) {
    watchNews.exportErr = files.err->message;
    return;
  }
  diag::RemoveWatchFiles(journal);
  watchNews.exportedTo = diag::FolderOf(files.TxtPath);
  watchNews.unfinished = false;
}

void Actions::DismissUnfinished() { watchNews.dismissed = true; }

ui::WatchShown Actions::WatchNow() {
  if (watchOnStart) {
    const int64_t duration = *watchOnStart;
    watchOnStart.reset();
    StartWatch(duration);
  }
  ui::WatchShown shown;
  if (!watching) {
    if (!watchNews.unfinished) {
      const std::string journal = watchJournal ? watchJournal() : std::string();
      watchNews.unfinished = !journal.empty() && ::access(journal.c_str(), F_OK) == 0;
    }
    shown.Unfinished = *watchNews.unfinished && !watchNews.dismissed;
    shown.ExportedTo = watchNews.exportedTo;
    shown.ExportErr = watchNews.exportErr;
    shown.Error = watchNews.startErr;
    return shown;
  }
  Watching& w = *watching;
  const diag::WatchSnapshot snap = w.session.snapshot();
  shown.Active = true;
  shown.Paused = snap.Paused;
  shown.Diagnosing = snap.Diagnosing;
  shown.Error = snap.Error;
  shown.Report = WatchReportOf(snap.State, w.lang, w.customer);
  std::lock_guard lock(w.mu);
  shown.Running = !w.stopped;
  shown.ExportedTo = w.exportedTo;
  shown.ExportErr = w.exportErr;
  return shown;
}

}  // namespace app
