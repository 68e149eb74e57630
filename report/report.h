// The report records: the one vocabulary of engine, interface and the .json file.
// Their written form (keys, order, what is left out) is report/fields.h; the
// comments here say what a field holds, and which fields are never written.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/list.h"

namespace diag {

// The version of the .json form this program writes, and the versions it
// reads back, oldest first (report/fields.h says what each row's is).
inline constexpr const char* kReportVersion = "1.2";
inline constexpr const char* kReadableReportVersions[] = {"1.1", "1.2"};

// The program's own version, as the .txt document and the packages name it.
// It moves on its own: a new field in the .json is not a new program.
inline constexpr const char* kProgramVersion = "1.1";

struct Target {
  std::string IP;
  std::string Site;      // "control", "orlando" or "miami"
  std::string Label;     // fixed display name
  std::string LabelKey;  // not written: text key of a translated name
  bool Trace = false;    // not written: traced in phase 3

  // Display name in the given language.
  std::string Name(std::string_view lang) const;
};

// One echo request and what came of it. Lost requests keep their place in
// their series, so that a moment of trouble can be told by its time.
struct Sample {
  int64_t Seq = 0;      // the request's sequence number, as the ping printed it
  int64_t SentMs = -1;  // when it was sent, in milliseconds after the run's start; -1: not known
                        // (reports of version 1.1, a probe outside a run)
  double RTT = 0;  // milliseconds
  int64_t TTL = 0;
  bool OK = false;
};

// Why a probe measured or traced nothing, beside the text its record shows.
// Rules compare these, never the texts, which are in the run's language.
// Internal only: the files keep the text, and reading one back maps the text
// to its code again.
enum class Cause {
  None,        // nothing went wrong, or nothing is known (a record made by hand)
  Missing,     // the program is not installed or not on the search path
  Denied,      // the system did not permit it
  NoRoute,     // this machine has no network path to the address
  TimedOut,    // it ran out of time
  Unreadable,  // it printed nothing this program can read
  NoReply,     // requests went out and nothing came back
  NoHops,      // a trace in which no hop answered
  Failed,      // it could not run for another reason, which the text gives
};

struct Ping {
  std::string IP;
  int64_t Sent = 0;
  int64_t Received = 0;
  double LossPct = 0;
  double MinMs = 0;
  double AvgMs = 0;
  double MaxMs = 0;
  double JitterMs = 0;
  List<int64_t> TTLs;          // the replies' TTLs; absent when none carried one
  bool TTLUnstable = false;
  std::string Error;
  diag::Cause Cause = diag::Cause::None;  // not written: the code of Error
  List<Sample> Samples;

  // At least one echo request was sent.
  bool Measured() const { return Sent > 0; }
};

struct Result {
  Target target;
  Ping ping;

  std::string Name(std::string_view lang) const { return target.Name(lang); }
};

struct Hop {
  int64_t Index = 0;          // 1 for the first hop
  std::string IP;             // empty for a hop that did not answer
  std::string RDNS;
  bool RespondsICMP = false;
  double LossPct = 0;
  double AvgMs = 0;
  double JitterMs = 0;
  bool HasData = false;
  List<Sample> Samples;       // not written: the echo results behind the figures, when known
};

struct Finding {
  int64_t Hop = 0;
  std::string IP;
  std::string Type;   // a finding code (codes.h)
  std::string Note;
  double Value = 0;   // the figure the finding is about, 0 when none
};

struct Culprit {
  int64_t Hop = 0;
  std::string IP;
  std::string Previous;   // the hop before it
  double LossPct = 0;
  std::string Segment;    // "previous -> ip"
};

struct Path {
  std::string Target;              // the traced address
  std::string Label;               // the target's name in the run's language
  std::string Site;
  List<Hop> Hops;
  List<Finding> Findings;
  std::optional<diag::Culprit> Culprit;  // where loss starts, when it does
  double LossAtDest = 0;
  bool ReachedDest = false;
  std::string Error;
  diag::Cause Cause = diag::Cause::None;  // not written: the code of Error
};

struct Conclusion {
  std::string Level;             // a level code (codes.h)
  std::string Title;
  std::string Measured;
  std::string Means;
  std::string Action;
  std::string Confidence;        // a confidence code (codes.h)
  std::string ConfidenceReason;
};

struct Report {
  std::string Version;           // the .json form's: kReportVersion, or an older one read back
  std::string Language;          // one of LangCodes(): the language of its texts
  std::string Customer;
  std::string Machine;
  std::string System;
  std::string StartUTC;
  std::string StartLocal;
  std::string LocalZone;
  double DurationS = 0;
  std::string Method;            // how the measurements were taken
  List<Result> Control;          // this machine's own connection
  List<Result> Targets;          // the datacenter addresses
  List<Path> Paths;
  List<Conclusion> Conclusions;
  std::string OverallState;      // kOk, kDegraded or kCritical
};

// Parameters of one run; 0 (or less) stands for the engine default.
struct Options {
  std::string Customer;
  int64_t Packets = 0;
  int64_t HopPackets = 0;
  int64_t MaxTTL = 0;
  int64_t Parallel = 0;
  std::chrono::nanoseconds Timeout{0};
  bool Quick = false;
};

}  // namespace diag
