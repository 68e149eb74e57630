// The interface object's fields, shared by the frame and the screens.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/clickable.h"
#include "ui/focus.h"
#include "ui/layout.h"
#include "ui/scroll_list.h"
#include "ui/state.h"
#include "ui/theme.h"
#include "ui/ui.h"

namespace ui {

struct UIImpl {
  UIImpl() = default;
  UIImpl(const UIImpl&) = delete;  // one per interface object
  UIImpl& operator=(const UIImpl&) = delete;

  std::shared_ptr<const Theme> th;
  Image logo;      // size and texture only; the pixels stay with the shell
  int logoH = 0;   // image pixels
  State* state = nullptr;
  Callbacks cb;
  std::string clientEd;  // the client-name editor's text, kept across runs
  // The controls' states; each screen's table in ui/controls.cpp declares
  // its controls' order, actions and rings.
  Clickable startBtn, quickBtn;
  Clickable saveBtn, folderBtn, againBtn, pathsBtn;
  Clickable backBtn;  // on the Paths screen
  Clickable enBtn, ptBtn, esBtn;
  Clickable cancelBtn;
  // The conclusion cards and the path cards as keyboard stops after the
  // buttons, one per card of the report shown; a screen reader reads each
  // as one unit when it has the focus.
  std::vector<Clickable> cardStops, pathStops;
  ListState logList, concList, pathsList;
  bool editorActive = false;  // the editor has focus: its caret blinks
  // The Paths screen stands in for the results screen until Back; it is
  // the window's own view of a finished run, not a stage of the run.
  bool pathsShown = false;
  Focus focus;
  bool accessible = false;  // frames declare their items (a screen reader listens)
  AccessBuilder access;     // this frame's items
  ImGuiID fieldId = 0;      // the name field's id once drawn
  // What screen readers are told unasked: the last notice (a screen shown,
  // the verdict, an export, a cancelled test), each a new object so that it
  // is spoken as it appears. `noticeSerial` counts them.
  std::string notice;
  std::uint32_t noticeSerial = 0;
  int noticeScreen = -1;     // the screen the last screen notice was for
  std::string noticeExport;  // the export outcome last told

  // The watch's controls, kept together: the start screen's Watch button
  // and its offer of a watch left unfinished, the watch screen's buttons
  // and episode rows, the results screen's way back to the watch, and the
  // question asked when the window is closed during a watch.
  struct WatchControls {
    Clickable startBtn, exportUnfinishedBtn, continueBtn, dismissBtn;
    Clickable stopBtn, pauseBtn, exportBtn, leaveBtn, episodeBackBtn;
    Clickable closeStopBtn, closeKeepBtn;
    std::vector<Clickable> episodeStops;  // one per episode row, keyboard stops after the buttons
    ListState episodeList;
    WatchShown shown;          // this frame's, from the watch's snapshot
    int episodeShown = -1;     // the episode whose full test stands in for the watch screen
    bool closeAsked = false;   // the close question is shown
    bool quit = false, minimise = false;  // the answer, for the window loop
    std::size_t episodesTold = static_cast<std::size_t>(-1);  // episodes already told; -1 before a watch shows
  } watch;
};

// Test and self-test access to an object's fields.
struct UIAccess {
  static UIImpl& of(UI& ui) { return *ui.impl_; }
};

// The frame's parts and the screens.
Dims header(UIImpl& u, const Ctx& ctx);
Dims langSwitch(UIImpl& u, const Ctx& ctx);
Dims body(UIImpl& u, const Ctx& ctx, const Snapshot& s, int screen);

// A new notice for screen readers.
void say(UIImpl& u, std::string text);

// Where a card stop was drawn this frame; `id` names it from frame to frame.
void placeStop(Clickable& stop, AccessId id, const Ctx& ctx, Dims d);

}  // namespace ui
