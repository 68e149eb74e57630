// A watch's setup and its report's head.
#include "app/watch_setup.h"

#include <unistd.h>

#include "engine/run.h"
#include "engine/start_stamp.h"
#include "engine/watch_rounds.h"
#include "probe/default_route.h"
#include "probe/dialect.h"
#include "report/watch_journal.h"

namespace app {
namespace {

int64_t wallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch()).count();
}

// The ping the monitor uses: the one `ping -V` names, else iputils' (which
// Debian's ping is, and whose arguments the others mostly take too).
diag::PingDialect pingDialect() {
  if (auto v = diag::AskVersion("ping")) {
    if (auto d = diag::PingDialectOf(*v)) return *d;
  }
  return diag::PingDialect::Iputils;
}

}  // namespace

std::string WatchJournalPath() {
  const std::string folder = diag::JournalFolder();
  return folder.empty() ? std::string() : folder + "/" + diag::kJournalFileName;
}

bool HasUnfinishedWatch() {
  const std::string path = WatchJournalPath();
  return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

diag::WatchSetup MakeWatchSetup(const WatchStart& how) {
  diag::WatchSetup setup;
  setup.Monitor.Control = diag::ControlTargets();
  setup.Monitor.Datacenter = diag::DatacenterTargets();
  setup.Monitor.Gateway = diag::DefaultGateway();
  setup.Monitor.Ping = pingDialect();
  setup.Monitor.Lang = how.lang;
  setup.Monitor.Env = how.env;
  setup.JournalPath = WatchJournalPath();
  setup.Continue = how.continueUnfinished;
  setup.FindGateway = [] { return diag::DefaultGateway(); };
  const std::string customer = how.customer;
  // A full diagnosis, not the quick test: an episode is what the customer
  // needs support to see, and it is taken at most every few minutes.
  setup.Diagnose = [customer](const diag::ProbeEnv& env) {
    diag::Options options;  // every other field 0: the engine's defaults
    options.Customer = customer;
    return diag::runWithTargets(options, nullptr, diag::ControlTargets(), diag::DatacenterTargets(), env);
  };
  return setup;
}

diag::WatchReport WatchHead(const std::string& lang, const std::string& customer, int64_t startWallMs) {
  diag::WatchReport w;
  w.Version = diag::kWatchVersion;
  w.Language = lang;
  w.Customer = customer;
  w.Machine = diag::HostName();
  const diag::StartStamp stamp =
      diag::StampOf(std::chrono::system_clock::time_point(std::chrono::milliseconds(startWallMs)));
  w.StartUTC = stamp.UTC;
  w.StartLocal = stamp.Local;
  w.LocalZone = stamp.Zone;
  w.StartWallMs = startWallMs;
  w.IntervalMs = diag::kRoundInterval.count();
  return w;
}

diag::WatchReport WatchReportOf(const diag::WatchState& state, const std::string& lang,
                                const std::string& customer) {
  // The wall clock at the watch's origin, from its latest round (a clock
  // that jumped since then moved the labels, never the intervals).
  int64_t start = wallNowMs();
  if (state.Tracker.Last) start = state.Tracker.Last->WallMs - state.Tracker.Last->MonoMs;
  return diag::AssembleWatch(state, WatchHead(lang, customer, start));
}

}  // namespace app
