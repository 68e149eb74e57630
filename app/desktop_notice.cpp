// The desktop notification, as a fire-and-forget child: a call of our own
// on libdbus would need a thread to bound it, and gdbus comes with GLib,
// which every desktop that shows notifications has.
#include "app/desktop_notice.h"

#include "probe/command.h"

namespace app {

namespace {

// A GVariant string literal: gdbus parses each argument in that syntax.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> NotifyCommand(const std::string& title, const std::string& body) {
  // "$@" after the script: the texts reach gdbus as they are.
  return {"-c",
          "exec gdbus call --session --timeout 5 --dest org.freedesktop.Notifications "
          "--object-path /org/freedesktop/Notifications --method org.freedesktop.Notifications.Notify -- "
          "\"$@\" >/dev/null 2>&1",
          "sh",
          quoted("hopwise-client"),
          "0",
          quoted(""),
          quoted(title),
          quoted(body),
          "[]",
          "{}",
          "-1"};
}

void NotifyDesktop(const std::string& title, const std::string& body) {
  (void)diag::SpawnDetached("sh", NotifyCommand(title, body));
}

}  // namespace app
