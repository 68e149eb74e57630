// The engine's offline self-test.
#pragma once

#include <ostream>

namespace diag {

// Prints one line per check; 0 when every check passed, 1 otherwise. Leaves
// the current language at DefaultLang().
int RunSelfTest(std::ostream& out);

}  // namespace diag
