// Error values: failures travel as data beside a result, never as exceptions.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace diag {

// One failure with its message. A failure that wraps another says so in its
// message ("open report.json: no space left on device"): the message is all
// that reaches a record, a log line or a person, so it carries the whole story.
struct Error {
  std::string message;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}
};

// "No error" is an empty optional.
using MaybeError = std::optional<Error>;

}  // namespace diag
