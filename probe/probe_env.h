// What the probes take from the system, in one record a run is handed: the
// wall-clock limit of each probe, the reverse resolver, and the way a probe
// task's thread is started. The program runs with ProbeEnv{} (its own limits,
// the system resolver, real threads). A test hands its run another one, so
// that only the probe meant to hang gets a short limit, and nothing it sets
// reaches any other run in the process.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace diag {

// The wall-clock limit of one start of the probe program `tool` ("ping",
// "traceroute", "tracepath"...: the name it is started by) on `ip`, given the
// limit the program sets for it.
using ProbeLimit = std::function<std::chrono::nanoseconds(
    std::string_view tool, const std::string& ip, std::chrono::nanoseconds limit)>;

// The name of an address, or empty text when it has none.
using ReverseLookup = std::function<std::string(const std::string& ip)>;

// Starts a thread that runs `body`; throws std::system_error when the system
// has no thread to give.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// The program's side of each: the limit as set, getnameinfo, std::thread.
std::chrono::nanoseconds ProgramLimit(std::string_view tool, const std::string& ip,
                                      std::chrono::nanoseconds limit);
std::string SystemReverseLookup(const std::string& ip);
std::thread StartSystemThread(std::function<void()> body);

struct ProbeEnv {
  // The instant a run's echo times count from (Sample::SentMs); the run sets
  // it. Left unset, probes give no send times (SentMs -1).
  std::chrono::steady_clock::time_point origin{};
  ProbeLimit limit = ProgramLimit;
  ReverseLookup reverseLookup = SystemReverseLookup;
  ThreadStarter startThread = StartSystemThread;
};

}  // namespace diag
