// The paths of a run: traces side by side, each router pinged once.
#include "engine/path_survey.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "probe/bounded_tasks.h"
#include "probe/probe_unix.h"
#include "probe/rdns.h"
#include "probe/stats.h"
#include "report/causes.h"

namespace diag {
namespace {

int64_t msSince(std::chrono::steady_clock::time_point origin) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin)
      .count();
}

// One router's series: as many echo requests as the paths that show it would
// have sent it each, so that a router every path passes is weighed on as many
// echoes as before, in one series instead of six: the loss that starts at a
// shared router is told from chance only with that many.
int64_t routerCount(int64_t paths, const RunSettings& s) { return s.HopPackets * std::max<int64_t>(paths, 1); }

struct RouterJob {
  std::string ip;
  int64_t count = 0;  // 0: a target's address, only its name is looked up
  bool named = false;  // its name is known already
};

// Pings (and names) every job at once, at most `Parallel` at a time, and
// adds the results to the survey.
void runRouterJobs(PathSurvey& survey, const std::vector<RouterJob>& jobs, const RunProbes& probes) {
  std::vector<Ping> pings(jobs.size());
  std::vector<std::string> names(jobs.size());
  runBounded(jobs.size(), probes.settings.Parallel, [&](std::size_t k) {
    const RouterJob& job = jobs[k];
    if (job.count > 0) {
      pings[k] = PingHost(job.ip, job.count, probes.settings.Timeout, probes.lang, probes.tools.ping,
                          probes.env);
    }
    if (!job.named) names[k] = rdns(job.ip, probes.env.reverseLookup);
  }, probes.env.startThread);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    std::vector<Sample>& all = survey.Echoes[jobs[k].ip];
    all.insert(all.end(), pings[k].Samples.begin(), pings[k].Samples.end());
    if (!jobs[k].named) survey.Names[jobs[k].ip] = names[k];
  }
}

// The send times of every target echo, in order: the moments at which the
// rounds measured the line.
std::vector<int64_t> roundMoments(const List<Result>& targets) {
  std::vector<int64_t> at;
  for (const Result& r : targets) {
    for (const Sample& s : r.ping.Samples) {
      if (s.SentMs >= 0) at.push_back(s.SentMs);
    }
  }
  std::sort(at.begin(), at.end());
  return at;
}

// Whether a router echo sent at `sentMs` may be weighed: it went out beside
// a moment of the rounds, within a quarter second of a target echo, or
// outside their span. While the rounds paused (a round waiting for its last
// reply) nothing told whether the line itself carried anything: a router's
// echo lost then cannot be weighed against the others. The beat rounds go on
// until every router's series has ended, so only a series whose times were
// counted out rather than lived (a probe that answered at once) runs past
// them; an echo of unknown time, from a report without them, is kept too.
bool besideTheRounds(int64_t sentMs, const std::vector<int64_t>& moments) {
  if (sentMs < 0 || moments.empty()) return true;
  const auto next = std::lower_bound(moments.begin(), moments.end(), sentMs);
  if (next == moments.begin() || next == moments.end()) return true;
  return *next - sentMs <= kSliceMs / 2 || sentMs - *std::prev(next) <= kSliceMs / 2;
}

}  // namespace

void TraceAndPing(PathSurvey& survey, const std::vector<std::size_t>& which,
                  const std::set<std::string>& targets, const RunProbes& probes) {
  std::vector<TraceRecord> traced(which.size());
  const int64_t atOnce = TracesSideBySide(probes.tools.trace.dialect) ? probes.settings.Parallel : 1;
  runBounded(which.size(), atOnce, [&](std::size_t k) {
    TraceRecord& rec = traced[k];
    const Target& target = survey.Traced[which[k]];
    rec.StartMs = msSince(probes.env.origin);
    TraceResult trace = TracePath(target.IP, probes.settings.MaxTTL, probes.settings.Timeout, probes.lang,
                                  probes.tools.trace, probes.env);
    rec.EndMs = msSince(probes.env.origin);
    if (trace.err) {
      rec.Cause = trace.cause;
      rec.Error = trace.err->message;
    } else if (trace.hops.empty()) {
      rec.Cause = Cause::NoHops;
      rec.Error = CauseText(Cause::NoHops, "trace", probes.lang);
    }
    rec.Hops = std::move(trace.hops);
  }, probes.env.startThread);
  for (std::size_t k = 0; k < which.size(); ++k) {
    const bool again = survey.Traces[which[k]].StartMs >= 0;
    survey.Traces[which[k]] = std::move(traced[k]);
    survey.Traces[which[k]].Repeated = again;
  }

  // Every address the paths show, with the number of paths showing it.
  std::map<std::string, int64_t> paths;
  for (const TraceRecord& rec : survey.Traces) {
    std::set<std::string> seen;
    for (const std::string& ip : rec.Hops) {
      if (!ip.empty() && seen.insert(ip).second) ++paths[ip];
    }
  }
  std::vector<RouterJob> jobs;
  for (const auto& [ip, n] : paths) {
    const bool target = targets.count(ip) > 0;
    const bool measured = survey.Echoes.count(ip) > 0;
    const bool named = survey.Names.count(ip) > 0;
    if ((target || measured) && named) continue;
    jobs.push_back({ip, target || measured ? 0 : routerCount(n, probes.settings), named});
  }
  runRouterJobs(survey, jobs, probes);
}

std::vector<std::size_t> TracesHitBy(const PathSurvey& survey, const std::vector<Outage>& outages) {
  std::vector<std::size_t> hit;
  for (std::size_t j = 0; j < survey.Traces.size(); ++j) {
    const TraceRecord& rec = survey.Traces[j];
    if (rec.StartMs < 0 || rec.Repeated) continue;
    for (const Outage& o : outages) {
      // Any overlap of the trace's time with the outage or its margins.
      if (rec.StartMs < o.EndMs + kSliceMs && rec.EndMs >= o.StartMs - kSliceMs) {
        hit.push_back(j);
        break;
      }
    }
  }
  return hit;
}

void RemeasureRouters(PathSurvey& survey, const std::vector<Outage>& outages, int64_t most,
                      const RunProbes& probes) {
  std::vector<RouterJob> jobs;
  for (const auto& [ip, samples] : survey.Echoes) {
    const int64_t covered = std::count_if(samples.begin(), samples.end(),
                                          [&](const Sample& s) { return InOutage(s.SentMs, outages); });
    if (covered > 0) jobs.push_back({ip, std::min(covered, most), true});
  }
  runRouterJobs(survey, jobs, probes);
}

List<Path> AssemblePaths(const PathSurvey& survey, const List<Result>& targets,
                         const std::vector<Outage>& outages, std::string_view lang) {
  std::map<std::string, const Result*> targetOf;
  for (const Result& r : targets) targetOf.emplace(r.target.IP, &r);
  const std::vector<int64_t> moments = roundMoments(targets);

  List<Path> out;
  for (std::size_t j = 0; j < survey.Traced.size(); ++j) {
    const Target& target = survey.Traced[j];
    const TraceRecord& rec = survey.Traces[j];
    Path path;
    path.Target = target.IP;
    path.Label = target.Name(lang);
    path.Site = target.Site;
    if (!rec.Error.empty()) {
      path.Error = rec.Error;
      path.Cause = rec.Cause;
      out.push_back(std::move(path));
      continue;
    }
    std::vector<Hop> hops(rec.Hops.size());
    std::set<std::string> seen;
    for (std::size_t i = 0; i < hops.size(); ++i) {
      Hop& hop = hops[i];
      hop.Index = static_cast<int64_t>(i + 1);
      hop.IP = rec.Hops[i];
      // A hop without an address, or one this path showed before, has no
      // figures of its own.
      if (hop.IP.empty() || !seen.insert(hop.IP).second) continue;
      std::vector<Sample> echoes;
      if (auto t = targetOf.find(hop.IP); t != targetOf.end()) {
        echoes = t->second->ping.Samples.vec();
      } else if (auto e = survey.Echoes.find(hop.IP); e != survey.Echoes.end()) {
        for (const Sample& x : e->second) {
          if (besideTheRounds(x.SentMs, moments)) echoes.push_back(x);
        }
      }
      if (auto n = survey.Names.find(hop.IP); n != survey.Names.end()) hop.RDNS = n->second;
      const Ping ping = BuildPing(hop.IP, OutsideOutages(List<Sample>(std::move(echoes)), outages));
      hop.HasData = ping.Measured();
      hop.LossPct = ping.LossPct;
      hop.AvgMs = ping.AvgMs;
      hop.JitterMs = ping.JitterMs;
      hop.RespondsICMP = ping.Received > 0;
      hop.Samples = ping.Samples;
    }
    path.Hops = List<Hop>(std::move(hops));
    out.push_back(std::move(path));
  }
  return out;
}

}  // namespace diag
