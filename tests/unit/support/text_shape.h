// Test helper: the shape of a table text that every translation must keep.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hopwise_test {

// The printf placeholders of a text, in order ("%.1f", "%%", "%s", ...).
inline std::vector<std::string> placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < text.size() && std::string_view("-+ #0123456789.").find(text[j]) != std::string_view::npos) ++j;
    found.push_back(text.substr(i, j + 1 - i));
    i = j;
  }
  return found;
}

inline std::size_t leadingSpaces(const std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == ' ') ++n;
  return n;
}

inline bool isPlainAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 127) return false;
  }
  return true;
}

}  // namespace hopwise_test
