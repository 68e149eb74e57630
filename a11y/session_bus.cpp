// Finding the session bus.
#include "a11y/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace a11y {

namespace {

// Looks the session bus up from the environment with a socket test as fallback, and changes that
// same environment variable for an object's lifetime when the lookup finds nothing.
constexpr const char* kVar = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* kDisabled = "disabled:";

}  // namespace

std::optional<std::string> sessionBusAddress() {
  const char* named = std::getenv(kVar);
  if (named != nullptr && *named != '\0') {
    if (std::string(named) == kDisabled) return std::nullopt;
    return std::string(named);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return "unix:path=" + socket;
}

NoBusAutolaunch::NoBusAutolaunch() {
  if (sessionBusAddress()) return;
  // An empty string is kept as well, so that the destructor puts it back; without a kept value it
  // unsets the variable.
  if (const char* v = std::getenv(kVar)) before_ = v;
  set_ = setenv(kVar, kDisabled, 1) == 0;
}

NoBusAutolaunch::~NoBusAutolaunch() {
  if (!set_) return;
  if (before_)
    setenv(kVar, before_->c_str(), 1);
  else
    unsetenv(kVar);
}

}  // namespace a11y
