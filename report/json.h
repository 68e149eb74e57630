// The JSON form of a Report: fixed key order, two-space indentation,
// HTML-safe escapes, shortest round-trip numbers, no final line end; every
// byte of it is described in docs/report-format.md.
#pragma once

#include <string>
#include <string_view>

#include "report/report.h"
#include "text/error.h"

namespace diag {

// Encodes the whole report into `out`. A non-finite number makes the whole
// encoding fail: the error is returned and `out` is left empty.
MaybeError EncodeReportJSON(const Report& report, std::string& out);

// Building blocks, exposed for tests and fuzzing.
void appendJSONString(std::string& out, std::string_view text);
// Returns false (and appends nothing) for a value that is not finite.
bool appendJSONNumber(std::string& out, double value);

}  // namespace diag
