// A desktop notification (the freedesktop notification service on the
// session bus), for an episode found while the window may be minimised.
// Optional and never waited for: where there is no service, no bus or no
// gdbus, nothing happens.
#pragma once

#include <string>
#include <vector>

namespace app {

// Starts a detached `gdbus call` to org.freedesktop.Notifications.Notify
// (through `sh`, only to send its reply line to /dev/null) and returns at
// once; the child is bounded by gdbus's own timeout.
void NotifyDesktop(const std::string& title, const std::string& body);

// The command it starts, for tests: the texts as GVariant string literals,
// passed as arguments, never read by the shell.
std::vector<std::string> NotifyCommand(const std::string& title, const std::string& body);

}  // namespace app
