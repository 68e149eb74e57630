// The controls of each screen, declared once in one table per screen: in
// Tab order, each with what pressing it does and how round its focus ring
// is. The Tab order, the buttons event handling asks, the controls a
// screen reader may press and the ring are all read from these tables, so
// a control declared here is reachable every way a user has, and one left
// out is reachable by none (a test draws every screen and holds the two
// to each other).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/clickable.h"
#include "ui/state.h"

namespace ui {

struct UIImpl;

// The screens, each with its own controls: one per stage of the run, the
// Paths screen of a finished run, and the watch's.
enum Screen : int {
  ScreenStart = StageIdle,
  ScreenProgress = StageRunning,
  ScreenResults = StageDone,
  ScreenPaths = 3,
  ScreenWatch = 4,    // a watch, running or stopped
  ScreenEpisode = 5,  // the results screen with an episode's full test
  ScreenClose = 6,    // the question when the window is closed during a watch
};
inline constexpr int kScreenCount = 7;

enum class ControlKind : std::uint8_t {
  Field,     // the name field: takes the keyboard, has no area of its own
  Button,    // one of the screen's own buttons
  Language,  // a button of the language switch in the header, on every screen
  Cards,     // a list's cards, one keyboard stop each, after the buttons
};

struct Control {
  const char* Name = "";  // what tests and messages call it: "start", "EN", "card"
  ControlKind Kind = ControlKind::Button;
  // Where its clickable state lives in UIImpl: one function per control, so
  // that the same control declared on two screens is the same state.
  Clickable& (*Area)(UIImpl&) = nullptr;                // Button and Language
  std::vector<Clickable>& (*Stops)(UIImpl&) = nullptr;  // Cards: one per card drawn
  // What its click does, run by HandleEvents; null for a control that only
  // takes the focus (the field, cards that open nothing).
  void (*Press)(UIImpl&) = nullptr;
  float RingRadiusDp = 0;  // the corner radius it is drawn with
  bool OnEscape = false;   // Escape presses it (leaving a run or a screen)
  // Cards that open something: what a click on card i does.
  void (*PressCard)(UIImpl&, std::size_t) = nullptr;
  // Drawn only while this holds (a button of a running watch, an offer);
  // null: whenever its screen is shown.
  bool (*When)(const UIImpl&) = nullptr;
};

// The controls of a screen in Tab order.
const std::vector<Control>& screenControls(int screen);

// One keyboard stop: a control and, for cards, which card. `Area` is null
// for the name field.
struct TabStop {
  const Control* Of = nullptr;
  Clickable* Area = nullptr;
};

// The screen's keyboard stops in Tab order, the cards expanded, the controls
// not drawn now (When) left out.
std::vector<TabStop> tabOrder(UIImpl& u, int screen);

// Escape on `screen`: presses its controls that Escape presses, or does
// what the screen itself does on Escape (the close question goes away).
void pressEscape(UIImpl& u, int screen);

// Runs the clicks of every control: each state asked once, at most one
// click each, buttons in pressOrder, then the cards that open something.
void pressClicked(UIImpl& u);

// Every pressable control once, in the order HandleEvents asks them: the
// language switch first, so that a click on a language and one on Start
// in the same frame start the test in that language; then each screen's
// own buttons.
const std::vector<const Control*>& pressOrder();

// The clickable state of every control of every screen, cards included,
// each once.
std::vector<Clickable*> allAreas(UIImpl& u);

}  // namespace ui
