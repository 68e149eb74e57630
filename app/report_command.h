// The -report road: a saved .json report printed as the text document in
// the current language.
#pragma once

#include <cstdio>
#include <string>

namespace app {

// Reads the report at `path`, retells it in the current language and writes
// the whole document to `out`: status 0. A stored text that should be a text
// of the program's tables and is not is one warning line on `err` each; the
// document is still written. Any failure writes nothing to `out` and one
// line to `err`: status 1.
int printReport(const std::string& path, std::FILE* out, std::FILE* err);

}  // namespace app
