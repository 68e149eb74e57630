// Which frames the window loop draws. A frame is drawn only when something
// changed: the first frame, input (which takes a few frames to show its
// outcome), a wake-up or window event, and the caret's blink while a
// text editor has the keyboard. Between them the loop sleeps. Pure logic
// with no window system, so the rules can be tried without a display.
#pragma once

#include <optional>
#include <vector>

namespace app {

class FrameSchedule {
 public:
  // Without animation the loop sleeps until an event arrives (the bound
  // only keeps every wait finite).
  static constexpr int kIdleWaitMs = 60 * 1000;

  // A click takes three frames: one sees the press, one the release (the
  // button records the click), and one runs its action and shows the
  // outcome.
  void input() { due_ = 3; }
  // A wake-up from the worker, a window event or an event held over for
  // the next frame: at least one frame.
  void change() {
    if (due_ < 1) due_ = 1;
  }
  bool due() const { return due_ > 0; }
  // Uses up one due frame; false when none is due.
  bool take();
  // How long the loop may sleep waiting for an event when no frame is due:
  // until the caret next turns on or off while animating, else the idle
  // bound. `caretClock` is the active editor's caret clock, if any.
  static int waitMs(bool animating, std::optional<float> caretClock);
  // A wait that ended with no event: the caret's edge has come.
  void waitTimedOut(bool animating) {
    if (animating) change();
  }

 private:
  int due_ = 1;  // the first frame
};

// Time until the caret next turns on or off. Dear ImGui shows it while
// fmod(clock, 1.2) <= 0.8 (a negative clock, just after typing, keeps it
// on), so waking at the edges costs two frames per blink instead of a
// steady frame rate. Without an active editor, a short poll.
int caretWaitMs(std::optional<float> caretClock);

// The toolkit reads keys as states once per frame, so a key pressed and
// released between two frames (a quick tap, or a test's synthetic keys)
// would never be seen down. The release of a key that acts as a state
// therefore waits for the next frame, and so does every event after it, to
// keep their order. Keys are named by their scancodes.
class KeyTaps {
 public:
  // A key read as a state went down.
  void down(int scancode) { down_.push_back(scancode); }
  // Whether the release of this key must wait for the next frame.
  bool releaseWaits(int scancode) const;
  void newFrame() { down_.clear(); }

 private:
  std::vector<int> down_;  // keys that went down since the last frame
};

}  // namespace app
