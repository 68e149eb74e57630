// The diagnostic run: measures the built-in targets, traces every datacenter
// path and returns a complete, concluded report.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// window switches to meanwhile. Inside a cancellable run
// (probe/cancel.h) a cancel ends it early, with every probe child killed and
// reaped, and the result is empty: a cut-short report is never handed out.
// The probes run in the program's own environment (ProbeEnv{}).
std::shared_ptr<const Report> Run(const Options& options, const ProgressFn& progress = nullptr);

// Error texts, labels and notes come out in `lang`, the run's language; the
// probes are the programs the run's check found (probe/probe_check.h), run in `env`.
List<Result> measureTargets(const std::vector<Target>& targets, int64_t count,
                            std::chrono::nanoseconds timeout, int64_t parallel,
                            std::string_view lang, PingDialect ping, const ProbeEnv& env);

// The same with a count of its own for each target.
List<Result> measureEach(const std::vector<Target>& targets, const std::vector<int64_t>& counts,
                         std::chrono::nanoseconds timeout, int64_t parallel, std::string_view lang,
                         PingDialect ping, const ProbeEnv& env);

// One traced path with its hops pinged, not yet judged: a router is judged
// on everything it answered in the whole run (PoolAndClassify), so the paths
// are classified once, after the last is traced.
Path buildPath(const Target& target, int64_t hopPackets, std::chrono::nanoseconds timeout,
               int64_t maxTTL, int64_t parallel, std::string_view lang, const ProbeTools& tools,
               const ProbeEnv& env);

// Run over explicit target tables, with the probes in `env` (tests and the
// lab drive this seam).
std::shared_ptr<const Report> runWithTargets(const Options& options, const ProgressFn& progress,
                                             const std::vector<Target>& control,
                                             const std::vector<Target>& datacenter,
                                             const ProbeEnv& env);

}  // namespace diag
