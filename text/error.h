// Error values: failures travel as data beside a result, never as exceptions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace diag {

// One failure with its message. A wrapping error keeps its cause attached.
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}
  Error(std::string msg, const Error& wrapped)
      : message(std::move(msg)), cause(std::make_shared<const Error>(wrapped)) {}
};

// "No error" is an empty optional.
using MaybeError = std::optional<Error>;

}  // namespace diag
