// Keyboard operation: the focused control of the screen shown, its Tab
// order, the keys that act on it (Enter and Space press the focused button,
// Escape cancels a run or leaves the Paths screen, the arrow and page keys
// scroll the conclusions and the paths) and the focus ring, shown from the
// first Tab until the next mouse click.
#pragma once

#include <vector>

#include <imgui.h>

#include "ui/clickable.h"
#include "ui/layout.h"
#include "ui/state.h"

namespace ui {

struct UIImpl;

// The screens, each with its own Tab order: one per stage of the run, and
// the Paths screen of a finished run.
enum Screen : int {
  ScreenStart = StageIdle,
  ScreenProgress = StageRunning,
  ScreenResults = StageDone,
  ScreenPaths = 3,
  ScreenWatch = 4,    // a watch, running or stopped
  ScreenEpisode = 5,  // the results screen with an episode's full test
  ScreenClose = 6,    // the question when the window is closed during a watch
};

struct Focus {
  int Stage = -1;             // the screen whose order Index counts in; -1 before the first frame
  int Index = -1;             // position in that order; -1: nothing has the focus
  bool Ring = false;          // the ring is shown
  bool FieldRequest = false;  // the name field is to take the keyboard
  ImVec2 FieldMin{0, 0}, FieldMax{0, 0};  // the name field's box as last drawn
  ImGuiID FieldId = 0;                    // the name field's id if drawn this frame, else 0
};

// The screen's controls in Tab order; a null entry is the name field.
std::vector<Clickable*> focusOrder(UIImpl& u, int screen);

// At the start of a frame's layout: follows a change of screen, reads this
// frame's keys and turns Enter, Space and Escape into clicks that the next
// HandleEvents runs, as it does a mouse click.
void focusKeys(UIImpl& u, int screen);

// At the end of a frame's layout: a mouse click moves the focus to what it
// landed on, and the ring is drawn around the focused control.
void focusAfterLayout(UIImpl& u, const Ctx& root);

// The item with the keyboard focus as drawn this frame, for screen
// readers: 0 when nothing has it or it was not drawn.
AccessId focusedItem(UIImpl& u);

// A screen reader moves the focus to the control `id` of the screen shown;
// false when that is none of them.
bool focusItem(UIImpl& u, AccessId id);

}  // namespace ui
