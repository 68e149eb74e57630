// What the window shows, as a screen reader is to see it. Every frame the
// drawing primitives declare the items they draw (texts, buttons, the name
// field, the progress bar, the lists) with their roles, texts and states;
// the accessibility layer mirrors that tree. What a screen reader asks of
// an item (press it, set its text, focus it) comes back as a request that
// the next frame carries out, as it does a click or a key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// An item's id: its toolkit id where it is a widget, else derived from its
// container's id and its place there, so it stays the same from frame to
// frame and across a change of language. 0 names no item.
using AccessId = std::uint32_t;

enum class AccessRole : std::uint8_t {
  Frame,     // the window
  Panel,     // a screen, a list, a card
  Label,     // a text
  Text,      // a longer read-only text that grows (the log)
  Entry,     // a one-line text field
  Button,    // a push button
  Toggle,    // a button that stays pressed (the language switch)
  Progress,  // a progress bar
  Notice,    // a spoken notice: the verdict, an export, a cancelled test
};

struct AccessItem {
  AccessId Id = 0;
  AccessId Parent = 0;  // 0 for the frame
  AccessRole Role = AccessRole::Label;
  std::string Name;
  std::string Text;         // labels, the log, the field, the progress bar's step
  std::string Description;  // the field's hint
  bool Checked = false;     // toggles
  bool Focusable = false;
  float Value = 0;          // progress bars, 0 to 1
  AccessId LabelledBy = 0;  // the field's caption
  // Whether any of it is in view: an item scrolled out of its list is
  // still there to be reached, but is not shown.
  bool Showing = true;
  // Its language where it is not the window's: a text of the report is in
  // the language of its run.
  std::string Lang;
  float X = 0, Y = 0, W = 0, H = 0;  // in window pixels, within what is in view
};

struct AccessTree {
  std::vector<AccessItem> Items;  // a container before what it holds, in reading order
  AccessId Focused = 0;           // the item with the keyboard focus, 0 for none
  std::string Lang;               // the language of every text in it ("en", "pt", "es")
};

enum class AccessAction : std::uint8_t { Press, SetText, Focus };

struct AccessRequest {
  AccessAction Action = AccessAction::Press;
  AccessId Id = 0;
  std::string Text;  // SetText
};

// Collects one frame's tree as the layout draws it. Containers nest; a
// control (a clickable area) takes as its name the texts drawn inside it
// instead of declaring them as items of their own.
class AccessBuilder {
 public:
  void clear();
  const AccessTree& tree() const { return tree_; }
  AccessTree& tree() { return tree_; }

  // The id an item without a toolkit id gets: from its container's id and
  // how many such items the container held before it.
  AccessId nextId();

  // Opens a container (frame or panel); items added until close() are its.
  void open(AccessId id, AccessRole role, std::string name, float x, float y, float w, float h);
  void close();
  // The open container's height once its content is laid out (a container
  // opened before its content knows only the room it was given).
  void fitHeight(float h);

  // Items added between these lie in a view of that rectangle (a scrolled
  // list): each is cut to it, and one wholly outside it is not showing.
  void beginView(float x, float y, float w, float h);
  void endView();

  // A clickable area: the texts added until endControl() become its name,
  // unless it is given one there (a label that is not words, such as "PT").
  void beginControl(AccessId id, AccessRole role, bool checked, float x, float y, float w, float h);
  void endControl(const std::string& name = {});

  // A text drawn at (x, y), w x h: an item of its own, or part of the name
  // of the control being drawn.
  void text(const std::string& text, float x, float y, float w, float h);

  // Any other item; Id, Parent and, for an entry, LabelledBy are filled in
  // here (an entry is labelled by the text just before it in its container).
  AccessItem& add(AccessItem item);

 private:
  struct Open {
    std::size_t Index;     // in tree_.Items; the frame's index is 0
    std::uint32_t Derived = 0;  // items given a derived id so far
    AccessId LastLabel = 0;
  };
  AccessId parent() const;

  struct View {
    float X0, Y0, X1, Y1;
  };

  AccessTree tree_;
  std::vector<Open> open_;
  std::vector<View> views_;
  std::size_t control_ = 0;  // index + 1 of the control being drawn, 0 for none
};

}  // namespace ui
