// Each screen's controls, one table per screen. A new button is one entry
// in its screen's table (after its state in UIImpl and its drawing in the
// screen); a new screen is one more table.
#include "ui/controls.h"

#include <algorithm>
#include <functional>

#include "text/i18n.h"
#include "ui/i18n.h"
#include "ui/primitives.h"
#include "ui/ui_impl.h"
#include "ui/watch_screen.h"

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

// The watch's buttons; the shell's actions may be missing as above.
void run(const std::function<void()>& f) {
  if (f) f();
}
void startWatch(UIImpl& u) { run(u.cb.Watch.Start); }
void exportUnfinished(UIImpl& u) { run(u.cb.Watch.ExportUnfinished); }
void continueUnfinished(UIImpl& u) { run(u.cb.Watch.ContinueUnfinished); }
void dismissUnfinished(UIImpl& u) { run(u.cb.Watch.DismissUnfinished); }
void stopWatch(UIImpl& u) { run(u.cb.Watch.Stop); }
void pauseOrResume(UIImpl& u) { run(u.watch.shown.Paused ? u.cb.Watch.Resume : u.cb.Watch.Pause); }
void exportWatch(UIImpl& u) { run(u.cb.Watch.Export); }
void leaveWatch(UIImpl& u) {
  u.watch.episodeShown = -1;
  run(u.cb.Watch.Leave);
}
void backToWatch(UIImpl& u) {
  u.watch.episodeShown = -1;
  u.pathsShown = false;
}
// An episode row opens its full test, when it has one.
void openEpisode(UIImpl& u, std::size_t i) {
  if (episodeDiagnosis(u.watch.shown, static_cast<int>(i)) == nullptr) return;
  u.watch.episodeShown = static_cast<int>(i);
  u.pathsShown = false;
}
void stopAndClose(UIImpl& u) {
  // Stopped, not exported: the journal keeps it for the next start.
  run(u.cb.Watch.Stop);
  u.watch.closeAsked = false;
  u.watch.quit = true;
}
void keepWatching(UIImpl& u) {
  u.watch.closeAsked = false;
  u.watch.minimise = true;
}
// Escape on the close question leaves the window as it was.
void dismissClose(UIImpl& u) { u.watch.closeAsked = false; }

bool watchRunning(const UIImpl& u) { return u.watch.shown.Running; }
bool watchStopped(const UIImpl& u) { return !u.watch.shown.Running; }
bool unfinishedOffered(const UIImpl& u) { return u.watch.shown.Unfinished; }

// Where each control's state lives.
template <Clickable UIImpl::*M>
Clickable& at(UIImpl& u) {
  return u.*M;
}
template <Clickable UIImpl::WatchControls::*M>
Clickable& inWatch(UIImpl& u) {
  return u.watch.*M;
}
template <std::vector<Clickable> UIImpl::*M>
std::vector<Clickable>& stopsAt(UIImpl& u) {
  return u.*M;
}
std::vector<Clickable>& episodeStops(UIImpl& u) { return u.watch.episodeStops; }

constexpr bool kEscape = true;

Control field() { return {"field", ControlKind::Field, nullptr, nullptr, nullptr, kFieldRadiusDp}; }

Control button(const char* name, Clickable& (*area)(UIImpl&), void (*press)(UIImpl&), bool onEscape = false,
               bool (*when)(const UIImpl&) = nullptr) {
  return {name, ControlKind::Button, area, nullptr, press, kButtonRadiusDp, onEscape, nullptr, when};
}

Control language(const char* name, Clickable& (*area)(UIImpl&), void (*press)(UIImpl&)) {
  return {name, ControlKind::Language, area, nullptr, press, kLanguageRadiusDp};
}

Control cards(const char* name, std::vector<Clickable>& (*stops)(UIImpl&),
              void (*pressCard)(UIImpl&, std::size_t) = nullptr) {
  return {name, ControlKind::Cards, nullptr, stops, nullptr, kButtonRadiusDp, false, pressCard};
}

// The language switch, drawn in the header of every screen, comes after
// the screen's own buttons and before its cards.
std::vector<Control> withLanguages(std::vector<Control> own, std::vector<Control> after = {}) {
  own.push_back(language("EN", at<&UIImpl::enBtn>, toEnglish));
  own.push_back(language("PT", at<&UIImpl::ptBtn>, toPortuguese));
  own.push_back(language("ES", at<&UIImpl::esBtn>, toSpanish));
  own.insert(own.end(), after.begin(), after.end());
  return own;
}

struct ScreenTable {
  Screen Of;
  std::vector<Control> Controls;
  void (*Escape)(UIImpl&) = nullptr;  // what Escape does besides pressing OnEscape controls
};

// The tables, one per screen.
const std::vector<ScreenTable>& tables() {
  static const std::vector<ScreenTable> all = {
      {ScreenStart, withLanguages(
                        {
                            field(),
                            button("start", at<&UIImpl::startBtn>, startTest),
                            button("quick", at<&UIImpl::quickBtn>, startQuickTest),
                            button("watch", inWatch<&UIImpl::WatchControls::startBtn>, startWatch),
                        },
                        // The offer of a watch left unfinished, while it is shown.
                        {
                            button("export unfinished", inWatch<&UIImpl::WatchControls::exportUnfinishedBtn>,
                                   exportUnfinished, false, unfinishedOffered),
                            button("continue unfinished", inWatch<&UIImpl::WatchControls::continueBtn>,
                                   continueUnfinished, false, unfinishedOffered),
                            button("dismiss unfinished", inWatch<&UIImpl::WatchControls::dismissBtn>,
                                   dismissUnfinished, false, unfinishedOffered),
                        })},
      {ScreenProgress, withLanguages({
                           button("cancel", at<&UIImpl::cancelBtn>, cancelTest, kEscape),
                       })},
      {ScreenResults, withLanguages(
                          {
                              button("export", at<&UIImpl::saveBtn>, exportReport),
                              button("folder", at<&UIImpl::folderBtn>, openFolder),
                              button("again", at<&UIImpl::againBtn>, runAgain),
                              button("paths", at<&UIImpl::pathsBtn>, showPaths),
                          },
                          {cards("card", stopsAt<&UIImpl::cardStops>)})},
      {ScreenPaths, withLanguages(
                        {
                            button("back", at<&UIImpl::backBtn>, leavePaths, kEscape),
                        },
                        {cards("path", stopsAt<&UIImpl::pathStops>)})},
      {ScreenWatch, withLanguages(
                        {
                            button("stop", inWatch<&UIImpl::WatchControls::stopBtn>, stopWatch, false,
                                   watchRunning),
                            button("pause", inWatch<&UIImpl::WatchControls::pauseBtn>, pauseOrResume, false,
                                   watchRunning),
                            button("export watch", inWatch<&UIImpl::WatchControls::exportBtn>, exportWatch),
                            button("leave", inWatch<&UIImpl::WatchControls::leaveBtn>, leaveWatch, false,
                                   watchStopped),
                        },
                        {cards("episode", episodeStops, openEpisode)})},
      {ScreenEpisode, withLanguages(
                          {
                              button("back to watch", inWatch<&UIImpl::WatchControls::episodeBackBtn>,
                                     backToWatch, kEscape),
                              button("paths", at<&UIImpl::pathsBtn>, showPaths),
                          },
                          {cards("card", stopsAt<&UIImpl::cardStops>)})},
      {ScreenClose,
       withLanguages({
           button("stop and close", inWatch<&UIImpl::WatchControls::closeStopBtn>, stopAndClose),
           button("keep watching", inWatch<&UIImpl::WatchControls::closeKeepBtn>, keepWatching),
       }),
       dismissClose},
  };
  return all;
}

const ScreenTable* tableOf(int screen) {
  // Before the first frame the focus counts in the start screen's.
  if (screen < 0) screen = ScreenStart;
  for (const ScreenTable& t : tables())
    if (t.Of == screen) return &t;
  return nullptr;
}

}  // namespace

const std::vector<Control>& screenControls(int screen) {
  if (const ScreenTable* t = tableOf(screen)) return t->Controls;
  static const std::vector<Control> none;
  return none;
}

std::vector<TabStop> tabOrder(UIImpl& u, int screen) {
  std::vector<TabStop> order;
  for (const Control& c : screenControls(screen)) {
    if (c.When != nullptr && !c.When(u)) continue;
    if (c.Kind == ControlKind::Cards) {
      for (Clickable& card : c.Stops(u)) order.push_back({&c, &card});
    } else {
      order.push_back({&c, c.Area ? &c.Area(u) : nullptr});
    }
  }
  return order;
}

void pressEscape(UIImpl& u, int screen) {
  for (const TabStop& s : tabOrder(u, screen))
    if (s.Of->OnEscape && s.Area != nullptr) ++s.Area->Pending;
  if (const ScreenTable* t = tableOf(screen); t != nullptr && t->Escape != nullptr) t->Escape(u);
}

void pressClicked(UIImpl& u) {
  for (const Control* c : pressOrder())
    if (c->Area(u).Clicked()) c->Press(u);
  std::vector<std::vector<Clickable>& (*)(UIImpl&)> seen;
  for (const ScreenTable& screen : tables())
    for (const Control& c : screen.Controls) {
      if (c.PressCard == nullptr || std::find(seen.begin(), seen.end(), c.Stops) != seen.end()) continue;
      seen.push_back(c.Stops);
      std::vector<Clickable>& stops = c.Stops(u);
      for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i].Clicked()) c.PressCard(u, i);
    }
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
        for (Clickable& card : c.Stops(u))
          if (std::find(areas.begin(), areas.end(), &card) == areas.end()) areas.push_back(&card);
      } else if (c.Area != nullptr && std::find(areas.begin(), areas.end(), &c.Area(u)) == areas.end()) {
        areas.push_back(&c.Area(u));
      }
    }
  return areas;
}

}  // namespace ui
