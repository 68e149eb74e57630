// -watch without a display: the watch from the terminal, without touching
// any window library. Progress goes to standard error (a line when it starts,
// one a minute with how long it has watched, its rounds and its episodes, and
// one as each episode begins and ends or gets its diagnosis), the watch's
// .txt summary (or with -json its .json) to standard output at the end, and
// its three files (ExportWatch) to the working directory or -out (-out -:
// none). The exit status says what it found (report/exit_status.h).
//
// It ends when its duration is reached, when its journal can take no more
// (a day, or its disk budget), when nothing at all can be measured (ping
// cannot work here: status 5 after the first rounds), or on Ctrl+C or
// SIGTERM, which stop the watch and keep it: everything measured is saved
// and the summary printed. A second Ctrl+C or SIGTERM while it stops and
// saves is ignored, so the files are always written whole; stopping takes at
// most a round's reply wait and the cancel of a diagnosis under way.
//
// The journal (in JournalFolder()) is what survives a crash:
// - A journal left by a watch that did not finish is exported first, under
//   the names of its own start, in the current language, with the customer
//   as given, and its files are removed only once its .txt and .json are
//   saved. With -out - it is still saved, into the working directory: a
//   watch is never dropped unseen. If it cannot be read or saved it is kept
//   and no new watch starts (status 1), since a new watch would write into
//   the same journal.
// - The watch's own journal is removed once its .txt and .json are saved
//   (with -out -: once its summary is printed); otherwise it is kept, and
//   the next watch offers it again.
// - A journal held by a running copy of the program is left alone: "another
//   copy of hopwise-client is watching", status 1.
// The picture is a view of the .json (-report FILE -picture draws it again):
// when it alone cannot be drawn that is one line on standard error, and
// neither the status nor the journal's removal change.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "app/watch_export.h"
#include "app/watch_setup.h"

namespace app {

struct TerminalWatch {
  int64_t durationMs = 0;  // 0: until stopped
  bool json = false;       // the .json on standard output instead of the summary
  std::string customer;    // as typed in the window's field: kept exactly
  std::string outDir;      // "" the working directory, "-" no files
  // Seams for tests; the program uses its own.
  std::function<diag::WatchSetup(const WatchStart&)> setup = MakeWatchSetup;
  WatchPictureFn picture = WatchPictureWriter();
  std::chrono::milliseconds progressEvery{60'000};         // between progress lines
  std::chrono::milliseconds tick{250};                     // how often the watch is looked at
  std::function<void(const diag::WatchSnapshot&)> onTick;  // called each time it is looked at
};

// Watches in the current language and returns the exit status. SIGINT and
// SIGTERM are taken by the watch while it lasts (as RunInTerminal takes
// them: the calling thread must be the only one); they are as before
// afterwards.
int WatchInTerminal(const TerminalWatch& how, std::FILE* out, std::FILE* err);

}  // namespace app
