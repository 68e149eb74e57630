// The accessible tree as the screen reader has last been told it, and the
// rule that turns the next frame's tree into exactly the events that tell
// it what changed: items that came (children-changed add) and went
// (children-changed remove, then defunct), texts and names that changed on
// an item it already knows, the window's activation and the one focused
// item. Pure data; the toolkit glue turns the events into ATK signals.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ui/access.h"

namespace a11y {

using ui::AccessId;
using ui::AccessItem;

enum class EventKind {
  ChildAdded,    // Parent gained Id at Index
  ChildRemoved,  // Parent lost Id, which was at Index
  Defunct,       // Id is gone for good
  TextChanged,   // Id's text went from Old to New
  NameChanged,
  DescriptionChanged,
  ValueChanged,
  CheckedChanged,  // On: the new state
  WindowActivated,
  WindowDeactivated,
  Focused,  // On: Id gained (true) or lost (false) the focus
  Shown,    // the notice Id has appeared: it is to be spoken
};

struct Event {
  EventKind Kind;
  AccessId Id = 0;
  AccessId Parent = 0;
  int Index = 0;
  bool On = false;
  std::string Old{}, New{};  // TextChanged
  bool operator==(const Event&) const = default;
};

class Mirror {
 public:
  // Takes the frame's tree; `active` tells whether the window has the
  // keyboard; `nowMs`, a steady clock. Returns the events in the order they
  // are to be sent: removals, additions, defunct items, changes of existing
  // items, the window's activation, the focus, then the notices that came.
  //
  // When the focus moves off an item that the frame no longer has (a
  // screen replaced by the next), that item stays on, out of sight under
  // the frame, for kLingerMs and until a later update: a screen reader
  // tells the new focus in its context only while the old one exists.
  std::vector<Event> update(const ui::AccessTree& tree, bool active, long long nowMs = 0);
  static constexpr long long kLingerMs = 1000;
  // An item kept on after its screen went, whose time is up: the next
  // update will take it away.
  bool lingerDue(long long nowMs) const { return lingering_ != 0 && nowMs >= lingerUntil_; }

  // An item as last taken, or null.
  const AccessItem* find(AccessId id) const;
  // An item's children in order (the frame is the child of id 0).
  const std::vector<AccessId>& children(AccessId id) const;
  // Where the item stands among its parent's children, -1 when unknown.
  int indexOf(AccessId id) const;
  AccessId focused() const { return focused_; }
  bool active() const { return active_; }
  const std::string& lang() const { return lang_; }

  // The screen reader has set a field's text: what it reads back now is
  // the new text, and the frame that carries the edit out sends no event.
  void noteText(AccessId id, const std::string& text);

 private:
  std::unordered_map<AccessId, AccessItem> items_;
  std::unordered_map<AccessId, std::vector<AccessId>> children_;
  AccessId focused_ = 0;  // as told to the screen reader
  bool active_ = false;
  std::string lang_;
  AccessId lingering_ = 0;  // the old focus kept on, 0 for none
  long long lingerUntil_ = 0;
};

}  // namespace a11y
