// The episode rules over the watch's rounds (see episodes.h for the rules and
// their figures).
#include "engine/episodes.h"

#include <algorithm>
#include <cmath>

#include "engine/evidence.h"

namespace diag {
namespace {

double poissonTail(double mean, int64_t k) {  // P(X >= k)
  if (k <= 0) return 1;
  double term = std::exp(-mean), below = 0;
  for (int64_t i = 0; i < k; ++i) {
    below += term;
    term *= mean / static_cast<double>(i + 1);
  }
  return std::max(0.0, 1 - below);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The newest round of a window waits one round before it counts: when the
// round after it is dark, it went dark part of the way and is the line's.
bool counts(const WindowEntry& e) { return !e.Line && !e.Pending; }

LossCount windowLoss(const GroupState& g) {
  LossCount c;
  for (const WindowEntry& e : g.Window) {
    if (counts(e) && e.MonoMs > g.LossSpentMs) c += LossCount{e.Sent, e.Lost};
  }
  return c;
}

bool lossRule(const GroupState& g) {
  const LossCount c = windowLoss(g);
  return c.Lost >= MinLostForWindow(c.Sent) && LossLowerBound(c) >= kLossFloor;
}

double slowAbove(const GroupState& g) {
  const double base = BaselineMs(g);
  return base + std::max(kLatencyMarginMs, base * kLatencyMarginShare);
}

LossCount slowCount(const GroupState& g, std::size_t from = 0) {
  const double limit = slowAbove(g);
  LossCount c;
  for (std::size_t i = from; i < g.Window.size(); ++i) {
    const WindowEntry& e = g.Window[i];
    if (!counts(e) || e.MonoMs <= g.SlowSpentMs) continue;
    for (double rtt : e.RTTs) c += LossCount{1, rtt > limit ? 1 : 0};
  }
  return c;
}

bool slowRule(const GroupState& g) {
  return BaselineMs(g) > 0 && LossLowerBound(slowCount(g)) > 0.5;
}

// Where the loss now in the window began. Each counted round of the window
// may be the first of the change; its weight is the likelihood of the
// window's echoes if the loss was the background's before it and at least
// kChangeLoss from it on (the product of the likelihood ratios of the rounds
// from it on), placed halfway back to the round before, where the line went
// bad. The start is the median of that weight, moved only as far as it takes
// to lie within kStartSlackMs of nearly as much of the weight as any start
// could. A lone background loss shortly before the onset, or a first lost
// echo that came late, spreads the weight over both sides: the median alone,
// like the first round of the most likely change, misses one of them; a sharp
// onset keeps the weight together and the start at its median.
std::pair<int64_t, int64_t> lossStart(const GroupState& g) {
  struct Candidate {
    const WindowEntry* entry;
    int64_t atMs;      // where the change lies if this round is its first
    double weight = 0;
  };
  std::vector<Candidate> cands;
  const WindowEntry* before = nullptr;
  for (const WindowEntry& e : g.Window) {
    if (!counts(e) || e.MonoMs <= g.LossSpentMs) continue;
    cands.push_back({&e, before ? e.MonoMs - (e.MonoMs - before->MonoMs) / 2 : e.MonoMs});
    before = &e;
  }
  if (cands.empty()) return {g.Window.back().MonoMs, g.Window.back().WallMs};

  // Log weights, as the ratios of a minute of echoes go far past a double;
  // returns the round of the most likely change.
  const auto weigh = [&](double changed) {
    const double lostStep = std::log(changed / kBackgroundLoss);
    const double replyStep = std::log((1 - changed) / (1 - kBackgroundLoss));
    double fromHere = 0, most = -HUGE_VAL;
    std::size_t likeliest = 0;
    for (std::size_t i = cands.size(); i-- > 0;) {
      const WindowEntry& e = *cands[i].entry;
      fromHere += lostStep * static_cast<double>(e.Lost) + replyStep * static_cast<double>(e.Sent - e.Lost);
      cands[i].weight = fromHere;
      if (fromHere > most) {
        most = fromHere;
        likeliest = i;
      }
    }
    double total = 0;
    for (Candidate& c : cands) total += c.weight = std::exp(c.weight - most);
    for (Candidate& c : cands) c.weight /= total;
    return likeliest;
  };
  // A heavier loss than kChangeLoss would have shown sooner: the replies
  // before its first lost echo speak against an earlier start all the more.
  // Only a loss surely heavier (its lower bound since the most likely change,
  // less the lost echo that change was found at) is weighed as such: the
  // share seen over the few echoes since an onset is often well above the
  // true one, and would pull the start late.
  LossCount since;
  for (std::size_t i = weigh(kChangeLoss); i < cands.size(); ++i) {
    since += LossCount{cands[i].entry->Sent, cands[i].entry->Lost};
  }
  if (since.Lost > 0) {
    const double heavier = LossLowerBound(LossCount{since.Sent - 1, since.Lost - 1});
    if (heavier > kChangeLoss) weigh(std::min(heavier, 0.99));
  }

  int64_t median = cands.back().atMs;
  double below = 0;
  for (const Candidate& c : cands) {
    below += c.weight;
    if (below >= 0.5) {
      median = c.atMs;
      break;
    }
  }
  const auto weightNear = [&](int64_t at) {
    double w = 0;
    for (const Candidate& c : cands) {
      if (std::llabs(c.atMs - at) <= kStartSlackMs) w += c.weight;
    }
    return w;
  };
  std::vector<std::pair<int64_t, double>> looked;  // each start looked at, and the weight near it
  double best = 0;
  for (int64_t at = cands.front().atMs - kStartSlackMs; at <= cands.back().atMs + kStartSlackMs;
       at += kStartStepMs) {
    looked.emplace_back(at, weightNear(at));
    best = std::max(best, looked.back().second);
  }
  int64_t start = median;
  if (weightNear(median) < best - kStartWeightGiven) {
    int64_t nearest = INT64_MAX;
    for (const auto& [at, w] : looked) {
      if (w >= best - kStartWeightGiven && std::llabs(at - median) < nearest) {
        nearest = std::llabs(at - median);
        start = at;
      }
    }
  }

  start = std::min(start, cands.back().entry->MonoMs);  // never after what was counted
  // The wall clock of the nearest round, moved by the same amount.
  const WindowEntry* nearest = cands.front().entry;
  for (const Candidate& c : cands) {
    if (std::llabs(c.entry->MonoMs - start) < std::llabs(nearest->MonoMs - start)) nearest = c.entry;
  }
  return {start, nearest->WallMs + (start - nearest->MonoMs)};
}

// The first slow reply from which on more than half are surely slow.
const WindowEntry* slowStart(const GroupState& g) {
  const double limit = slowAbove(g);
  for (std::size_t i = 0; i < g.Window.size(); ++i) {
    const WindowEntry& e = g.Window[i];
    const bool slow = std::any_of(e.RTTs.begin(), e.RTTs.end(), [&](double r) { return r > limit; });
    if (counts(e) && e.MonoMs > g.SlowSpentMs && slow && LossLowerBound(slowCount(g, i)) > 0.5) return &e;
  }
  return g.Window.empty() ? nullptr : &g.Window.back();
}

double worstMedian(const GroupState& g) {
  std::vector<double> all;
  for (const WindowEntry& e : g.Window) {
    if (counts(e)) all.insert(all.end(), e.RTTs.begin(), e.RTTs.end());
  }
  return median(std::move(all));
}

int openEpisode(EpisodeTracker& t, const char* kind, int64_t startMono, int64_t startWall,
                int64_t raisedMono) {
  if (t.Episodes.size() >= kMaxEpisodes) {
    ++t.DroppedEpisodes;
    return -1;
  }
  Episode e;
  e.Kind = kind;
  e.StartMonoMs = e.EndMonoMs = startMono;
  e.StartWallMs = e.EndWallMs = startWall;
  e.RaisedMonoMs = raisedMono;
  t.Episodes.push_back(std::move(e));
  const int index = static_cast<int>(t.Episodes.size()) - 1;
  t.Undiagnosed.push_back(index);
  return index;
}

void joinGroup(Episode& e, const std::string& group) {
  if (std::find(e.Groups.begin(), e.Groups.end(), group) == e.Groups.end()) e.Groups.push_back(group);
}

void closeEpisode(EpisodeTracker& t, int& index) {
  if (index < 0) return;
  t.Episodes[static_cast<std::size_t>(index)].Open = false;
  t.Undiagnosed.erase(std::remove(t.Undiagnosed.begin(), t.Undiagnosed.end(), index),
                      t.Undiagnosed.end());
  index = -1;
}

// Feeds a block of round averages into the baseline while the group is quiet.
void updateBaseline(GroupState& g, const WindowEntry& e) {
  if (g.BlockStartMs < 0) g.BlockStartMs = e.MonoMs;
  if (e.MonoMs - g.BlockStartMs >= kBaselineBlockMs) {
    if (!g.Block.empty() && !g.SlowBad && !g.LossBad) {
      g.BaselineBlocks.push_back(median(g.Block));
      if (g.BaselineBlocks.size() > kBaselineBlocks) g.BaselineBlocks.pop_front();
    }
    g.Block.clear();
    g.BlockStartMs = e.MonoMs;
  }
  if (!e.RTTs.empty() && !e.Line) g.Block.push_back(median(e.RTTs));
}

void markGap(EpisodeTracker& t, const WatchRound& before, const WatchRound& after, const char* kind) {
  t.Gaps.push_back(WatchGap{kind, before.MonoMs, after.MonoMs, before.WallMs, after.WallMs});
}

// Nothing straddles a gap: what was open ends, the windows start afresh.
void breakAtGap(EpisodeTracker& t, bool forgetBaselines) {
  CloseAll(t);
  for (auto& [name, g] : t.Groups) {
    g.Window.clear();
    g.LossBad = g.SlowBad = false;
    g.Block.clear();
    g.BlockStartMs = -1;
    if (forgetBaselines) g.BaselineBlocks.clear();
  }
  t.LastWasDark = false;
}

bool darkRound(const WatchRound& r) {
  int sending = 0;
  for (const GroupRound& g : r.Groups) {
    if (g.Sent == 0) continue;
    ++sending;
    if (g.Lost < g.Sent) return false;
  }
  return sending >= 2;
}

void trackGroup(EpisodeTracker& t, const std::string& name, GroupState& g, int64_t nowMono) {
  const bool lossNow = lossRule(g);
  if (lossNow && !g.LossBad) {
    g.LossBad = true;
    if (t.OpenLoss < 0) {
      const auto [mono, wall] = lossStart(g);
      t.OpenLoss = openEpisode(t, kEpisodeLoss, mono, wall, nowMono);
    }
  }
  if (g.LossBad && t.OpenLoss >= 0) {
    Episode& e = t.Episodes[static_cast<std::size_t>(t.OpenLoss)];
    joinGroup(e, name);
    const LossCount c = windowLoss(g);
    if (c.Sent > 0) e.WorstLossPct = std::max(e.WorstLossPct, 100.0 * c.Lost / c.Sent);
    if (g.LastLostMs > e.EndMonoMs) {
      e.EndMonoMs = g.LastLostMs;
      e.EndWallMs = g.LastLostWallMs;
    }
  }
  if (g.LossBad && !lossNow && nowMono - g.LastLostMs >= kHoldMs) {
    g.LossBad = false;
    g.LossSpentMs = nowMono;  // what this trouble lost raises no other
  }

  const bool slowNow = slowRule(g);
  if (slowNow && !g.SlowBad) {
    g.SlowBad = true;
    const WindowEntry* s = slowStart(g);
    if (t.OpenLatency < 0) {
      t.OpenLatency = openEpisode(t, kEpisodeLatency, s ? s->MonoMs : nowMono, s ? s->WallMs : 0, nowMono);
    }
  }
  if (g.SlowBad && t.OpenLatency >= 0) {
    Episode& e = t.Episodes[static_cast<std::size_t>(t.OpenLatency)];
    joinGroup(e, name);
    e.WorstMs = std::max(e.WorstMs, worstMedian(g));
    if (g.LastSlowMs > e.EndMonoMs) {
      e.EndMonoMs = g.LastSlowMs;
      e.EndWallMs = g.LastSlowWallMs;
    }
  }
  if (g.SlowBad && !slowNow && nowMono - g.LastSlowMs >= kHoldMs) {
    g.SlowBad = false;
    g.SlowSpentMs = nowMono;
  }
}

// The round before now counts: its losses and slow replies join the
// group's running figures.
void settle(GroupState& g, WindowEntry& e) {
  e.Pending = false;
  updateBaseline(g, e);
  if (e.Line) return;
  if (e.Lost > 0) {
    g.LastLostMs = e.MonoMs;
    g.LastLostWallMs = e.WallMs;
  }
  const double base = BaselineMs(g);
  if (base > 0 && std::any_of(e.RTTs.begin(), e.RTTs.end(), [&](double r) { return r > slowAbove(g); })) {
    g.LastSlowMs = e.MonoMs;
    g.LastSlowWallMs = e.WallMs;
  }
}

}  // namespace

int64_t MinLostForWindow(int64_t sent) {
  const double mean = kBackgroundLoss * static_cast<double>(sent);
  const double looksPerDay = 86'400'000.0 / kWindowMs;  // windows that share no echo
  for (int64_t k = 1;; ++k) {
    // A false episode starts with a background loss that finds k-1 more in
    // the minute after it.
    if (looksPerDay * mean * poissonTail(mean, k - 1) <= kFalseEpisodesPerDay) return k;
  }
}

double BaselineMs(const GroupState& g) {
  if (g.BaselineBlocks.size() < kBaselineMinBlocks) return 0;
  return median(std::vector<double>(g.BaselineBlocks.begin(), g.BaselineBlocks.end()));
}

void NotePause(EpisodeTracker& t) { t.PauseNoted = true; }

void NoteHold(EpisodeTracker& t) { t.HoldNoted = true; }

void CloseAll(EpisodeTracker& t) {
  closeEpisode(t, t.OpenLoss);
  closeEpisode(t, t.OpenLatency);
  closeEpisode(t, t.OpenLine);
}

void AddRound(EpisodeTracker& t, const WatchRound& round) {
  if (t.Last) {
    const WatchRound& before = *t.Last;
    const int64_t dMono = round.MonoMs - before.MonoMs;
    const int64_t dWall = round.WallMs - before.WallMs;
    const bool otherRouter =
        !before.Gateway.empty() && !round.Gateway.empty() && before.Gateway != round.Gateway;
    if (t.PauseNoted) {
      markGap(t, before, round, kGapPause);
      breakAtGap(t, false);
    } else if (otherRouter) {
      markGap(t, before, round, kGapNetwork);
      breakAtGap(t, true);
    } else if (dMono > kGapAfterMs && !t.HoldNoted) {
      markGap(t, before, round, kGapSuspend);
      breakAtGap(t, false);
    } else if (std::llabs(dWall - dMono) > kClockJumpMs) {
      markGap(t, before, round, kGapClock);  // only the labels moved: the windows go on
    }
  }
  t.PauseNoted = false;
  t.HoldNoted = false;
  t.Last = WatchRound{round.MonoMs, round.WallMs, round.Gateway, round.FromDiagnosis, {}};

  const bool dark = darkRound(round);
  if (dark) {
    if (t.OpenLine < 0) {
      t.OpenLine = openEpisode(t, kEpisodeLine, round.MonoMs, round.WallMs, round.MonoMs);
      // The round before went dark part of the way: the line's too.
      for (auto& [name, g] : t.Groups) {
        if (!g.Window.empty()) g.Window.back().Line = true;
      }
    }
    if (t.OpenLine >= 0) {
      Episode& e = t.Episodes[static_cast<std::size_t>(t.OpenLine)];
      e.EndMonoMs = round.MonoMs;
      e.EndWallMs = round.WallMs;
      e.WorstLossPct = 100;
      for (const GroupRound& gr : round.Groups) {
        if (gr.Sent > 0) joinGroup(e, gr.Group);
      }
    }
  } else {
    closeEpisode(t, t.OpenLine);
  }
  // The round after the dark ones came back part of the way: the line's too.
  const bool lineRound = dark || t.LastWasDark;
  t.LastWasDark = dark;

  for (auto& [name, g] : t.Groups) {
    if (!g.Window.empty() && g.Window.back().Pending) settle(g, g.Window.back());
  }
  for (const GroupRound& gr : round.Groups) {
    GroupState& g = t.Groups[gr.Group];
    while (!g.Window.empty() && g.Window.front().MonoMs <= round.MonoMs - kWindowMs) g.Window.pop_front();
    g.Window.push_back(WindowEntry{round.MonoMs, round.WallMs, gr.Sent, gr.Lost, gr.RTTs, lineRound, true});
  }
  for (auto& [name, g] : t.Groups) trackGroup(t, name, g, round.MonoMs);

  auto groupsBad = [&](bool loss) {
    return std::any_of(t.Groups.begin(), t.Groups.end(),
                       [&](const auto& kv) { return loss ? kv.second.LossBad : kv.second.SlowBad; });
  };
  if (t.OpenLoss >= 0 && !groupsBad(true)) closeEpisode(t, t.OpenLoss);
  if (t.OpenLatency >= 0 && !groupsBad(false)) closeEpisode(t, t.OpenLatency);
}

int DiagnosisDue(const EpisodeTracker& t, int64_t nowMonoMs) {
  if (t.Undiagnosed.empty()) return -1;
  if (t.LastDiagnosisMs >= 0 && nowMonoMs - t.LastDiagnosisMs < kDiagnosisSpacingMs) return -1;
  return t.Undiagnosed.front();
}

void NoteDiagnosis(EpisodeTracker& t, int index, int64_t nowMonoMs) {
  t.LastDiagnosisMs = nowMonoMs;
  t.Undiagnosed.erase(std::remove(t.Undiagnosed.begin(), t.Undiagnosed.end(), index),
                      t.Undiagnosed.end());
}

}  // namespace diag
