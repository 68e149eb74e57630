// The window's accessibility, as the window loop uses it: follows whether
// assistive programs listen (StatusWatch), loads the accessibility module
// when they do, mirrors each frame's tree to it, hands it the keys first,
// and gives the interface what the screen reader asked for. Where there is
// no session bus it is never made; while nobody listens it costs one
// thread asleep on the bus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "a11y/mirror.h"
#include "a11y/status_watch.h"
#include "a11y/toolkit.h"
#include "ui/access.h"

namespace a11y {

class Access final : private Host {
 public:
  // Null where there is no session bus. `wake` must be safe from any
  // thread: it asks the loop for a turn (see turn()).
  static std::unique_ptr<Access> start(std::string appName, std::function<void()> wake);
  ~Access() override;

  // Once per loop turn, before the loop sleeps, on the window's thread:
  // follows the status (opening or closing the module) and dispatches the
  // bus. True when a frame is wanted: the tree was just opened, or
  // requests wait.
  bool turn();
  // Whether frames are to declare their tree.
  bool on() const { return toolkit_ != nullptr; }

  // One frame's tree; `active`: the window has the keyboard; the window's
  // top-left corner on the screen.
  void frame(const ui::AccessTree& tree, bool active, int x, int y);
  // True when an assistive program took the key.
  bool key(const KeyEvent& k);
  // What the screen reader asked for since the last frame, in order.
  std::vector<ui::AccessRequest> takeRequests();

 private:
  Access(std::string appName, std::function<void()> wake) : appName_(std::move(appName)), wake_(std::move(wake)) {}

  // Host
  const Mirror& mirror() const override { return mirror_; }
  std::string appName() const override { return appName_; }
  void origin(int* x, int* y) const override;
  void request(ui::AccessRequest r) override;
  void wake() override { wake_(); }

  bool open();

  std::string appName_;
  std::function<void()> wake_;
  std::unique_ptr<StatusWatch> watch_;
  Mirror mirror_;
  std::unique_ptr<Toolkit> toolkit_;
  bool moduleMissing_ = false;
  std::vector<ui::AccessRequest> requests_;
  int x_ = 0, y_ = 0;
};

// The accessibility module's file: beside the program (a build tree, the
// portable folder), else where an install puts it (lib/hopwise-client
// beside the program's bin/).
std::string modulePath();

}  // namespace a11y
