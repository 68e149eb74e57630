// The picture file of a report's paths, <name>.png beside <name>.txt and
// <name>.json: drawn off screen with the Paths screen's own drawing, encoded
// as PNG with stb_image_write, and written like the report's other files,
// whole or not at all and never through a link.
#pragma once

#include <string>

#include "report/report.h"
#include "text/error.h"

namespace app {

// The picture of the report's paths in `lang`, as the bytes of a PNG file.
diag::MaybeError EncodePathsPicture(const diag::Report& report, const std::string& lang, std::string& png);

// The same picture written to `path` as the third file of an export: a new
// file, never replacing anything (diag::WriteNewFile).
diag::MaybeError WritePathsPicture(const std::string& path, const diag::Report& report, const std::string& lang);

// Where the picture of a report saved as `txtPath` goes: the same name with
// ".png"; empty when the path does not end in ".txt".
std::string PicturePathFor(const std::string& txtPath);

}  // namespace app
