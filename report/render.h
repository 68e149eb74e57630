// The human-readable .txt document of a report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/report.h"

namespace diag {

// The document in the report's language (its Language), figures and all.
// Every text that came from outside (names, addresses, errors, stored
// conclusions) is printed through Visible, one-line fields with their line
// breaks escaped: the document is printed on terminals by -report.
std::string RenderText(const Report& report);

// Reflows text into lines of at most `width` bytes, each starting with `indent`;
// no final line end; a blank text gives the empty text.
std::string wrap(std::string_view text, std::size_t width, std::string_view indent);

}  // namespace diag
