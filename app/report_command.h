// The -report road: a saved .json report printed as the text document in
// the current language, or with -picture drawn as the picture of its paths;
// a watch's .json likewise, as its summary or the picture of its timeline.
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

// Reads the report at `path`, retells it in the current language and writes
// the picture of its paths to `picturePath` as Export does: status 0. The
// warnings are those of printReport, and the picture is still written. Any
// failure leaves no file at `picturePath` (an earlier one stays as it was)
// and writes one line to `err`: status 1. `picturePath` must not be the
// report itself (under any name) nor an existing .json or .txt file; an
// earlier picture there is replaced.
int writePicture(const std::string& path, const std::string& picturePath, std::FILE* err);

}  // namespace app
