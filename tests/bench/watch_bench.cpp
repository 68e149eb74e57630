// Not a test: how the watch's episode rules do on 24 hours of simulated
// rounds, and what a day of watching costs in memory and on disk. Prints the
// figures; the goals beside them are the watch's own.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/episodes.h"
#include "report/watch.h"
#include "report/watch_journal.h"
#include "report/watch_summary.h"

namespace {

using diag::EpisodeTracker;
using diag::WatchRound;

constexpr int64_t kIntervalMs = 1250;
constexpr int64_t kDayMs = 86'400'000;

struct Group {
  const char* name;
  int targets;
  double baseMs;
};
const Group kGroups[] = {{"control", 3, 14}, {"orlando", 4, 38}, {"miami", 2, 44}, {"gateway", 1, 1.5}};

// Loss of one echo to `group` at `t` ms.
struct Trouble {
  std::string group;  // empty: every group (the line)
  int64_t startMs = -1, endMs = -1;
  double loss = 0;
};

WatchRound drawRound(std::mt19937_64& rng, int64_t t, const Trouble& trouble) {
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> jitter(0, 1.5);
  WatchRound r{t, 1'700'000'000'000 + t, "198.18.0.1", false, {}};
  for (const Group& g : kGroups) {
    diag::GroupRound gr{g.name, g.targets, 0, {}};
    const bool hit = t >= trouble.startMs && t < trouble.endMs &&
                     (trouble.group.empty() || trouble.group == g.name);
    const double loss = hit ? trouble.loss : diag::kBackgroundLoss;
    for (int i = 0; i < g.targets; ++i) {
      if (u(rng) < loss) {
        ++gr.Lost;
      } else {
        gr.RTTs.push_back(std::max(0.1, g.baseMs + std::abs(jitter(rng))));
      }
    }
    r.Groups.push_back(std::move(gr));
  }
  return r;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

void falseEpisodes(int days) {
  std::mt19937_64 rng(29);
  int total = 0, worst = 0;
  for (int d = 0; d < days; ++d) {
    EpisodeTracker t;
    for (int64_t ms = 0; ms < kDayMs; ms += kIntervalMs) diag::AddRound(t, drawRound(rng, ms, {}));
    const int n = static_cast<int>(t.Episodes.size());
    total += n;
    worst = std::max(worst, n);
  }
  std::printf("background 0.3%%: %.2f false episodes per simulated day (%d days, worst day %d; goal <= 1)\n",
              static_cast<double>(total) / days, days, worst);
}

// Caught: a loss episode of the group raised within 60 s of the true start;
// placed: its recorded start within 15 s of the true one as well. The draws
// missed are told apart by what misled the start: a background loss in the
// minute before the onset (too early), or the first lost echo coming more
// than 15 s after it (too late).
void burst(const char* group, int draws) {
  std::mt19937_64 rng(std::hash<std::string>{}(group));
  std::uniform_int_distribution<int64_t> at(90'000, 150'000);
  int raised = 0, placed = 0, early = 0, earlyAfterLoss = 0, late = 0, lateFirstLoss = 0;
  std::vector<double> offsets;
  for (int d = 0; d < draws; ++d) {
    const int64_t start = at(rng);
    const Trouble trouble{group, start, start + 60'000, 0.10};
    EpisodeTracker t;
    bool lossBefore = false;
    int64_t firstLost = -1;
    for (int64_t ms = 0; ms < start + 240'000; ms += kIntervalMs) {
      const WatchRound r = drawRound(rng, ms, trouble);
      for (const diag::GroupRound& g : r.Groups) {
        if (g.Lost == 0 || (*group && g.Group != group)) continue;
        if (ms < start && ms >= start - 60'000) lossBefore = true;
        if (ms >= start && firstLost < 0) firstLost = ms;
      }
      diag::AddRound(t, r);
    }
    bool inTime = false, both = false;
    double off = 0;
    for (const diag::Episode& e : t.Episodes) {
      if (e.Kind != diag::kEpisodeLoss) continue;
      if (*group && std::find(e.Groups.begin(), e.Groups.end(), std::string(group)) == e.Groups.end()) continue;
      if (e.RaisedMonoMs < start || e.RaisedMonoMs > start + 60'000) continue;
      off = static_cast<double>(e.StartMonoMs - start) / 1000;
      offsets.push_back(off);
      inTime = true;
      both = both || std::abs(off) <= 15;
    }
    raised += inTime;
    placed += both;
    if (inTime && !both) {
      early += off < 0;
      earlyAfterLoss += off < 0 && lossBefore;
      late += off > 0;
      lateFirstLoss += off > 0 && firstLost - start > 15'000;
    }
  }
  std::sort(offsets.begin(), offsets.end());
  const auto pct = [&](double q) { return offsets.empty() ? 0.0 : offsets[static_cast<std::size_t>(q * (offsets.size() - 1))]; };
  std::printf("10%% loss for 60 s towards %-9s raised within 60 s in %5.1f%%, and with its start within 15 s in %5.1f%% "
              "of %d draws (start off by %+.1f / %+.1f / %+.1f s at 5/50/95%%; goal >= 95%%)\n",
              *group ? group : "the line:", 100.0 * raised / draws, 100.0 * placed / draws, draws, pct(0.05),
              pct(0.5), pct(0.95));
  std::printf("    raised but placed too early in %d (%d with a background loss in the minute before), "
              "too late in %d (%d with the first lost echo more than 15 s after the onset)\n",
              early, earlyAfterLoss, late, lateFirstLoss);
}

void outage(int draws) {
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int64_t> at(60'000, 120'000);
  int named = 0, other = 0;
  for (int d = 0; d < draws; ++d) {
    const int64_t start = at(rng);
    EpisodeTracker t;
    for (int64_t ms = 0; ms < start + 180'000; ms += kIntervalMs) {
      diag::AddRound(t, drawRound(rng, ms, Trouble{"", start, start + 5'000, 1.0}));
    }
    bool line = false;
    for (const diag::Episode& e : t.Episodes) {
      if (e.Kind == diag::kEpisodeLine) line = true;
      else ++other;
    }
    named += line;
  }
  std::printf("5 s outage of the line: named the line's in %d of %d draws, %d other episodes (goal: every time, none)\n",
              named, draws, other);
}

void dayCost() {
  std::mt19937_64 rng(24);
  const std::string dir = "/tmp/hopwise-watch-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  {
    diag::WatchJournal journal;
    const auto err = diag::OpenJournal(journal, dir + "/watch.journal");
    if (err) std::printf("journal: %s\n", err->message.c_str());
    EpisodeTracker t;
    diag::WatchSummary summary;
    std::size_t firstMinute = 0;
    const std::clock_t cpu0 = std::clock();
    for (int64_t ms = 0; ms < kDayMs; ms += kIntervalMs) {
      const WatchRound r = drawRound(rng, ms, {});
      diag::AddRound(t, r);
      diag::AddToSummary(summary, r);
      if (!err) (void)diag::AppendRound(journal, r);
      if (ms <= 60'000 && ms + kIntervalMs > 60'000) firstMinute = heapInUse();
    }
    const std::size_t day = heapInUse();
    const double cpuS = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf("a day of rounds judged, summarised and journalled in %.2f s of CPU (%.1f us a round, "
                "%.4f%% of a core at one round every %.2f s)\n",
                cpuS, 1e6 * cpuS / static_cast<double>(kDayMs / kIntervalMs),
                100.0 * cpuS / (kDayMs / 1000.0), kIntervalMs / 1000.0);
    std::printf("memory: %+.3f MB after 24 h over the first minute (goal <= 2 MB)\n",
                (static_cast<double>(day) - static_cast<double>(firstMinute)) / 1e6);
    diag::CloseJournal(journal);
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(dir + "/watch.journal", ec);
  std::printf("journal of 24 h at one round every %.2f s: %.2f MB (goal < 20 MB)\n", kIntervalMs / 1000.0,
              ec ? -1.0 : static_cast<double>(size) / 1e6);
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
  const int draws = argc > 1 ? std::atoi(argv[1]) : 400;
  const int days = argc > 2 ? std::atoi(argv[2]) : 10;
  falseEpisodes(days);
  for (const char* g : {"control", "orlando", "miami"}) burst(g, draws);
  burst("", draws);
  outage(draws);
  dayCost();
}
