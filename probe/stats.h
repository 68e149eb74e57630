// Ping statistics: one series of echo results becomes a Ping summary.
#pragma once

#include <string>
#include <vector>

#include "report/report.h"

namespace diag {

// v rounded to `places` decimals, halves away from zero.
double Round(double v, int places);

struct RttStats {
  double Min = 0, Avg = 0, Max = 0, Jitter = 0;  // unrounded; Jitter is the population std. deviation
};
RttStats stats(const std::vector<double>& rtts);

Ping BuildPing(std::string ip, std::vector<Sample> samples);

}  // namespace diag
