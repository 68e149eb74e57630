// The window loop's frame schedule: which frames are drawn, how long the
// loop sleeps, and which key releases wait for the next frame.
#include "backend/frame_schedule.h"

#include <gtest/gtest.h>

namespace app {
namespace {

int framesDrawn(FrameSchedule& s) {
  int n = 0;
  while (s.take()) ++n;
  return n;
}

TEST(FrameSchedule, DrawsOnlyWhatChangesAskFor) {
  FrameSchedule s;
  EXPECT_EQ(framesDrawn(s), 1) << "the first frame";
  EXPECT_FALSE(s.due()) << "an idle window draws nothing";

  s.input();
  EXPECT_EQ(framesDrawn(s), 3) << "press, release, and the action's outcome";

  s.change();
  s.change();
  EXPECT_EQ(framesDrawn(s), 1) << "changes between two frames share one";

  s.input();
  s.change();
  EXPECT_EQ(framesDrawn(s), 3) << "a change must not cut short the frames of an input";

  s.input();
  ASSERT_TRUE(s.take());
  s.input();
  EXPECT_EQ(framesDrawn(s), 3) << "a new input starts its three frames again";
}

TEST(FrameSchedule, WaitsForTheCaretOnlyWhileAnimating) {
  EXPECT_EQ(FrameSchedule::waitMs(false, 0.3f), FrameSchedule::kIdleWaitMs);
  EXPECT_EQ(FrameSchedule::waitMs(true, 0.3f), caretWaitMs(0.3f));

  FrameSchedule s;
  framesDrawn(s);
  s.waitTimedOut(false);
  EXPECT_FALSE(s.due()) << "the idle bound ran out: nothing to draw";
  s.waitTimedOut(true);
  EXPECT_EQ(framesDrawn(s), 1) << "the caret turned on or off";
}

TEST(FrameSchedule, CaretWaitEndsAtTheNextBlinkEdge) {
  // Shown while fmod(clock, 1.2) <= 0.8; the wait ends 5 ms past the edge.
  const struct {
    std::optional<float> clock;
    int ms;
  } cases[] = {
      {0.0f, 805},       // just shown: on until 0.8
      {0.5f, 305},       // on, 0.3 s left
      {0.8f, 10},        // on the edge itself: a short wait, never zero
      {0.9f, 305},       // off until 1.2
      {1.0f, 205},       // off, 0.2 s left
      {1.3f, 705},       // the second blink: phase 0.1
      {-0.3f, 1105},     // just typed: on for the pause and the on phase
      {-5.0f, 1200},     // a long pause is bounded
      {1.1999f, 10},     // an edge about to come: never a busy wait
      {std::nullopt, 205},  // no editor: a short poll
  };
  for (const auto& c : cases) {
    const int got = caretWaitMs(c.clock);
    EXPECT_NEAR(got, c.ms, 1) << "clock " << (c.clock ? *c.clock : -999.f);
  }
}

TEST(KeyTaps, HoldsTheReleaseOfAKeyPressedThisFrame) {
  constexpr int kTab = 43, kEnter = 40;
  KeyTaps taps;
  EXPECT_FALSE(taps.releaseWaits(kTab)) << "a key held since an earlier frame";
  taps.down(kTab);
  EXPECT_TRUE(taps.releaseWaits(kTab)) << "a quick tap would otherwise never be seen down";
  EXPECT_FALSE(taps.releaseWaits(kEnter)) << "only the key that went down";
  taps.newFrame();
  EXPECT_FALSE(taps.releaseWaits(kTab)) << "the frame has seen it down";
}

}  // namespace
}  // namespace app
