// Turns Dear ImGui's failed internal checks into exceptions while a layout
// is being tried off-screen, so the layout self-test can report a fault as
// a failed check instead of the process aborting. Outside such a scope a
// failed check prints the usual message and aborts, as before.
#pragma once

namespace ui {

class AssertCatcher {
 public:
  AssertCatcher();
  ~AssertCatcher();
  AssertCatcher(const AssertCatcher&) = delete;
  AssertCatcher& operator=(const AssertCatcher&) = delete;

 private:
  bool prev_;
};

// Whether this thread is inside an AssertCatcher.
bool catchingAsserts();

}  // namespace ui
