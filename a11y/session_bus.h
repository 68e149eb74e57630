// Where the desktop's session bus is, if there is one, and keeping SDL from
// starting one of its own where there is none.
#pragma once

#include <optional>
#include <string>

namespace a11y {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the per-user
// bus socket in XDG_RUNTIME_DIR that systemd desktops provide; nothing
// when neither names one.
std::optional<std::string> sessionBusAddress();

// While it lives, and only where there is no session bus, the D-Bus
// library is told that there is none ("disabled:"). Without it, SDL's
// video start-up on X11 asks libdbus for the session bus, and libdbus
// then starts dbus-launch and a bus daemon that outlive the program.
// The environment is as before once it ends (SDL asks only once).
class NoBusAutolaunch {
 public:
  NoBusAutolaunch();
  ~NoBusAutolaunch();
  NoBusAutolaunch(const NoBusAutolaunch&) = delete;
  NoBusAutolaunch& operator=(const NoBusAutolaunch&) = delete;

 private:
  bool set_ = false;
  std::optional<std::string> before_;
};

}  // namespace a11y
