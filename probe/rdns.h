// Reverse DNS lookups bounded in time.
#pragma once

#include <chrono>
#include <string>

namespace diag {

// The first name of the address (one trailing "." removed), or empty when the
// lookup fails or takes longer than 2 seconds.
std::string rdns(const std::string& ip);

// Same with an explicit bound (tests).
std::string rdnsWithin(const std::string& ip, std::chrono::nanoseconds bound);

}  // namespace diag
