// The paths of a run: every datacenter path traced side by side, and every
// router they show pinged once, with as many echo requests as the paths that
// pass it would have given it. A router on six
// paths is one address: one series of echoes, never six at once, and the
// same figures in every path. The datacenter targets are never pinged here:
// as the last hop of their path they show their own series.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/outage.h"
#include "engine/run.h"
#include "report/report.h"

namespace diag {

struct TraceRecord {
  std::vector<std::string> Hops;  // one per hop; empty text for a hop that never answered
  std::string Error;              // in the run's language; empty when it traced
  diag::Cause Cause = diag::Cause::None;
  int64_t StartMs = -1, EndMs = -1;  // when it ran, after the run's start
  bool Repeated = false;             // traced again after an outage ran into it
};

struct PathSurvey {
  std::vector<Target> Traced;         // the traced targets, in table order
  std::vector<TraceRecord> Traces;    // one per traced target
  std::map<std::string, std::vector<Sample>> Echoes;  // every router's echo results, in time order
  std::map<std::string, std::string> Names;           // reverse names of every address shown
};

// Traces the targets `which` (indexes into survey.Traced) at once, at most
// `Parallel` at a time (one at a time with a program whose traces would take
// one another's answers, probe/dialect.h), then pings every router of those traces that has no
// series yet, and looks up the names of their addresses. `targets` are the
// addresses measured on their own, which are never pinged here.
void TraceAndPing(PathSurvey& survey, const std::vector<std::size_t>& which,
                  const std::set<std::string>& targets, const RunProbes& probes);

// The traces that an outage ran into: they may show stars where routers
// answer.
std::vector<std::size_t> TracesHitBy(const PathSurvey& survey, const std::vector<Outage>& outages);

// Sends every router whose echoes an outage covered as many fresh ones, up
// to `most`, at most `Parallel` routers at a time.
void RemeasureRouters(PathSurvey& survey, const std::vector<Outage>& outages, int64_t most,
                      const RunProbes& probes);

// The paths as the report shows them, in table order: each hop, at its first
// place in its path, with the figures of every echo result its address gave
// outside the outages (its own series, or a target's), unclassified. A
// router's own echoes count only where the targets' rounds measured the line
// beside them, within a quarter second, not while the rounds paused. A trace
// that failed or showed no hop keeps its error.
List<Path> AssemblePaths(const PathSurvey& survey, const List<Result>& targets,
                         const std::vector<Outage>& outages, std::string_view lang);

}  // namespace diag
