// Each screen's controls, one table per screen. A new button is one entry
// in its screen's table (after its state in UIImpl and its drawing in the
// screen); a new screen is one more table.
#include "ui/controls.h"

#include <algorithm>

#include "text/i18n.h"
#include "ui/i18n.h"
#include "ui/primitives.h"
#include "ui/ui_impl.h"

namespace ui {

namespace {

// What the buttons do. The shell's actions may be missing (a test, the
// layout self-test): the click is taken and nothing runs.
void startTest(UIImpl& u) {
  if (u.cb.Start) u.cb.Start(false);
}
void startQuickTest(UIImpl& u) {
  if (u.cb.Start) u.cb.Start(true);
}
void cancelTest(UIImpl& u) {
  if (!u.cb.Cancel) return;
  u.cb.Cancel();
  say(u, Gt("say.cancelled"));
}
void exportReport(UIImpl& u) {
  if (u.cb.Save) u.cb.Save();
}
void openFolder(UIImpl& u) {
  if (u.cb.Reveal) u.cb.Reveal();
}
void runAgain(UIImpl& u) {
  if (u.cb.Again) u.cb.Again();
}
void showPaths(UIImpl& u) { u.pathsShown = true; }
void leavePaths(UIImpl& u) { u.pathsShown = false; }
void toEnglish(UIImpl&) { diag::SetLang("en"); }
void toPortuguese(UIImpl&) { diag::SetLang("pt"); }
void toSpanish(UIImpl&) { diag::SetLang("es"); }

constexpr bool kEscape = true;

Control field() { return {"field", ControlKind::Field, nullptr, nullptr, nullptr, kFieldRadiusDp}; }

Control button(const char* name, Clickable UIImpl::*area, void (*press)(UIImpl&), bool onEscape = false) {
  return {name, ControlKind::Button, area, nullptr, press, kButtonRadiusDp, onEscape};
}

Control language(const char* name, Clickable UIImpl::*area, void (*press)(UIImpl&)) {
  return {name, ControlKind::Language, area, nullptr, press, kLanguageRadiusDp};
}

Control cards(const char* name, std::vector<Clickable> UIImpl::*stops) {
  return {name, ControlKind::Cards, nullptr, stops, nullptr, kButtonRadiusDp};
}

// The language switch, drawn in the header of every screen, comes after
// the screen's own buttons and before its cards.
std::vector<Control> withLanguages(std::vector<Control> own, std::vector<Control> after = {}) {
  own.push_back(language("EN", &UIImpl::enBtn, toEnglish));
  own.push_back(language("PT", &UIImpl::ptBtn, toPortuguese));
  own.push_back(language("ES", &UIImpl::esBtn, toSpanish));
  own.insert(own.end(), after.begin(), after.end());
  return own;
}

struct ScreenTable {
  Screen Of;
  std::vector<Control> Controls;
};

// The tables, one per screen.
const std::vector<ScreenTable>& tables() {
  static const std::vector<ScreenTable> all = {
      {ScreenStart, withLanguages({
                        field(),
                        button("start", &UIImpl::startBtn, startTest),
                        button("quick", &UIImpl::quickBtn, startQuickTest),
                    })},
      {ScreenProgress, withLanguages({
                           button("cancel", &UIImpl::cancelBtn, cancelTest, kEscape),
                       })},
      {ScreenResults, withLanguages(
                          {
                              button("export", &UIImpl::saveBtn, exportReport),
                              button("folder", &UIImpl::folderBtn, openFolder),
                              button("again", &UIImpl::againBtn, runAgain),
                              button("paths", &UIImpl::pathsBtn, showPaths),
                          },
                          {cards("card", &UIImpl::cardStops)})},
      {ScreenPaths, withLanguages(
                        {
                            button("back", &UIImpl::backBtn, leavePaths, kEscape),
                        },
                        {cards("path", &UIImpl::pathStops)})},
  };
  return all;
}

}  // namespace

const std::vector<Control>& screenControls(int screen) {
  // Before the first frame the focus counts in the start screen's.
  if (screen < 0) screen = ScreenStart;
  for (const ScreenTable& t : tables())
    if (t.Of == screen) return t.Controls;
  static const std::vector<Control> none;
  return none;
}

std::vector<TabStop> tabOrder(UIImpl& u, int screen) {
  std::vector<TabStop> order;
  for (const Control& c : screenControls(screen)) {
    if (c.Kind == ControlKind::Cards) {
      for (Clickable& card : u.*c.Stops) order.push_back({&c, &card});
    } else {
      order.push_back({&c, c.Area ? &(u.*c.Area) : nullptr});
    }
  }
  return order;
}

const std::vector<const Control*>& pressOrder() {
  static const std::vector<const Control*> order = [] {
    std::vector<const Control*> languages, own;
    for (const ScreenTable& screen : tables())
      for (const Control& c : screen.Controls) {
        if (c.Press == nullptr || c.Area == nullptr) continue;
        std::vector<const Control*>& into = c.Kind == ControlKind::Language ? languages : own;
        bool seen = false;
        for (const Control* o : into) seen = seen || o->Area == c.Area;
        if (!seen) into.push_back(&c);
      }
    languages.insert(languages.end(), own.begin(), own.end());
    return languages;
  }();
  return order;
}

std::vector<Clickable*> allAreas(UIImpl& u) {
  std::vector<Clickable*> areas;
  for (const ScreenTable& screen : tables())
    for (const Control& c : screen.Controls) {
      if (c.Kind == ControlKind::Cards) {
        for (Clickable& card : u.*c.Stops) areas.push_back(&card);
      } else if (c.Area != nullptr && std::find(areas.begin(), areas.end(), &(u.*c.Area)) == areas.end()) {
        areas.push_back(&(u.*c.Area));
      }
    }
  return areas;
}

}  // namespace ui
