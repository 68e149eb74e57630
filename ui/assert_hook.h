// Hands Dear ImGui's failed internal checks to a chosen handler. The toolkit
// cannot go on past a failed check, and nothing may be thrown through its
// frames, so a handler ends the process: the layout self-test installs one in
// the child process that runs its trials, which reports the check to the
// parent and exits. Without a handler a failed check prints the usual message
// and aborts, as before.
#pragma once

#include <string>

namespace ui {

// Receives "assertion failed: EXPR (FILE:LINE)"; must not return.
using FailedCheckHandler = void (*)(const std::string& message);

// Installs `handler` for this thread for the lifetime of the object.
class OnFailedCheck {
 public:
  explicit OnFailedCheck(FailedCheckHandler handler);
  ~OnFailedCheck();
  OnFailedCheck(const OnFailedCheck&) = delete;
  OnFailedCheck& operator=(const OnFailedCheck&) = delete;

 private:
  FailedCheckHandler prev_;
};

}  // namespace ui
