// The ATK objects of the accessibility module: one long-lived GObject per
// item of the mirror, of one GType per set of interfaces (a frame is a
// Component and a Window, a text a Component and a Text, a field adds
// EditableText and Action, a button has Action, a progress bar Value and
// Text). The objects hold only their item's id and read everything else
// from the mirror when asked, so a frame's changes need no copying.
#pragma once

#include <atk/atk.h>

#include <string>
#include <unordered_map>

#include "a11y/toolkit.h"

namespace a11y {

// The objects of one toolkit. The application object stands for id 0;
// the frame is its only child.
class AtkObjects {
 public:
  explicit AtkObjects(Host* host);
  ~AtkObjects();
  AtkObjects(const AtkObjects&) = delete;
  AtkObjects& operator=(const AtkObjects&) = delete;

  AtkObject* root() const { return app_; }
  // The object of an item, made on first use; null for an unknown item.
  AtkObject* of(AccessId id);
  // Sends one frame's events as ATK signals.
  void send(const std::vector<Event>& events);

  Host* host() const { return host_; }
  const std::string& appName() const { return appName_; }

 private:
  void retire(AccessId id);

  Host* host_;
  std::string appName_;  // read once: ATK hands out its pointer
  AtkObject* app_;
  std::unordered_map<AccessId, AtkObject*> objects_;
};

}  // namespace a11y
