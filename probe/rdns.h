// Reverse DNS lookups bounded in time.
#pragma once

#include <chrono>
#include <string>

#include "probe/probe_env.h"

namespace diag {

// The first name `lookup` gives the address (one trailing "." removed), or
// empty when the lookup fails or takes longer than 2 seconds.
std::string rdns(const std::string& ip, const ReverseLookup& lookup);

// Same with an explicit bound (tests).
std::string rdnsWithin(const std::string& ip, std::chrono::nanoseconds bound,
                       const ReverseLookup& lookup);

}  // namespace diag
