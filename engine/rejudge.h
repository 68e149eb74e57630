// A saved report read back for support: told in the language asked for and
// judged afresh by this program's own rules from the stored measurements.
#pragma once

#include "report/report.h"

namespace diag {

// Retells the report's table texts in `lang`, then replaces
// its conclusions and overall state with the ones Conclude gives now. Hops
// are not classified again: their findings are taken as stored.
void Rejudge(Report& report, const std::string& lang);

}  // namespace diag
