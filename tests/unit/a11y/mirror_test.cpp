// The mirror's events for a frame's changes, and the builder's stable ids.
#include <gtest/gtest.h>

#include "a11y/mirror.h"
#include "ui/access.h"

namespace {

using a11y::Event;
using a11y::EventKind;
using ui::AccessRole;

ui::AccessItem item(ui::AccessId id, ui::AccessId parent, AccessRole role, std::string name,
                    std::string text = "") {
  ui::AccessItem i;
  i.Id = id;
  i.Parent = parent;
  i.Role = role;
  i.Name = std::move(name);
  i.Text = std::move(text);
  return i;
}

// A frame (1) with a screen panel (10) holding a label, a button and a field.
ui::AccessTree startScreen(const std::string& caption = "Name") {
  ui::AccessTree t;
  t.Items = {item(1, 0, AccessRole::Frame, "Window"), item(10, 1, AccessRole::Panel, "Start"),
             item(11, 10, AccessRole::Label, caption, caption), item(12, 10, AccessRole::Button, "Go"),
             item(13, 10, AccessRole::Entry, caption, "")};
  return t;
}

Event ev(EventKind k, ui::AccessId id, ui::AccessId parent = 0, int index = 0, bool on = false) {
  return Event{k, id, parent, index, on, {}, {}};
}

TEST(Mirror, FirstFrameAddsOnlyTheFrameAndNoTextEvents) {
  a11y::Mirror m;
  EXPECT_EQ(m.update(startScreen(), false), (std::vector<Event>{ev(EventKind::ChildAdded, 1, 0, 0)}));
  EXPECT_EQ(m.children(10), (std::vector<ui::AccessId>{11, 12, 13}));
  EXPECT_EQ(m.indexOf(12), 1);
  // The same frame again changes nothing.
  EXPECT_TRUE(m.update(startScreen(), false).empty());
}

TEST(Mirror, AddsRemovesAndRenamesGiveExactlyTheirEvents) {
  a11y::Mirror m;
  m.update(startScreen(), false);
  ui::AccessTree next = startScreen("Nome");           // 11 renamed and retold, 13 renamed
  next.Items.erase(next.Items.begin() + 3);            // the button (index 1) goes
  next.Items.push_back(item(14, 10, AccessRole::Panel, "Card"));  // a card with a text comes
  next.Items.push_back(item(15, 14, AccessRole::Label, "t", "t"));
  next.Items[1].Name = "Inicio";

  Event text = ev(EventKind::TextChanged, 11, 10);
  text.Old = "Name";
  text.New = "Nome";
  const std::vector<Event> want = {
      ev(EventKind::ChildRemoved, 12, 10, 1),
      ev(EventKind::ChildAdded, 14, 10, 2),  // its label comes with it, unannounced
      ev(EventKind::Defunct, 12, 10),
      ev(EventKind::NameChanged, 10, 1),
      ev(EventKind::NameChanged, 11, 10),
      text,
      ev(EventKind::NameChanged, 13, 10),
  };
  EXPECT_EQ(m.update(next, false), want);
  EXPECT_EQ(m.find(12), nullptr);
  EXPECT_EQ(m.children(14), (std::vector<ui::AccessId>{15}));
}

TEST(Mirror, RemovedContainerTakesItsItemsWithOneRemoval) {
  a11y::Mirror m;
  m.update(startScreen(), false);
  ui::AccessTree results;
  results.Items = {item(1, 0, AccessRole::Frame, "Window"), item(20, 1, AccessRole::Panel, "Results"),
                   item(21, 20, AccessRole::Button, "Export")};
  const std::vector<Event> want = {
      ev(EventKind::ChildRemoved, 10, 1, 0), ev(EventKind::ChildAdded, 20, 1, 0),
      ev(EventKind::Defunct, 10, 1),         ev(EventKind::Defunct, 11, 10),
      ev(EventKind::Defunct, 12, 10),        ev(EventKind::Defunct, 13, 10),
  };
  EXPECT_EQ(m.update(results, false), want);
}

TEST(Mirror, RemovalsOfSeveralSiblingsCountFromTheEnd) {
  a11y::Mirror m;
  m.update(startScreen(), false);
  ui::AccessTree next = startScreen();
  next.Items.resize(3);  // the button (1) and the field (2) go
  const auto got = m.update(next, false);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], ev(EventKind::ChildRemoved, 13, 10, 2));
  EXPECT_EQ(got[1], ev(EventKind::ChildRemoved, 12, 10, 1));
}

TEST(Mirror, AnItemThatChangesKindIsReplaced) {
  a11y::Mirror m;
  m.update(startScreen(), false);
  ui::AccessTree next = startScreen();
  next.Items[3].Role = AccessRole::Toggle;
  EXPECT_EQ(m.update(next, false),
            (std::vector<Event>{ev(EventKind::ChildRemoved, 12, 10, 1), ev(EventKind::ChildAdded, 12, 10, 1),
                                ev(EventKind::Defunct, 12, 10)}));
}

TEST(Mirror, OneFocusedItemOnlyWhileTheWindowIsActive) {
  a11y::Mirror m;
  ui::AccessTree t = startScreen();
  t.Focused = 13;
  m.update(t, false);
  EXPECT_EQ(m.focused(), 0u);  // inactive: nobody has the focus

  EXPECT_EQ(m.update(t, true), (std::vector<Event>{ev(EventKind::WindowActivated, 1),
                                                   ev(EventKind::Focused, 13, 10, 0, true)}));
  t.Focused = 12;  // Tab
  EXPECT_EQ(m.update(t, true), (std::vector<Event>{ev(EventKind::Focused, 13, 10, 0, false),
                                                   ev(EventKind::Focused, 12, 10, 0, true)}));
  EXPECT_EQ(m.update(t, false), (std::vector<Event>{ev(EventKind::Focused, 12, 10, 0, false),
                                                    ev(EventKind::WindowDeactivated, 1)}));
  t.Focused = 0;  // a click on nothing
  m.update(t, true);
  EXPECT_EQ(m.focused(), 0u);
}

TEST(Mirror, OnAScreenChangeTheFocusMovesOnceTheNewItemExists) {
  a11y::Mirror m;
  ui::AccessTree t = startScreen();
  t.Focused = 12;
  m.update(t, true);
  // The next screen names its first button before drawing it: the old
  // focus stays where it is.
  t.Focused = 21;
  EXPECT_TRUE(m.update(t, true).empty());
  EXPECT_EQ(m.focused(), 12u);

  ui::AccessTree results;
  results.Items = {item(1, 0, AccessRole::Frame, "Window"), item(20, 1, AccessRole::Panel, "Results"),
                   item(21, 20, AccessRole::Button, "Export")};
  results.Focused = 21;
  const auto got = m.update(results, true, 5000);
  // The new objects exist before the focus moves to one of them, and the
  // old focused button is still there, moved out of sight under the frame,
  // as the focus leaves it: a screen reader tells the new screen as the
  // context of the new focus only while the old focus exists.
  const std::vector<Event> want = {
      ev(EventKind::ChildRemoved, 10, 1, 0),  ev(EventKind::ChildAdded, 20, 1, 0),
      ev(EventKind::ChildAdded, 12, 1, 1),    ev(EventKind::Defunct, 10, 1),
      ev(EventKind::Defunct, 11, 10),         ev(EventKind::Defunct, 13, 10),
      ev(EventKind::Focused, 12, 1, 0, false), ev(EventKind::Focused, 21, 20, 0, true)};
  EXPECT_EQ(got, want);
  ASSERT_NE(m.find(12), nullptr);
  EXPECT_FALSE(m.find(12)->Showing);
  EXPECT_EQ(m.children(1), (std::vector<ui::AccessId>{20, 12}));

  // Within its time it stays; after it, the next frame takes it away.
  EXPECT_TRUE(m.update(results, true, 5000 + a11y::Mirror::kLingerMs - 1).empty());
  EXPECT_FALSE(m.lingerDue(5000 + a11y::Mirror::kLingerMs - 1));
  EXPECT_TRUE(m.lingerDue(5000 + a11y::Mirror::kLingerMs));
  EXPECT_EQ(m.update(results, true, 5000 + a11y::Mirror::kLingerMs),
            (std::vector<Event>{ev(EventKind::ChildRemoved, 12, 1, 1), ev(EventKind::Defunct, 12, 1)}));
  EXPECT_EQ(m.find(12), nullptr);
  EXPECT_FALSE(m.lingerDue(99999));
}

TEST(Mirror, AKeptFocusThatComesBackIsTheItemAgain) {
  a11y::Mirror m;
  ui::AccessTree start = startScreen();
  start.Focused = 12;
  m.update(start, true, 0);
  ui::AccessTree other;
  other.Items = {item(1, 0, AccessRole::Frame, "Window"), item(20, 1, AccessRole::Panel, "Paths"),
                 item(21, 20, AccessRole::Button, "Back")};
  other.Focused = 21;
  m.update(other, true, 10);
  // Back within the time: the button stands in its screen again, as a new
  // object there (its screen is new), and takes the focus.
  const auto got = m.update(start, true, 20);
  EXPECT_EQ(m.find(12)->Parent, 10u);
  EXPECT_TRUE(m.find(12)->Showing);
  EXPECT_EQ(m.focused(), 12u);
  EXPECT_EQ(got.back(), ev(EventKind::Focused, 12, 10, 0, true));
  // Now Back is the one kept, out of sight.
  ASSERT_NE(m.find(21), nullptr);
  EXPECT_FALSE(m.find(21)->Showing);
  EXPECT_EQ(m.find(21)->Parent, 1u);
}

TEST(Mirror, ANewNoticeIsShownAfterTheFocusAndOnlyOnce) {
  a11y::Mirror m;
  ui::AccessTree t = startScreen();
  t.Focused = 12;
  m.update(t, true);
  t.Items.push_back(item(30, 1, AccessRole::Notice, "Report saved", "Report saved"));
  const auto got = m.update(t, true);
  EXPECT_EQ(got, (std::vector<Event>{ev(EventKind::ChildAdded, 30, 1, 1), ev(EventKind::Shown, 30, 1)}));
  EXPECT_TRUE(m.update(t, true).empty());
  // A notice that is not new is not told again.
  t.Items.back().Name = t.Items.back().Text = "Changed";
  for (const Event& e : m.update(t, true)) EXPECT_NE(e.Kind, EventKind::Shown);
}

TEST(Mirror, AnEditTheScreenReaderMadeIsNotRetold) {
  a11y::Mirror m;
  m.update(startScreen(), false);
  m.noteText(13, "Acme");
  EXPECT_EQ(m.find(13)->Text, "Acme");
  ui::AccessTree t = startScreen();
  t.Items[4].Text = "Acme";
  EXPECT_TRUE(m.update(t, false).empty());
}

TEST(Mirror, ARepeatedIdStandsForOneObject) {
  a11y::Mirror m;
  ui::AccessTree t = startScreen();
  t.Items.push_back(item(12, 10, AccessRole::Button, "Twin"));
  m.update(t, false);
  EXPECT_EQ(m.children(10).size(), 3u);
  EXPECT_EQ(m.find(12)->Name, "Go");
}

// Two layouts of the same screen in two languages.
ui::AccessTree built(const std::string& caption, const std::string& button, const std::string& hint) {
  ui::AccessBuilder b;
  b.clear();
  b.open(1, AccessRole::Frame, "Window", 0, 0, 100, 100);
  b.open(10, AccessRole::Panel, "Start", 0, 0, 100, 100);
  b.text("Headline", 0, 0, 10, 10);
  b.text(caption, 0, 10, 10, 10);
  ui::AccessItem field;
  field.Id = 77;
  field.Role = AccessRole::Entry;
  field.Description = hint;
  b.add(field);
  b.beginControl(55, AccessRole::Button, false, 0, 20, 10, 10);
  b.text(button, 0, 20, 10, 10);
  b.endControl();
  b.text("Note", 0, 30, 10, 10);
  b.close();
  b.close();
  return b.tree();
}

TEST(AccessBuilder, IdsStayAcrossFramesAndLanguages) {
  const ui::AccessTree en = built("Your name", "Start test", "e.g. Acme");
  const ui::AccessTree pt = built("Seu nome", "Iniciar teste", "ex.: Acme");
  ASSERT_EQ(en.Items.size(), 7u);
  ASSERT_EQ(pt.Items.size(), en.Items.size());
  for (std::size_t i = 0; i < en.Items.size(); ++i) {
    EXPECT_EQ(en.Items[i].Id, pt.Items[i].Id) << i;
    EXPECT_EQ(en.Items[i].Parent, pt.Items[i].Parent) << i;
  }
  // Derived ids differ from each other and from the widgets'.
  EXPECT_NE(en.Items[2].Id, en.Items[3].Id);
  EXPECT_NE(en.Items[3].Id, en.Items[6].Id);
  // The button is named by the text drawn on it, which is no item of its own;
  // the field is labelled by the caption before it.
  EXPECT_EQ(en.Items[5].Name, "Start test");
  EXPECT_EQ(en.Items[4].LabelledBy, en.Items[3].Id);
  EXPECT_EQ(en.Items[4].Name, "Your name");

  a11y::Mirror m;
  m.update(en, false);
  std::vector<EventKind> kinds;
  for (const Event& e : m.update(pt, false)) kinds.push_back(e.Kind);
  // Only texts changed: no object comes or goes.
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::NameChanged, EventKind::TextChanged,
                                           EventKind::NameChanged, EventKind::DescriptionChanged,
                                           EventKind::NameChanged}));
}

}  // namespace
