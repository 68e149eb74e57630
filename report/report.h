// The report records: the one vocabulary of engine, interface and the .json file.
// Field order is declaration order and also the key order of the JSON form.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/list.h"

namespace diag {

// Version of the report format and of the program.
inline constexpr const char* kVersion = "1.1";

struct Target {
  std::string IP;        // ip
  std::string Site;      // site: "control", "orlando" or "miami"
  std::string Label;     // label: fixed display name
  std::string LabelKey;  // not written: text key of a translated name
  bool Trace = false;    // not written: traced in phase 3

  // Display name in the given language.
  std::string Name(std::string_view lang) const;
};

struct Sample {
  int64_t Seq = 0;   // seq
  double RTT = 0;    // rtt_ms
  int64_t TTL = 0;   // ttl
  bool OK = false;   // ok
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
  std::string IP;              // ip
  int64_t Sent = 0;            // sent
  int64_t Received = 0;        // received
  double LossPct = 0;          // loss_pct
  double MinMs = 0;            // min_ms
  double AvgMs = 0;            // avg_ms
  double MaxMs = 0;            // max_ms
  double JitterMs = 0;         // jitter_ms
  List<int64_t> TTLs;          // ttls (null when none)
  bool TTLUnstable = false;    // ttl_unstable
  std::string Error;           // error, left out when empty
  diag::Cause Cause = diag::Cause::None;  // not written: the code of Error
  List<Sample> Samples;        // samples, left out when empty or absent

  // At least one echo request was sent.
  bool Measured() const { return Sent > 0; }
};

struct Result {
  Target target;  // its written fields stand directly in the result's object
  Ping ping;      // ping

  std::string Name(std::string_view lang) const { return target.Name(lang); }
};

struct Hop {
  int64_t Index = 0;          // hop
  std::string IP;             // ip
  std::string RDNS;           // rdns, left out when empty
  bool RespondsICMP = false;  // responds_icmp
  double LossPct = 0;         // loss_pct
  double AvgMs = 0;           // avg_ms
  double JitterMs = 0;        // jitter_ms
  bool HasData = false;       // has_data
  List<Sample> Samples;       // not written: the echo results behind the figures, when known
};

struct Finding {
  int64_t Hop = 0;    // hop
  std::string IP;     // ip
  std::string Type;   // type
  std::string Note;   // note
  double Value = 0;   // value, left out when exactly 0
};

struct Culprit {
  int64_t Hop = 0;        // hop
  std::string IP;         // ip
  std::string Previous;   // previous_hop
  double LossPct = 0;     // loss_pct
  std::string Segment;    // segment
};

struct Path {
  std::string Target;              // target
  std::string Label;               // label
  std::string Site;                // site
  List<Hop> Hops;                  // hops
  List<Finding> Findings;          // findings
  std::optional<diag::Culprit> Culprit;  // suspect_segment (null when none)
  double LossAtDest = 0;           // loss_at_destination
  bool ReachedDest = false;        // reached_destination
  std::string Error;               // error, left out when empty
  diag::Cause Cause = diag::Cause::None;  // not written: the code of Error
};

struct Conclusion {
  std::string Level;             // level
  std::string Title;             // title
  std::string Measured;          // what_was_measured
  std::string Means;             // what_it_means
  std::string Action;            // what_to_do
  std::string Confidence;        // confidence
  std::string ConfidenceReason;  // confidence_reason
};

struct Report {
  std::string Version;           // version
  std::string Language;          // language
  std::string Customer;          // customer
  std::string Machine;           // machine
  std::string System;            // system
  std::string StartUTC;          // start_utc
  std::string StartLocal;        // start_local
  std::string LocalZone;         // local_zone
  double DurationS = 0;          // duration_s
  std::string Method;            // collection_method
  List<Result> Control;          // control_targets
  List<Result> Targets;          // targets
  List<Path> Paths;              // paths
  List<Conclusion> Conclusions;  // conclusions
  std::string OverallState;      // overall_state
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
