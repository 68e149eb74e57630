// ASCII case mapping, joining and the errno text, written once.
#include "text/strings.h"

#include <system_error>

namespace diag {

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // The explicit range ignores the process locale and leaves the bytes of a multi-byte UTF-8
    // character alone, whether char is signed or not.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // No separator precedes the first item, so an empty list gives an empty string.
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

std::string ErrnoText(int err) {
  std::string text = std::generic_category().message(err);  // strerror_r: thread-safe
  // AsciiLower would also change later capitals, making "Remote I/O error" read "remote i/o
  // error".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace diag
