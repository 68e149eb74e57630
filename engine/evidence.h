// Evidence about loss: how far a handful of echo results can be trusted, the
// comparison of two groups of them, and the pooling of every echo result
// that one address gave during a run.
#pragma once

#include <cstdint>

#include "report/report.h"

namespace diag {

struct LossCount {
  int64_t Sent = 0;
  int64_t Lost = 0;

  LossCount& operator+=(const LossCount& o) {
    Sent += o.Sent;
    Lost += o.Lost;
    return *this;
  }
};

// The echo results behind a hop's or a ping's figures: zero sent when they
// are not known (read back from a file without them, or built by hand).
LossCount CountOf(const Hop& hop);
LossCount CountOf(const Ping& ping);

// Exact one-sided 95 % (Clopper-Pearson) bounds of the lost fraction (0..1):
// the true loss is above the lower bound, and below the upper bound, with
// 95 % confidence each, at any count. Nothing sent tells nothing: 0 and 1.
double LossLowerBound(LossCount c);
double LossUpperBound(LossCount c);

// One-sided 95 % Wilson score bounds: centred on the observed share and
// narrower than the exact ones at small counts, where they are too bold
// about loss near zero (1 lost of 10: at least 2.3 %). The hop rule compares
// two sizable shares with them (see classify.cpp).
double WilsonLowerBound(LossCount c);
double WilsonUpperBound(LossCount c);

// One-sided exact (Fisher) test that `a` loses a larger share than `b`: the
// chance of `a` holding at least as many of all the lost replies as it does
// if both lost alike. Small means `a` surely loses more; 1 when either sent
// nothing or nothing was lost.
double MoreLossP(LossCount a, LossCount b);

// What a group's pooled counts show: loss when the lower bound reaches the
// loss floor; clean when the upper bound stays below a stated figure (HIGH:
// 5 %, MEDIUM: 10 %); otherwise too few to tell.
inline constexpr double kLossPct = 1.0;  // the loss threshold, in percent
inline constexpr double kLossFloor = kLossPct / 100;
inline constexpr double kCleanHighBound = 0.05;
inline constexpr double kCleanMediumBound = 0.10;
enum class LossOutcome { Loss, CleanHigh, CleanMedium, Undecided };
LossOutcome OutcomeOf(LossCount c);

// Adds the echo results of `more`, sent to the same address, to the end of
// `series`; the figures become those of the whole series.
// A ping that sent nothing adds nothing; a series that sent nothing becomes
// `more`.
void JoinEchoes(Ping& series, const Ping& more);


}  // namespace diag
