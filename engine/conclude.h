// Conclusions and overall state: the program's judgement of a whole report.
#pragma once

#include "report/report.h"

namespace diag {

// Appends the conclusions, in the report's language, and sets OverallState;
// changes nothing else.
void Conclude(Report& report);

}  // namespace diag
