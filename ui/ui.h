// The interface object: owns what the window shows between frames (the
// name editor, scroll positions, pending clicks) and lays out one frame
// from a snapshot of the run state.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <imgui.h>

#include "ui/access.h"
#include "ui/image.h"
#include "ui/watch_shown.h"

namespace ui {

class State;

// The shell's actions, invoked from HandleEvents.
struct Callbacks {
  std::function<void(bool quick)> Start;
  std::function<void()> Save, Reveal, Again, Cancel;
  // The watch: started from the start screen (or one left unfinished
  // continued or exported from there), driven from its screen, and read
  // once a frame through Shown.
  struct WatchActions {
    std::function<WatchShown()> Shown;
    std::function<void()> Start, Stop, Pause, Resume, Export, Leave;
    std::function<void()> ExportUnfinished, ContinueUnfinished, DismissUnfinished;
  } Watch;
};

// Per-frame scale and window size.
struct Frame {
  float PxPerDp = 1.f;
  float PxPerSp = 1.f;
  float Width = 0, Height = 0;  // window size in pixels
};

// The extent of what a layout drew, in pixels.
struct Dims {
  int W = 0, H = 0, Baseline = 0;
};

struct UIImpl;

class UI {
 public:
  static std::unique_ptr<UI> New(const std::string& os, const Image& logo, State& state, Callbacks cb);
  ~UI();

  // Clears the atlas and rasterises every (size, weight) at this scale into
  // it; the caller then (re)creates the font texture.
  void BuildFonts(ImFontAtlas& atlas, float pxPerSp);
  // Before Layout, every frame: runs the actions of last frame's clicks.
  void HandleEvents(Frame& frame);
  // Between ImGui::NewFrame() and ImGui::Render().
  Dims Layout(Frame& frame);
  std::string ClientName() const;
  // The window's close button or Ctrl+Q: true when the window may close
  // now; false while a watch runs, whose screen then asks whether to stop
  // it or keep it going minimised.
  bool RequestClose();
  // What the user answered, for the loop: once each.
  bool TakeQuit();
  bool TakeMinimise();
  // True while something animates (caret blink in the focused editor), so
  // the loop keeps drawing.
  bool Animating() const;
  // The logo's texture is read from the image at New; a shell that uploads
  // it later hands it over here.
  void SetLogoTexture(ImTextureID tex);

  // Screen readers: while on, every Layout declares what it draws, and
  // AccessibleTree() is that frame's tree (null while off). Apply carries
  // out a screen reader's request before the next frame's HandleEvents,
  // as a click or a key would be; false when it names nothing shown.
  void SetAccessible(bool on);
  const AccessTree* AccessibleTree() const;
  bool Apply(const AccessRequest& r);

 private:
  UI() = default;
  std::unique_ptr<UIImpl> impl_;
  friend struct UIAccess;  // test and self-test access to the internals
};

using Reporter = std::function<void(const std::string& name, bool passed, const std::string& detail)>;
int SelfTestLayout(const Image& logo, const Reporter& report);

}  // namespace ui
