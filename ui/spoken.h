// What screen readers are told in words where the window shows it in
// shapes, colours and places: a conclusion card as one unit, a path with
// each hop's state, the verdict when the results appear, and the notices
// (a screen shown, an export, a cancelled test). Every text is in the
// language named, from the window's text table.
#pragma once

#include <string>

#include "report/report.h"
#include "report/watch.h"
#include "ui/state.h"

namespace ui {

// "WARNING. <title>. <measured> Confidence: HIGH - <why>. WHAT TO DO: <action>"
std::string cardSpeech(const diag::Conclusion& c, const std::string& lang);

// "<label>: 5 hops, loss starts at hop 4, between A and B. Hop 1, <address>:
// No loss. ..." (or why the path could not be traced).
std::string pathSpeech(const diag::Path& p, const std::string& lang);

// "Result: CRITICAL. <first title>, warning. <second title>, info."
std::string verdictSpeech(const diag::Report& r, const std::string& lang);

// "The path to each datacenter: 6 paths"
std::string pathsScreenSpeech(const diag::Report& r, const std::string& lang);

// "Report saved: <name>.txt, .json and .png in <folder>", or the error;
// empty while nothing was exported.
std::string exportSpeech(const Snapshot& s, const std::string& lang);

// "New episode: 20:14 for 2 min, ORLANDO only"
std::string newEpisodeSpeech(const diag::Episode& e, const std::string& lang);

}  // namespace ui
