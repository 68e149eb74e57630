// The one home of the link between a probe's cause code and its text key.
#pragma once

#include <string>
#include <string_view>

#include "report/report.h"
#include "report/table_text.h"

namespace diag {

// The text key of `cause` for `program` ("ping" or "trace"): "err.ping.missing",
// "err.noroute" and so on. Empty for None and Failed, whose texts carry the
// particulars of the failure and are made where it happens.
std::string CauseKey(Cause cause, std::string_view program);

// The cause's text in `lang`; empty when it has no key.
std::string CauseText(Cause cause, std::string_view program, std::string_view lang);

// The cause whose text `key` is (either program's); None for any other key.
Cause CauseOfKey(std::string_view key);

// The cause of an error text read back: its key's, or else that of the table
// text it carries ("traceroute unavailable: timed out" is TimedOut); Failed
// when neither has one, as for an outside text.
Cause CauseOfText(const TableText& text);

}  // namespace diag
