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

std::vector<std::string> FormatVerbs(std::string_view text) {
  std::vector<std::string> verbs;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t end = i + 1;
    while (end < text.size() && std::string_view("-0").find(text[end]) != std::string_view::npos) ++end;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    if (end < text.size()) end += DecodeUtf8(text, end).size;  // the verb, one character
    const std::string_view directive = text.substr(i, end - i);
    if (directive != "%%") verbs.emplace_back(directive);
    i = end - 1;
  }
  return verbs;
}

std::vector<std::string> MismatchedVerbs(const TextTable& english, const TextTable& table) {
  std::vector<std::string> mismatched;
  for (const std::string& key : sortedKeys(english)) {
    const auto it = table.find(key);
    if (it == table.end() || it->second.empty()) continue;
    if (FormatVerbs(english.at(key)) != FormatVerbs(it->second)) mismatched.push_back(key);
  }
  return mismatched;
}

std::vector<std::string> UnknownVerbs(const TextTable& table) {
  std::vector<std::string> found;
  for (const std::string& key : sortedKeys(table)) {
    for (const std::string& directive : FormatVerbs(table.at(key))) {
      // Only a letter reads as a verb: a text shown without arguments is no
      // format, and "(1%)" in one is a percent sign.
      const char verb = directive.back();
      const bool letter = (verb >= 'a' && verb <= 'z') || (verb >= 'A' && verb <= 'Z');
      if (letter && std::string_view("sdfvq").find(verb) == std::string_view::npos) {
        found.push_back(key);
        break;
      }
    }
  }
  return found;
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
