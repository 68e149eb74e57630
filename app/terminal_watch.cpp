// The terminal watch. The session measures on its own threads; this thread
// looks at its snapshot a few times a second, tells what changed, and ends
// it. One watcher thread takes SIGINT and SIGTERM (SignalsCancel).
#include "app/terminal_watch.h"

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <set>
#include <thread>

#include "app/terminal_run.h"
#include "app/terminal_signals.h"
#include "probe/cancel.h"
#include "report/exit_status.h"
#include "report/watch_render.h"
#include "text/i18n.h"
#include "ui/i18n.h"

namespace app {

namespace {

// After this many rounds with not one echo sent, ping cannot work here.
constexpr int64_t kRoundsBeforeNothing = 3;

std::string clockTime(int64_t wallMs) {
  const std::time_t secs = static_cast<std::time_t>(wallMs / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

bool exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool lockedByAnother(const diag::MaybeError& e) {
  return e && e->message.find("another copy") != std::string::npos;
}

// "hopwise-client: <message>" on one line, as the other roads say a failure.
void failureLine(std::FILE* err, const std::string& message) {
  std::string line = "hopwise-client: " + message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(err, "%s\n", line.c_str());
}

bool sentNothing(const diag::WatchState& s) {
  for (const diag::SummaryBucket& b : s.Summary.Buckets) {
    for (const diag::GroupBucket& g : b.Groups) {
      if (g.Sent > 0) return false;
    }
  }
  return true;
}

// The lines of what happened since the last look: episodes that began or
// ended, diagnoses that came in.
class EventTeller {
 public:
  EventTeller(std::FILE* err, const std::string& lang) : err_(err), lang_(lang) {}

  void tell(const diag::WatchState& s) {
    const diag::TextsIn t(lang_);
    const auto& episodes = s.Tracker.Episodes;
    for (std::size_t i = 0; i < episodes.size(); ++i) {
      const diag::Episode& e = episodes[i];
      if (i >= began_) {
        const std::string line =
            e.Kind == diag::kEpisodeLine
                ? t("watch.term.began.LINE", clockTime(e.StartWallMs))
                : t("watch.term.began." + e.Kind, clockTime(e.StartWallMs), diag::WatchGroupsText(e, lang_));
        std::fprintf(err_, "%s\n", line.c_str());
        began_ = i + 1;
      }
      if (!e.Open && ended_.insert(i).second) {
        std::fprintf(err_, "%s\n",
                     t("watch.term.ended", clockTime(e.EndWallMs), clockTime(e.StartWallMs),
                       diag::WatchDuration(e.EndMonoMs - e.StartMonoMs, lang_))
                         .c_str());
      }
    }
    for (const auto& [index, report] : s.Diagnoses) {
      if (!diagnosed_.insert(index).second || report.Conclusions.empty()) continue;
      const int64_t start = index < static_cast<int>(episodes.size()) ? episodes[index].StartWallMs : 0;
      std::fprintf(err_, "%s\n", t("watch.term.diag", clockTime(start), report.Conclusions[0].Title).c_str());
    }
    std::fflush(err_);
  }

 private:
  std::FILE* err_;
  std::string lang_;
  std::size_t began_ = 0;
  std::set<std::size_t> ended_;
  std::set<int> diagnosed_;
};

// The picture drawn for ExportWatch, its failure kept aside: the .txt and
// the .json are the watch, the picture only shows them.
struct PictureAside {
  WatchPictureFn draw;
  diag::MaybeError err;
  WatchPictureFn fn() {
    return [this](const std::string& path, const diag::WatchReport& w) -> diag::MaybeError {
      err = draw ? draw(path, w) : diag::MaybeError(diag::Error("no picture"));
      return std::nullopt;
    };
  }
};

std::string namesOf(const ExportedFiles& files, const diag::MaybeError& pictureErr) {
  std::string names = files.TxtPath + ", " + files.JSONPath;
  if (!files.PngPath.empty() && !pictureErr) names += ", " + files.PngPath;
  return names;
}

void tellPicture(std::FILE* err, const diag::MaybeError& pictureErr) {
  if (pictureErr)
    std::fprintf(err, "%s\n",
                 diag::TextsIn(diag::CurrentLang())("watch.term.nopicture", pictureErr->message).c_str());
}

// A journal left behind by a watch that did not finish: saved, then removed.
// False (having said why) when it must stay, and no new watch may start.
bool saveUnfinished(const std::string& path, const TerminalWatch& how, std::FILE* err) {
  const std::string& lang = diag::CurrentLang();
  diag::WatchJournal lock;  // held while it is read and saved: a copy starting now is refused
  if (diag::MaybeError e = diag::OpenJournal(lock, path)) {
    if (lockedByAnother(e)) {
      std::fprintf(err, "%s\n", diag::TextsIn(lang)("watch.term.locked").c_str());
    } else {
      std::fprintf(err, "%s\n",
                   diag::TextsIn(lang)("watch.term.unfinished.failed", path, e->message).c_str());
    }
    return false;
  }
  struct Unlock {
    diag::WatchJournal& j;
    ~Unlock() { diag::CloseJournal(j); }
  } unlock{lock};
  diag::WatchState state;
  if (diag::MaybeError e = diag::ReadUnfinishedWatch(path, state)) {
    std::fprintf(err, "%s\n", diag::TextsIn(lang)("watch.term.unfinished.failed", path, e->message).c_str());
    return false;
  }
  if (state.Tracker.Last) {  // a journal without a round holds nothing to save
    diag::CloseAll(state.Tracker);
    const diag::WatchReport watch = WatchReportOf(state, lang, how.customer);
    PictureAside picture{how.picture, std::nullopt};
    const ExportedFiles files =
        ExportWatch(TerminalFolder(how.outDir == "-" ? std::string() : how.outDir), watch, picture.fn());
    if (files.err) {
      std::fprintf(err, "%s\n",
                   diag::TextsIn(lang)("watch.term.unfinished.failed", path, files.err->message).c_str());
      return false;
    }
    std::fprintf(
        err, "%s\n",
        diag::TextsIn(lang)("watch.term.unfinished", watch.StartLocal, namesOf(files, picture.err)).c_str());
    tellPicture(err, picture.err);
  }
  diag::RemoveWatchFiles(path);
  return true;
}

}  // namespace

int WatchInTerminal(const TerminalWatch& how, std::FILE* out, std::FILE* err) {
  const std::string lang = diag::CurrentLang();
  const diag::TextsIn t(lang);
  const IgnoreBrokenPipe ignorePipe;
  auto stopToken = std::make_shared<diag::CancelToken>();
  const SignalsCancel signals(stopToken);  // before the session starts any thread

  WatchStart start;
  start.lang = lang;
  start.customer = how.customer;
  diag::WatchSetup setup = how.setup(start);
  const std::string journal = setup.JournalPath;
  if (exists(journal) && !saveUnfinished(journal, how, err)) return diag::kExitError;

  diag::WatchSession session;
  if (diag::MaybeError e = session.start(std::move(setup))) {
    if (lockedByAnother(e)) {
      std::fprintf(err, "%s\n", t("watch.term.locked").c_str());
    } else {
      failureLine(err, e->message);
    }
    return diag::kExitError;
  }
  std::fprintf(err, "%s\n",
               how.durationMs > 0 ? t("watch.term.start", diag::WatchDuration(how.durationMs, lang)).c_str()
                                  : t("watch.term.start.open").c_str());
  std::fflush(err);

  EventTeller events(err, lang);
  const auto began = std::chrono::steady_clock::now();
  auto lastProgress = began;
  for (;;) {
    if (stopToken->cancelled()) {
      std::fprintf(err, "%s\n", t("watch.term.stopping").c_str());
      break;
    }
    const diag::WatchSnapshot snap = session.snapshot();
    events.tell(snap.State);
    if (how.onTick) how.onTick(snap);
    if (!snap.Error.empty()) {
      std::fprintf(err, "%s\n", t("watch.term.journal", snap.Error).c_str());
      break;
    }
    if (snap.State.Rounds >= kRoundsBeforeNothing && sentNothing(snap.State)) {
      std::fprintf(err, "%s\n", t("watch.term.nothing").c_str());
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    const int64_t watchedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - began).count();
    if (how.durationMs > 0 && watchedMs >= how.durationMs) break;
    if (now - lastProgress >= how.progressEvery) {
      lastProgress = now;
      std::fprintf(
          err, "%s\n",
          t("watch.term.progress", diag::WatchDuration(watchedMs, lang), snap.State.Rounds,
            static_cast<int64_t>(snap.State.Tracker.Episodes.size()) + snap.State.Tracker.DroppedEpisodes)
              .c_str());
      std::fflush(err);
    }
    std::this_thread::sleep_for(how.tick);
  }
  session.stop();
  const diag::WatchSnapshot last = session.snapshot();
  events.tell(last.State);  // the episodes the stop ended
  const diag::WatchReport watch = WatchReportOf(last.State, lang, how.customer);

  int status = diag::ExitStatusFor(watch);
  std::string document;
  if (how.json) {
    if (diag::MaybeError e = diag::EncodeWatchJSON(watch, document)) {
      failureLine(err, e->message);
      status = diag::kExitError;
    } else {
      document += '\n';  // the record as the file holds it, and the line end a terminal needs
    }
  } else {
    document = diag::RenderWatchText(watch);
  }
  const bool printed = !document.empty() && WriteWhole(out, document);
  if (!document.empty() && !printed) {
    failureLine(err, "could not write the document to standard output");
    status = diag::kExitError;
  }

  if (how.outDir == "-") {
    if (printed && !journal.empty()) diag::RemoveWatchFiles(journal);
    return status;
  }
  PictureAside picture{how.picture, std::nullopt};
  const ExportedFiles files = ExportWatch(TerminalFolder(how.outDir), watch, picture.fn());
  if (files.err) {
    std::fprintf(err, "%s\n",
                 journal.empty() ? ui::Gt("save.failed", files.err->message).c_str()
                                 : t("watch.term.failed", journal, files.err->message).c_str());
    return diag::kExitError;
  }
  if (!journal.empty()) diag::RemoveWatchFiles(journal);
  std::fprintf(err, "%s\n", t("watch.term.saved", namesOf(files, picture.err)).c_str());
  tellPicture(err, picture.err);
  return status;
}

}  // namespace app
