// One line on standard error in the standard logger's form
// ("2026/08/10 14:30:00 message"): how the window and the program's entry
// tell what they cannot show in the window. The engine never logs; its
// failures travel as data in the report.
#pragma once

#include <string>

namespace app {

void LogLine(const std::string& message);

}  // namespace app
