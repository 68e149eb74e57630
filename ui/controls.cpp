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

Control field() { return {"field", ControlKind::Field, nullptr, nullptr, nullptr, kFieldRadiusDp}; }

Control button(const char* name, Clickable UIImpl::*area, void (*press)(UIImpl&), bool onEscape = false) {
  return {name, ControlKind::Button, area, nullptr, press, kButtonRadiusDp, onEscape};
}

Control cards(const char* name, std::vector<Clickable> UIImpl::*stops) {
  return {name, ControlKind::Cards, nullptr, stops, nullptr, kButtonRadiusDp};
}

// The language switch, drawn in the header of every screen, comes after
// the screen's own buttons and before its cards.
std::vector<Control> withLanguages(std::vector<Control> own, std::vector<Control> after = {}) {
  const Control languages[] = {
      {"EN", ControlKind::Language, &UIImpl::enBtn, nullptr, [](UIImpl&) { diag::SetLang("en"); }, kLanguageRadiusDp},
      {"PT", ControlKind::Language, &UIImpl::ptBtn, nullptr, [](UIImpl&) { diag::SetLang("pt"); }, kLanguageRadiusDp},
      {"ES", ControlKind::Language, &UIImpl::esBtn, nullptr, [](UIImpl&) { diag::SetLang("es"); }, kLanguageRadiusDp},
  };
  own.insert(own.end(), std::begin(languages), std::end(languages));
  own.insert(own.end(), after.begin(), after.end());
  return own;
}

std::vector<Control> startControls() {
  return withLanguages({
      field(),
      button("start", &UIImpl::startBtn, [](UIImpl& u) { if (u.cb.Start) u.cb.Start(false); }),
      button("quick", &UIImpl::quickBtn, [](UIImpl& u) { if (u.cb.Start) u.cb.Start(true); }),
  });
}

std::vector<Control> progressControls() {
  return withLanguages({
      button("cancel", &UIImpl::cancelBtn,
             [](UIImpl& u) {
               if (!u.cb.Cancel) return;
               u.cb.Cancel();
               say(u, Gt("say.cancelled"));
             },
             /*onEscape=*/true),
  });
}

std::vector<Control> resultsControls() {
  return withLanguages(
      {
          button("export", &UIImpl::saveBtn, [](UIImpl& u) { if (u.cb.Save) u.cb.Save(); }),
          button("folder", &UIImpl::folderBtn, [](UIImpl& u) { if (u.cb.Reveal) u.cb.Reveal(); }),
          button("again", &UIImpl::againBtn, [](UIImpl& u) { if (u.cb.Again) u.cb.Again(); }),
          button("paths", &UIImpl::pathsBtn, [](UIImpl& u) { u.pathsShown = true; }),
      },
      {cards("card", &UIImpl::cardStops)});
}

std::vector<Control> pathsControls() {
  return withLanguages({button("back", &UIImpl::backBtn, [](UIImpl& u) { u.pathsShown = false; }, true)},
                       {cards("path", &UIImpl::pathStops)});
}

const std::vector<Control> (&tables())[kScreenCount] {
  static const std::vector<Control> all[kScreenCount] = {startControls(), progressControls(), resultsControls(),
                                                         pathsControls()};
  return all;
}

}  // namespace

const std::vector<Control>& screenControls(int screen) {
  // Before the first frame, and for any stage without a screen of its own,
  // the start screen's.
  return tables()[screen >= 0 && screen < kScreenCount ? screen : ScreenStart];
}

std::vector<Stop> tabOrder(UIImpl& u, int screen) {
  std::vector<Stop> order;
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
    for (const std::vector<Control>& screen : tables())
      for (const Control& c : screen) {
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
  for (const std::vector<Control>& screen : tables())
    for (const Control& c : screen) {
      if (c.Kind == ControlKind::Cards) {
        for (Clickable& card : u.*c.Stops) areas.push_back(&card);
      } else if (c.Area != nullptr && std::find(areas.begin(), areas.end(), &(u.*c.Area)) == areas.end()) {
        areas.push_back(&(u.*c.Area));
      }
    }
  return areas;
}

}  // namespace ui
