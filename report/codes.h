// The fixed codes the engine writes into its records and the reports: levels
// and overall states, finding types, confidences and site names. They are
// part of the .json and .txt forms and are never translated. Code compares
// against these names so a misspelt code does not compile; the records keep
// plain strings.
#pragma once

namespace diag {

// Conclusion levels. The overall state is kOk, kDegraded or kCritical.
inline constexpr char kOk[] = "OK";
inline constexpr char kInfo[] = "INFO";
inline constexpr char kWarning[] = "WARNING";
inline constexpr char kCritical[] = "CRITICAL";
inline constexpr char kDegraded[] = "DEGRADED";

// Confidence of a conclusion.
inline constexpr char kHigh[] = "HIGH";
inline constexpr char kMedium[] = "MEDIUM";
inline constexpr char kLow[] = "LOW";

// Finding types of one hop.
inline constexpr char kRealLoss[] = "REAL_LOSS";
inline constexpr char kIcmpRateLimit[] = "ICMP_RATELIMIT";
inline constexpr char kNoIcmpReply[] = "NO_ICMP_REPLY";
inline constexpr char kLatencyStep[] = "LATENCY_STEP";
inline constexpr char kJitter[] = "JITTER";

// Sites of the targets.
inline constexpr char kSiteControl[] = "control";
inline constexpr char kSiteOrlando[] = "orlando";
inline constexpr char kSiteMiami[] = "miami";

}  // namespace diag
