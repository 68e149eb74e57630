// Table checks read keys in sorted order so what they report does not depend
// on the hash order of the tables.
#include "text/table_checks.h"

#include <algorithm>

#include "text/utf8.h"

namespace diag {
namespace {

std::vector<std::string> sortedKeys(const TextTable& table) {
  std::vector<std::string> keys;
  keys.reserve(table.size());
  for (const auto& [key, text] : table) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

std::vector<std::string> MissingKeys(const TextTable& english, const TextTable& table) {
  std::vector<std::string> missing;
  for (const std::string& key : sortedKeys(english)) {
    const auto it = table.find(key);
    if (it == table.end() || it->second.empty()) missing.push_back(key);
  }
  return missing;
}

std::vector<NonAsciiChar> NonAsciiChars(const TextTable& table) {
  std::vector<NonAsciiChar> found;
  for (const std::string& key : sortedKeys(table)) {
    const std::string& text = table.at(key);
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Char c = DecodeUtf8(text, i);
      i += c.size;
      if (c.rune >= 0x7F) found.push_back({key, c.rune});
    }
  }
  return found;
}

}  // namespace diag
