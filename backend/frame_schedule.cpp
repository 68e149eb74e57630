// Which frames the window loop draws and how long it sleeps between them.
#include "backend/frame_schedule.h"

#include <algorithm>
#include <cmath>

namespace app {

// A count of zero stays at zero, so extra calls cannot push it negative.
bool FrameSchedule::take() {
  if (due_ == 0) return false;
  --due_;
  return true;
}

int FrameSchedule::waitMs(bool animating, std::optional<float> caretClock) {
  return animating ? caretWaitMs(caretClock) : kIdleWaitMs;
}

int caretWaitMs(std::optional<float> caretClock) {
  float wait = 0.2f;
  if (caretClock) {
    const float t = *caretClock;
    const float phase = t < 0.f ? t : std::fmod(t, 1.2f);
    // A clock of 2.5 has phase 0.1 and waits 0.7 s.
    wait = phase <= 0.8f ? 0.8f - phase : 1.2f - phase;
  }
  // Rounding up and adding 5 ms lands past the edge, since at exactly 0.8 the caret still shows.
  return std::clamp(static_cast<int>(std::ceil(wait * 1000.f)) + 5, 10, 1200);
}

bool KeyTaps::releaseWaits(int scancode) const {
  return std::find(down_.begin(), down_.end(), scancode) != down_.end();
}

}  // namespace app
