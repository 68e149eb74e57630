// The meeting point of the program and its accessibility module
// (hopwise-a11y.so, which holds ATK, atk-bridge and GLib and is loaded only
// when a screen reader or another assistive program is listening). Both
// sides are built together from this header; the module calls back into
// the program only through Host's virtual functions, so it needs no symbol
// of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "a11y/mirror.h"

namespace a11y {

// Bumped whenever these classes change, so that a module from another
// build is refused rather than called wrongly.
inline constexpr int kToolkitAbi = 1;

// A key as the desktop's key listeners see it (X keysym and keycode, GDK
// modifier mask).
struct KeyEvent {
  bool Press = true;
  unsigned Keysym = 0;
  unsigned Keycode = 0;
  unsigned Modifiers = 0;
  std::string Text;  // what it types, if anything
  std::uint32_t TimeMs = 0;
};

// The program, as the module sees it. Called on the window's thread only,
// while the module dispatches what came from the bus.
class Host {
 public:
  virtual ~Host() = default;
  virtual const Mirror& mirror() const = 0;
  virtual std::string appName() const = 0;
  // The window's top-left corner on the screen (0, 0 where unknown).
  virtual void origin(int* x, int* y) const = 0;
  // A request from the screen reader, for the next frame.
  virtual void request(ui::AccessRequest r) = 0;
  // Wakes the window's loop to dispatch the bus; any thread.
  virtual void wake() = 0;
};

// The module's side: the ATK objects, the bridge and the GLib main context.
class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // Sends one frame's events (Mirror::update) as ATK signals.
  virtual void send(const std::vector<Event>& events) = 0;
  // Hands a key to the listeners of assistive programs first; true when
  // one of them took it, and the window must not act on it.
  virtual bool key(const KeyEvent& key) = 0;
  // Dispatches what is ready on the GLib main context, then has the loop
  // woken (Host::wake) when more is; call before the loop sleeps.
  virtual void pump() = 0;
};

// The module's one entry point: a toolkit whose bridge is up, or null.
using OpenToolkitFn = Toolkit* (*)(Host* host, int abi);
inline constexpr const char* kOpenToolkitSymbol = "hopwise_a11y_open";

}  // namespace a11y
