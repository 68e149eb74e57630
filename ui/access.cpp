// The per-frame collection of the accessible tree.
#include "ui/access.h"

#include <algorithm>

namespace ui {

namespace {

// FNV-1a over the container's id and the item's place in it; never 0.
AccessId derive(AccessId container, std::uint32_t n) {
  std::uint32_t h = 2166136261u;
  for (std::uint32_t v : {container, n, 0x61636373u}) {
    for (int i = 0; i < 4; ++i) {
      // Shifting takes the low byte first, so the ids do not depend on the machine's byte order.
      h ^= (v >> (8 * i)) & 0xffu;
      h *= 16777619u;
    }
  }
  return h == 0 ? 1 : h;
}

}  // namespace

void AccessBuilder::clear() {
  tree_.Items.clear();
  tree_.Focused = 0;
  open_.clear();
  views_.clear();
  control_ = 0;
}

AccessId AccessBuilder::parent() const {
  return open_.empty() ? 0 : tree_.Items[open_.back().Index].Id;
}

AccessId AccessBuilder::nextId() {
  if (open_.empty()) return derive(0, 0);
  Open& o = open_.back();
  // The counter moves only here, so items with a toolkit id do not shift the derived ids around
  // them: the first derived item hashes place 0, the second place 1.
  return derive(tree_.Items[o.Index].Id, o.Derived++);
}

void AccessBuilder::open(AccessId id, AccessRole role, std::string name, float x, float y, float w,
                         float h) {
  AccessItem item;
  item.Id = id;
  item.Role = role;
  item.Name = std::move(name);
  item.X = x, item.Y = y, item.W = w, item.H = h;
  add(std::move(item));
  // Pushed only after add(), so the container's own Parent is the one around it and not itself. An
  // index is kept because Items moves its elements when it grows.
  open_.push_back({tree_.Items.size() - 1});
}

void AccessBuilder::close() {
  if (!open_.empty()) open_.pop_back();
}

void AccessBuilder::fitHeight(float h) {
  if (open_.empty()) return;
  AccessItem& item = tree_.Items[open_.back().Index];
  item.H = h;
  if (!views_.empty()) {
    // Cut again: the first cut was of the room it was given.
    const View& v = views_.back();
    const float y1 = std::min(item.Y + h, v.Y1);
    item.H = std::max(0.f, y1 - item.Y);
    item.Showing = item.Showing && item.H > 0;
  }
}

void AccessBuilder::beginView(float x, float y, float w, float h) {
  View v{x, y, x + w, y + h};
  if (!views_.empty()) {  // a view inside another sees only what both do
    const View& out = views_.back();
    v = {std::max(v.X0, out.X0), std::max(v.Y0, out.Y0), std::min(v.X1, out.X1), std::min(v.Y1, out.Y1)};
  }
  views_.push_back(v);
}

void AccessBuilder::endView() {
  if (!views_.empty()) views_.pop_back();
}

void AccessBuilder::beginControl(AccessId id, AccessRole role, bool checked, float x, float y,
                                 float w, float h) {
  AccessItem item;
  item.Id = id;
  item.Role = role;
  item.Checked = checked;
  item.Focusable = true;
  item.X = x, item.Y = y, item.W = w, item.H = h;
  add(std::move(item));
  control_ = tree_.Items.size();
}

void AccessBuilder::endControl(const std::string& name) {
  if (control_ != 0 && !name.empty()) tree_.Items[control_ - 1].Name = name;
  control_ = 0;
}

void AccessBuilder::text(const std::string& text, float x, float y, float w, float h) {
  // Texts joined to a control return early, so they use up no derived id and never become
  // LastLabel; "Save" then "report" names the control "Save report".
  if (control_ != 0) {
    std::string& name = tree_.Items[control_ - 1].Name;
    if (!name.empty()) name += ' ';
    name += text;
    return;
  }
  AccessItem item;
  item.Id = nextId();
  item.Role = AccessRole::Label;
  item.Name = text;
  item.Text = text;
  item.X = x, item.Y = y, item.W = w, item.H = h;
  const AccessId id = add(std::move(item)).Id;
  if (!open_.empty()) open_.back().LastLabel = id;
}

AccessItem& AccessBuilder::add(AccessItem item) {
  item.Parent = parent();
  if (!views_.empty()) {
    // Cut to the view; an item out of view keeps its place at the view's
    // nearest edge, with no size, so a reader finds it where it would come.
    const View& v = views_.back();
    const float x0 = std::clamp(item.X, v.X0, v.X1), y0 = std::clamp(item.Y, v.Y0, v.Y1);
    const float x1 = std::clamp(item.X + item.W, v.X0, v.X1), y1 = std::clamp(item.Y + item.H, v.Y0, v.Y1);
    item.X = x0, item.Y = y0, item.W = x1 - x0, item.H = y1 - y0;
    if (item.W <= 0 || item.H <= 0) item.Showing = false;
  }
  if (!open_.empty() && !tree_.Items[open_.back().Index].Showing) item.Showing = false;
  if (item.Role == AccessRole::Entry && !open_.empty()) {
    item.LabelledBy = open_.back().LastLabel;
    for (const AccessItem& other : tree_.Items)
      if (other.Id == item.LabelledBy && item.Name.empty()) item.Name = other.Text;
  }
  tree_.Items.push_back(std::move(item));
  return tree_.Items.back();
}

}  // namespace ui
