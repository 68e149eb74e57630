// The written fields of each report record: one row per key of the .json
// form, in the order they are written. The writer (report/json) and the
// strict reader (report/report_read) both walk these rows, so a new field in
// the files is one new member and one new row here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "report/report.h"

namespace diag {

// When a row's key is in its object.
enum class Presence {
  Always,     // written every time; the reader requires it
  WhenSet,    // left out when the value is an empty text or list, or exactly 0
  Flattened,  // no key of its own: the member's rows stand in this object
};

// The member a row holds. Its type says how it is written: a text, a whole
// number, a number, true or false, a list (null when absent), a record that
// may be absent (null) or a record (an object).
template <class R>
using Member = std::variant<std::string R::*, int64_t R::*, double R::*, bool R::*,
                            List<int64_t> R::*, List<Sample> R::*, List<Hop> R::*,
                            List<Finding> R::*, List<Result> R::*, List<Path> R::*,
                            List<Conclusion> R::*, std::optional<Culprit> R::*, Ping R::*,
                            Target R::*>;

template <class R>
struct Field {
  const char* key;  // empty for a flattened member
  Member<R> member;
  Presence presence = Presence::Always;
  // The report version that added the row; nullptr: every version has it.
  // A file of an older version has no such key, and the member keeps its
  // record's default.
  const char* since = nullptr;
};

inline constexpr Field<Target> kTargetFields[] = {
    {"ip", &Target::IP},
    {"site", &Target::Site},
    {"label", &Target::Label},
};

inline constexpr Field<Sample> kSampleFields[] = {
    {"seq", &Sample::Seq},
    {"sent_ms", &Sample::SentMs, Presence::Always, "1.2"},
    {"rtt_ms", &Sample::RTT},
    {"ttl", &Sample::TTL},
    {"ok", &Sample::OK},
};

inline constexpr Field<Ping> kPingFields[] = {
    {"ip", &Ping::IP},
    {"sent", &Ping::Sent},
    {"received", &Ping::Received},
    {"loss_pct", &Ping::LossPct},
    {"min_ms", &Ping::MinMs},
    {"avg_ms", &Ping::AvgMs},
    {"max_ms", &Ping::MaxMs},
    {"jitter_ms", &Ping::JitterMs},
    {"ttls", &Ping::TTLs},
    {"ttl_unstable", &Ping::TTLUnstable},
    {"error", &Ping::Error, Presence::WhenSet},
    {"samples", &Ping::Samples, Presence::WhenSet},
};

inline constexpr Field<Result> kResultFields[] = {
    {"", &Result::target, Presence::Flattened},
    {"ping", &Result::ping},
};

inline constexpr Field<Hop> kHopFields[] = {
    {"hop", &Hop::Index},
    {"ip", &Hop::IP},
    {"rdns", &Hop::RDNS, Presence::WhenSet},
    {"responds_icmp", &Hop::RespondsICMP},
    {"loss_pct", &Hop::LossPct},
    {"avg_ms", &Hop::AvgMs},
    {"jitter_ms", &Hop::JitterMs},
    {"has_data", &Hop::HasData},
};

inline constexpr Field<Finding> kFindingFields[] = {
    {"hop", &Finding::Hop},
    {"ip", &Finding::IP},
    {"type", &Finding::Type},
    {"note", &Finding::Note},
    {"value", &Finding::Value, Presence::WhenSet},
};

inline constexpr Field<Culprit> kCulpritFields[] = {
    {"hop", &Culprit::Hop},
    {"ip", &Culprit::IP},
    {"previous_hop", &Culprit::Previous},
    {"loss_pct", &Culprit::LossPct},
    {"segment", &Culprit::Segment},
};

inline constexpr Field<Path> kPathFields[] = {
    {"target", &Path::Target},
    {"label", &Path::Label},
    {"site", &Path::Site},
    {"hops", &Path::Hops},
    {"findings", &Path::Findings},
    {"suspect_segment", &Path::Culprit},
    {"loss_at_destination", &Path::LossAtDest},
    {"reached_destination", &Path::ReachedDest},
    {"error", &Path::Error, Presence::WhenSet},
};

inline constexpr Field<Conclusion> kConclusionFields[] = {
    {"level", &Conclusion::Level},
    {"title", &Conclusion::Title},
    {"what_was_measured", &Conclusion::Measured},
    {"what_it_means", &Conclusion::Means},
    {"what_to_do", &Conclusion::Action},
    {"confidence", &Conclusion::Confidence},
    {"confidence_reason", &Conclusion::ConfidenceReason},
};

inline constexpr Field<Report> kReportFields[] = {
    {"version", &Report::Version},
    {"language", &Report::Language},
    {"customer", &Report::Customer},
    {"machine", &Report::Machine},
    {"system", &Report::System},
    {"start_utc", &Report::StartUTC},
    {"start_local", &Report::StartLocal},
    {"local_zone", &Report::LocalZone},
    {"duration_s", &Report::DurationS},
    {"collection_method", &Report::Method},
    {"control_targets", &Report::Control},
    {"targets", &Report::Targets},
    {"paths", &Report::Paths},
    {"conclusions", &Report::Conclusions},
    {"overall_state", &Report::OverallState},
};

// A report version's place among those this program reads, oldest first;
// -1 for any other.
inline int VersionRank(std::string_view version) {
  int rank = 0;
  for (const char* v : kReadableReportVersions) {
    if (version == v) return rank;
    ++rank;
  }
  return -1;
}

// Whether the form of report version `version` has a row added in `since`.
// A version this program does not know is written in today's form.
inline bool RowInVersion(const char* since, std::string_view version) {
  if (since == nullptr) return true;
  const int rank = VersionRank(version);
  return rank < 0 || rank >= VersionRank(since);
}

// The rows of a record, for the code that walks records of every kind.
inline std::span<const Field<Target>> FieldsOf(const Target&) { return kTargetFields; }
inline std::span<const Field<Sample>> FieldsOf(const Sample&) { return kSampleFields; }
inline std::span<const Field<Ping>> FieldsOf(const Ping&) { return kPingFields; }
inline std::span<const Field<Result>> FieldsOf(const Result&) { return kResultFields; }
inline std::span<const Field<Hop>> FieldsOf(const Hop&) { return kHopFields; }
inline std::span<const Field<Finding>> FieldsOf(const Finding&) { return kFindingFields; }
inline std::span<const Field<Culprit>> FieldsOf(const Culprit&) { return kCulpritFields; }
inline std::span<const Field<Path>> FieldsOf(const Path&) { return kPathFields; }
inline std::span<const Field<Conclusion>> FieldsOf(const Conclusion&) { return kConclusionFields; }
inline std::span<const Field<Report>> FieldsOf(const Report&) { return kReportFields; }

// What kind of value a member is, for the walkers.
template <class T>
concept Record = requires(const T& r) { FieldsOf(r); };
template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<List<T>> = true;
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Whether a WhenSet row is left out.
template <class T>
bool IsUnset(const T& value) {
  if constexpr (std::is_same_v<T, double>) {
    return value == 0;
  } else if constexpr (std::is_same_v<T, std::string> || kIsList<T>) {
    return value.empty();
  } else {
    return false;
  }
}

}  // namespace diag
