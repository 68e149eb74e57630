// What the window shows of a watch: taken once a frame from the running
// watch's snapshot (diag::WatchSession::snapshot) and its report assembled
// from it, by whoever runs the watch; the screens draw from this alone.
#pragma once

#include <string>

#include "report/watch_report.h"

namespace ui {

struct WatchShown {
  bool Active = false;   // a watch is on screen: running, or stopped and not yet left
  bool Running = false;  // its rounds go on
  bool Paused = false;
  bool Diagnosing = false;  // a full test is being taken for an episode
  std::string Error;        // why it could not start, or its journal's last failure
  diag::WatchReport Report;
  // The last export: its folder, or its failure.
  std::string ExportedTo, ExportErr;
  // The start screen's offer: a watch left unfinished by an earlier start.
  bool Unfinished = false;
};

}  // namespace ui
