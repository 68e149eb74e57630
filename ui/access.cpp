// The per-frame collection of the accessible tree.
#include "ui/access.h"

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

void AccessBuilder::endControl() { control_ = 0; }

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
  // Done before the push, so the entry cannot match itself. A name the caller gave is kept, but
  // LabelledBy is overwritten.
  if (item.Role == AccessRole::Entry && !open_.empty()) {
    item.LabelledBy = open_.back().LastLabel;
    for (const AccessItem& other : tree_.Items)
      if (other.Id == item.LabelledBy && item.Name.empty()) item.Name = other.Text;
  }
  tree_.Items.push_back(std::move(item));
  // The reference holds only until the next add(), which may reallocate Items.
  return tree_.Items.back();
}

}  // namespace ui
