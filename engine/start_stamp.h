// A report's head that every kind of report shares: this machine's name, and
// the moment it began written in UTC, in local time and with the zone's
// name, as diagnoses and watches both write them.
#pragma once

#include <chrono>
#include <string>

namespace diag {

struct StartStamp {
  std::string UTC;    // "2027-01-02 19:02:05 UTC"
  std::string Local;  // "2027-01-02 16:02:05"
  std::string Zone;   // "-03", "CET"...
};

StartStamp StampOf(std::chrono::system_clock::time_point at);

// The machine's name as the system knows it; "" when it cannot be read.
std::string HostName();

}  // namespace diag
