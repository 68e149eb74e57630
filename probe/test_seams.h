// Hooks that let tests run the engine quickly and deterministically: a factor
// on every probe's wall-clock limit, a replacement reverse resolver, and a way
// to make thread starts fail. The shipped program never calls the setters, so
// it always runs with the real limits, the system resolver and real threads.
#pragma once

#include <string>

namespace diag::seams {

// Factor applied to the limits of ping and traceroute (1 in the program).
void setProbeLimitScale(double factor);
double probeLimitScale();

// Replaces the system reverse lookup (nullptr restores it). The function gets
// an address and returns its name or empty text; it must not throw.
using ReverseLookup = std::string (*)(const std::string& ip);
void setReverseLookup(ReverseLookup lookup);
ReverseLookup reverseLookup();

// After `starts` more successful thread starts, every further start of a probe
// task fails as if the system had no threads left (-1 turns this off).
void failThreadStartsAfter(long starts);
// Called before each probe-task thread start; false means "act as if it failed".
bool allowThreadStart();

}  // namespace diag::seams
