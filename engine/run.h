// The diagnostic run: measures the built-in targets, traces every datacenter
// path and returns a complete, concluded report.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/settings.h"
#include "probe/dialect.h"
#include "probe/probe_env.h"
#include "report/report.h"

namespace diag {

// phase (1..3), total, done, label, line. Called only on the task running Run.
using ProgressFn = std::function<void(int phase, int total, int done, const std::string& label,
                                      const std::string& line)>;

// The built-in target tables.
const std::vector<Target>& ControlTargets();
const std::vector<Target>& DatacenterTargets();

// Blocking; never fails. `progress` may be empty. The run speaks the language
// current when it starts, in its report and its progress lines, whatever the
// window switches to meanwhile. Inside a cancellable run (probe/cancel.h) a
// cancel ends it early, with every probe child killed and reaped, and the
// result is empty: a cut-short report is never handed out. The probes run in
// the program's own environment (ProbeEnv{}).
std::shared_ptr<const Report> Run(const Options& options, const ProgressFn& progress = nullptr);

// What every probe of one run is sent with: its settings, its language (of
// the error texts), the programs its check found (probe/probe_check.h) and
// the environment they run in, whose origin is the run's start.
struct RunProbes {
  RunSettings settings;
  std::string lang;
  ProbeTools tools;
  ProbeEnv env;
};

// Pings every target at once, `counts[i]` echo requests to the i-th, and
// returns their results in the targets' order. All at once on purpose: the
// groups are measured at the same moments, so that loss which hits them all
// at once can be told for what it is.
List<Result> measureEach(const std::vector<Target>& targets, const std::vector<int64_t>& counts,
                         const RunProbes& probes);

// Run over explicit target tables, with the probes in `env` (tests and the
// lab drive this seam).
std::shared_ptr<const Report> runWithTargets(const Options& options, const ProgressFn& progress,
                                             const std::vector<Target>& control,
                                             const std::vector<Target>& datacenter,
                                             const ProbeEnv& env);

}  // namespace diag
