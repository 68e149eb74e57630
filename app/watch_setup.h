// What a watch is started with, for the window and the terminal alike: the
// built-in targets, this machine's router, the program's ping, the journal
// in the state folder, and a full diagnosis (in the watch's language) for
// each episode. And the head of the watch's report.
#pragma once

#include <chrono>
#include <string>

#include "engine/watch_session.h"
#include "probe/probe_env.h"
#include "report/watch_report.h"

namespace app {

struct WatchStart {
  std::string lang;      // the watch's language: its report and its diagnoses
  std::string customer;  // as typed in the window, or -name
  bool continueUnfinished = false;  // go on with the journal left unfinished
  diag::ProbeEnv env;    // the probes' environment: the program's own by default
};

// The journal's path: JournalFolder()/kJournalFileName; "" when there is no
// folder for it (no home, no XDG_STATE_HOME), and then the watch keeps no
// journal.
std::string WatchJournalPath();

// Whether a watch left its journal behind (it crashed, the power went, the
// window was closed before its export): the next start offers it.
bool HasUnfinishedWatch();

diag::WatchSetup MakeWatchSetup(const WatchStart& how);

// The report's head: version, language, customer, this machine, and its
// start (StartWallMs and the stamps) from `startWallMs`, Unix milliseconds.
diag::WatchReport WatchHead(const std::string& lang, const std::string& customer, int64_t startWallMs);

// The whole watch report of a state: the head, with the watch's start taken
// from its rounds (now when there is none yet).
diag::WatchReport WatchReportOf(const diag::WatchState& state, const std::string& lang,
                                const std::string& customer);

}  // namespace app
