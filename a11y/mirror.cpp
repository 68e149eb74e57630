// The frame-to-frame diff of the accessible tree.
#include "a11y/mirror.h"

#include <algorithm>
#include <unordered_set>

namespace a11y {

namespace {

const std::vector<AccessId> kNone;

int position(const std::vector<AccessId>& ids, AccessId id) {
  const auto at = std::find(ids.begin(), ids.end(), id);
  return at == ids.end() ? -1 : static_cast<int>(at - ids.begin());
}

// The same object can stand for the item in both frames: same place in the
// tree and the same kind of object.
bool sameObject(const AccessItem& a, const AccessItem& b) {
  return a.Parent == b.Parent && a.Role == b.Role;
}

}  // namespace

const AccessItem* Mirror::find(AccessId id) const {
  const auto at = items_.find(id);
  return at == items_.end() ? nullptr : &at->second;
}

const std::vector<AccessId>& Mirror::children(AccessId id) const {
  const auto at = children_.find(id);
  return at == children_.end() ? kNone : at->second;
}

int Mirror::indexOf(AccessId id) const {
  const AccessItem* item = find(id);
  return item == nullptr ? -1 : position(children(item->Parent), id);
}

void Mirror::noteText(AccessId id, const std::string& text) {
  const auto at = items_.find(id);
  if (at != items_.end()) at->second.Text = text;
}

std::vector<Event> Mirror::update(const ui::AccessTree& tree, bool active, long long nowMs) {
  std::unordered_map<AccessId, AccessItem> next;
  std::unordered_map<AccessId, std::vector<AccessId>> kids;
  std::vector<const AccessItem*> order;  // the frame's items, each id once
  for (const AccessItem& item : tree.Items) {
    // A second item under an id already taken this frame is left out, so
    // one id never stands for two objects.
    if (item.Id == 0 || !next.emplace(item.Id, item).second) continue;
    kids[item.Parent].push_back(item.Id);
    order.push_back(&item);
  }
  const AccessId frame = kids[0].empty() ? 0 : kids[0].front();

  // The focus: the item the frame names, once it exists; until then the
  // one before keeps it, if it still exists. None while the window does
  // not have the keyboard.
  AccessId want = 0;
  if (active) {
    if (tree.Focused != 0 && next.count(tree.Focused) != 0)
      want = tree.Focused;
    else if (tree.Focused != 0 && next.count(focused_) != 0 && sameObject(items_[focused_], next[focused_]))
      want = focused_;
  }

  // The old focus that the frame dropped as the focus moves on stays, out
  // of sight, under the frame; one kept from before stays its time.
  if (lingering_ != 0 && (next.count(lingering_) != 0 || nowMs >= lingerUntil_)) lingering_ = 0;
  if (want != 0 && want != focused_ && focused_ != 0 && next.count(focused_) == 0 && frame != 0 &&
      items_.count(focused_) != 0) {
    lingering_ = focused_;
    lingerUntil_ = nowMs + kLingerMs;
  }
  AccessId moved = 0;  // the item that moves under the frame in this update
  if (lingering_ != 0 && frame != 0) {
    AccessItem kept = items_[lingering_];
    if (kept.Parent != frame) moved = lingering_;
    kept.Parent = frame;
    kept.Showing = false;
    kept.W = kept.H = 0;
    next.emplace(lingering_, kept);
    kids[frame].push_back(lingering_);
  }

  // Gone: not in the new frame, or become another kind of object.
  std::unordered_set<AccessId> gone, come;
  for (const auto& [id, old] : items_) {
    const auto now = next.find(id);
    if (now == next.end() || (id != moved && !sameObject(old, now->second))) gone.insert(id);
  }
  for (const auto& [id, item] : next) {
    const auto before = items_.find(id);
    if (before == items_.end() || gone.count(id) != 0) come.insert(id);
  }

  std::vector<Event> events;
  // Removals from each parent that stays, last first so that every index
  // is the one the screen reader still has.
  std::vector<std::pair<AccessId, std::vector<AccessId>>> parents(children_.begin(), children_.end());
  std::sort(parents.begin(), parents.end());
  for (const auto& [parent, ids] : parents) {
    if (parent != 0 && gone.count(parent) != 0) continue;
    for (int i = static_cast<int>(ids.size()) - 1; i >= 0; --i)
      if (gone.count(ids[static_cast<std::size_t>(i)]) != 0)
        events.push_back({EventKind::ChildRemoved, ids[static_cast<std::size_t>(i)], parent, i});
  }
  // Additions to each parent that was there before, first to last at their
  // new places; what an added item holds comes with it, unannounced.
  for (const AccessItem* item : order) {
    if (come.count(item->Id) == 0) continue;
    if (item->Parent != 0 && come.count(item->Parent) != 0) continue;
    events.push_back({EventKind::ChildAdded, item->Id, item->Parent,
                      position(kids[item->Parent], item->Id)});
  }
  std::vector<AccessId> defunct(gone.begin(), gone.end());
  std::sort(defunct.begin(), defunct.end());
  // The kept item is the same object, now the frame's last child.
  if (moved != 0)
    events.push_back({EventKind::ChildAdded, moved, frame, static_cast<int>(kids[frame].size()) - 1});
  for (AccessId id : defunct) events.push_back({EventKind::Defunct, id, items_[id].Parent});

  // Changes on objects the screen reader already knows. A new object gets
  // none: a text event on it has made a screen reader skip the focus event
  // that followed.
  for (const AccessItem* now : order) {
    const AccessItem& item = *now;
    if (item.Id == moved) continue;
    const auto before = items_.find(item.Id);
    if (before == items_.end() || gone.count(item.Id) != 0) continue;
    const AccessItem& old = before->second;
    if (old.Name != item.Name) events.push_back({EventKind::NameChanged, item.Id, item.Parent});
    if (old.Description != item.Description)
      events.push_back({EventKind::DescriptionChanged, item.Id, item.Parent});
    if (old.Text != item.Text) {
      Event e{EventKind::TextChanged, item.Id, item.Parent};
      e.Old = old.Text;
      e.New = item.Text;
      events.push_back(std::move(e));
    }
    if (old.Value != item.Value) events.push_back({EventKind::ValueChanged, item.Id, item.Parent});
    if (old.Checked != item.Checked)
      events.push_back({EventKind::CheckedChanged, item.Id, item.Parent, 0, item.Checked});
  }

  if (active && !active_) events.push_back({EventKind::WindowActivated, frame});
  if (want != focused_) {
    if (focused_ != 0 && gone.count(focused_) == 0 && next.count(focused_) != 0)
      events.push_back({EventKind::Focused, focused_, next[focused_].Parent, 0, false});
    if (want != 0) events.push_back({EventKind::Focused, want, next[want].Parent, 0, true});
  }
  if (!active && active_) events.push_back({EventKind::WindowDeactivated, frame});
  // Notices last, so that what they tell follows the new focus.
  for (const AccessItem* item : order)
    if (item->Role == ui::AccessRole::Notice && come.count(item->Id) != 0)
      events.push_back({EventKind::Shown, item->Id, item->Parent});

  items_ = std::move(next);
  lang_ = tree.Lang;
  children_ = std::move(kids);
  focused_ = want;
  active_ = active;
  return events;
}

}  // namespace a11y
