// Small text helpers the engine needs in several places. Case mapping is
// ASCII only: site codes, system error texts and locale names are ASCII
// words, and any other byte (UTF-8 included) passes through unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace diag {

std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);

// The items with `sep` between each two of them.
std::string Join(const std::vector<std::string>& items, std::string_view sep);

// The system's reason for the errno value `err` as every error text of the
// program carries it: the first letter in lower case ("permission denied",
// "no such file or directory", "remote I/O error").
std::string ErrnoText(int err);

}  // namespace diag
