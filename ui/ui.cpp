// The interface object: construction, input handling and the window frame
// (background, margin, header with logo and language switch, hairline,
// body).
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "report/watch_render.h"

#include "text/i18n.h"
#include "ui/controls.h"
#include "ui/focus.h"
#include "ui/i18n.h"
#include "ui/imgui_compat.h"
#include "ui/paths_screen.h"
#include "ui/primitives.h"
#include "ui/spoken.h"
#include "ui/progress_screen.h"
#include "ui/results_screen.h"
#include "ui/start_screen.h"
#include "ui/ui_impl.h"
#include "ui/watch_screen.h"

namespace ui {

// Turns clicks into actions and draws one frame of the window from the run state. New builds the
// UIImpl that the other methods reach through impl_. In each frame HandleEvents comes first and
// may change the language or pathsShown; Layout then takes one snapshot, picks the screen from its
// stage and that flag, and hands the drawing down through header and body. Layout also renews the
// Drawn flags and the accessibility tree, which Apply and AccessibleTree rely on between frames.
UI::~UI() = default;

std::unique_ptr<UI> UI::New(const std::string& os, const Image& logo, State& state, Callbacks cb) {
  std::unique_ptr<UI> ui(new UI());
  ui->impl_ = std::make_unique<UIImpl>();
  UIImpl& u = *ui->impl_;
  u.th = NewTheme(os);
  u.logo.W = logo.W;
  u.logo.H = logo.H;
  u.logo.Texture = logo.Texture;
  u.logoH = logo.H;
  // Only the address is kept, so the state must outlive this object.
  u.state = &state;
  u.cb = std::move(cb);
  return ui;
}

void UI::SetLogoTexture(ImTextureID tex) { impl_->logo.Texture = tex; }

void UI::BuildFonts(ImFontAtlas& atlas, float pxPerSp) { buildFonts(*impl_->th, atlas, pxPerSp); }

void UI::HandleEvents(Frame& /*frame*/) {
  UIImpl& u = *impl_;
  pressClicked(u);
}

bool UI::RequestClose() {
  UIImpl& u = *impl_;
  if (!u.watch.shown.Running) return true;
  u.watch.closeAsked = true;
  return false;
}

bool UI::TakeQuit() { return std::exchange(impl_->watch.quit, false); }
bool UI::TakeMinimise() { return std::exchange(impl_->watch.minimise, false); }

void say(UIImpl& u, std::string text) {
  u.notice = std::move(text);
  ++u.noticeSerial;
}

void placeStop(Clickable& stop, AccessId id, const Ctx& ctx, Dims d) {
  stop.Drawn = true;
  stop.Id = id;
  stop.Min = ctx.Origin;
  stop.Max = ImVec2(ctx.Origin.x + static_cast<float>(d.W), ctx.Origin.y + static_cast<float>(d.H));
}

namespace {

constexpr std::size_t kNoWatchShown = static_cast<std::size_t>(-1);

// What a screen reader is told unasked when a screen appears (the results
// screen: the verdict) and when an export ends.
void noticesFor(UIImpl& u, int screen, const Snapshot& snap) {
  const std::string& lang = diag::CurrentLang();
  if (screen != u.noticeScreen) {
    u.noticeScreen = screen;
    if (screen == ScreenProgress) say(u, Gt("btn.running") + " " + Gt("note.running"));
    // The verdict in the report's language: its titles are.
    if (screen == ScreenResults && snap.Report)
      say(u, verdictSpeech(*snap.Report, snap.Report->Language.empty() ? lang : snap.Report->Language));
    if (screen == ScreenPaths && snap.Report) say(u, pathsScreenSpeech(*snap.Report, lang));
    if (screen == ScreenEpisode && snap.Report)
      say(u, verdictSpeech(*snap.Report, snap.Report->Language.empty() ? lang : snap.Report->Language));
    if (screen == ScreenWatch) say(u, diag::WatchHeadline(u.watch.shown.Report));
    if (screen == ScreenClose) say(u, Gt("close.title") + ". " + Gt("close.note"));
  }
  // A new episode is told wherever the window is, as it is found.
  const std::vector<diag::WatchEpisode>& episodes = u.watch.shown.Report.Episodes;
  // A watch taken up again from its journal tells only what it finds anew.
  if (!u.watch.shown.Active) {
    u.watch.episodesTold = kNoWatchShown;
  } else if (u.watch.episodesTold == kNoWatchShown) {
    u.watch.episodesTold = episodes.size();
  } else if (episodes.size() > u.watch.episodesTold) {
    say(u, newEpisodeSpeech(episodes.back().Episode, lang));
    u.watch.episodesTold = episodes.size();
  }
  // A new run starts with nothing exported.
  std::string outcome = snap.Stage == StageDone ? exportSpeech(snap, lang) : "";
  if (outcome != u.noticeExport) {
    if (!outcome.empty()) say(u, outcome);
    u.noticeExport = std::move(outcome);
  }
}

}  // namespace

std::string UI::ClientName() const { return impl_->clientEd; }

void UI::SetAccessible(bool on) {
  impl_->accessible = on;
  if (!on) impl_->access.clear();
}

// The pointer leads into the builder that the next Layout clears and refills, so read the tree
// before then.
const AccessTree* UI::AccessibleTree() const { return impl_->accessible ? &impl_->access.tree() : nullptr; }

bool UI::Apply(const AccessRequest& r) {
  UIImpl& u = *impl_;
  switch (r.Action) {
    case AccessAction::Press:
      // What the screen shown lets a user press, as a click would.
      for (const TabStop& s : tabOrder(u, u.focus.Stage)) {
        const bool pressable = s.Of->Press != nullptr || s.Of->PressCard != nullptr;
        if (s.Area != nullptr && pressable && s.Area->Drawn && s.Area->Id == r.Id) {
          ++s.Area->Pending;
          return true;
        }
      }
      return false;
    case AccessAction::SetText:
      if (r.Id == 0 || r.Id != u.fieldId) return false;
      // The editor keeps its own copy while it has the keyboard.
      imgui_compat::releaseTextEditor();
      if (const std::vector<TabStop> order = tabOrder(u, u.focus.Stage);
          u.focus.Index >= 0 && u.focus.Index < static_cast<int>(order.size()) &&
          order[static_cast<std::size_t>(u.focus.Index)].Area == nullptr)
        u.focus.FieldRequest = true;
      u.clientEd = r.Text;
      return true;
    case AccessAction::Focus:
      return focusItem(u, r.Id);
  }
  return false;
}

// A pending move of the keyboard into the name field also needs frames: the
// toolkit hands it the keyboard a frame after it is asked to.
bool UI::Animating() const { return impl_->editorActive || impl_->focus.FieldRequest; }

Dims UI::Layout(Frame& frame) {
  UIImpl& u = *impl_;
  const ImGuiIO& io = ImGui::GetIO();
  const float winW = frame.Width > 0 ? frame.Width : io.DisplaySize.x;
  const float winH = frame.Height > 0 ? frame.Height : io.DisplaySize.y;
  const int w = static_cast<int>(std::lround(winW)), h = static_cast<int>(std::lround(winH));

  // One snapshot per frame: every part of this frame draws the same state.
  // A watch on screen stands in for the run's screens; an episode's full
  // test is shown as a finished run's results.
  Snapshot snap = u.state ? u.state->snapshot() : Snapshot{};
  u.watch.shown = u.cb.Watch.Shown ? u.cb.Watch.Shown() : WatchShown{};
  const WatchShown& watch = u.watch.shown;
  if (!watch.Running) u.watch.closeAsked = false;
  const diag::Report* episodeTest = episodeDiagnosis(watch, u.watch.episodeShown);
  if (episodeTest == nullptr) u.watch.episodeShown = -1;
  if (watch.Active) {
    snap = Snapshot{};
    if (episodeTest != nullptr) {
      snap.Stage = StageDone;
      snap.Report = std::make_shared<const diag::Report>(*episodeTest);
    }
  }
  u.watch.episodeStops.resize(watch.Active ? watch.Report.Episodes.size() : 0);
  for (Clickable& c : u.watch.episodeStops) c.Drawn = false;
  u.cardStops.resize(snap.Report ? snap.Report->Conclusions.size() : 0);
  u.pathStops.resize(snap.Report ? snap.Report->Paths.size() : 0);
  for (Clickable* c : allAreas(u)) c->Drawn = false;
  u.editorActive = false;
  // A new run's results open on the results screen.
  if (snap.Stage != StageDone) u.pathsShown = false;
  int screen = snap.Stage == StageRunning ? ScreenProgress
               : snap.Stage == StageDone  ? (u.pathsShown ? ScreenPaths : ScreenResults)
                                          : ScreenStart;
  if (watch.Active) screen = episodeTest == nullptr ? ScreenWatch : u.pathsShown ? ScreenPaths : ScreenEpisode;
  if (u.watch.closeAsked) screen = ScreenClose;
  focusKeys(u, screen);
  noticesFor(u, screen, snap);

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(winW, winH));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus |
                                 ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin("##hopwise", nullptr, flags);

  Extent ext;
  Ctx root;
  root.C = {{w, h}, {w, h}};
  root.Origin = ImGui::GetWindowPos();
  root.PxPerDp = frame.PxPerDp;
  root.PxPerSp = frame.PxPerSp;
  root.Ext = &ext;
  u.focus.FieldId = 0;
  if (u.accessible) {
    u.access.clear();
    root.Acc = &u.access;
    u.access.open(ImGui::GetID("##frame"), AccessRole::Frame, Gt("win.title"), 0, 0, winW, winH);
  }

  fillBackground(root, colBg);
  inset(root, uniform(28), [&](const Ctx& c) {
    return flex(c, Axis::Vertical, Cross::Start,
                {rigid([&](const Ctx& k) { return header(u, k); }), rigid(vgap(18)), rigid(hairline),
                 rigid(vgap(20)), flexed(1, [&](const Ctx& k) { return body(u, k, snap, screen); })});
  });
  focusAfterLayout(u, root);
  if (u.accessible) {
    // The notice, a new object each time so that it is spoken as it
    // appears; it stands over the body, where what it tells is shown.
    if (!u.notice.empty()) {
      AccessItem notice;
      ImGui::PushID(static_cast<int>(u.noticeSerial));
      notice.Id = ImGui::GetID("##notice");
      ImGui::PopID();
      notice.Role = AccessRole::Notice;
      notice.Name = notice.Text = u.notice;
      const float m = static_cast<float>(root.dp(28));
      notice.X = m, notice.Y = m;
      notice.W = std::max(0.f, winW - 2 * m), notice.H = std::max(0.f, winH - 2 * m);
      u.access.add(std::move(notice));
    }
    u.access.close();
    u.access.tree().Focused = focusedItem(u);
    u.access.tree().Lang = diag::CurrentLang();
  }

  ImGui::End();
  ImGui::PopStyleVar(4);
  return ext.dims();
}

namespace {

Dims logoBox(UIImpl& u, const Ctx& ctx) {
  const int h = ctx.dp(56);
  // Width follows the picture's proportions: 300 by 100 shown 56 high is 168 wide. A logo without
  // height gets width 0 instead of a division by zero.
  const int w = u.logoH > 0
                    ? static_cast<int>(std::lround(static_cast<double>(u.logo.W) * h / u.logoH))
                    : 0;
  // Keeps its size where the row is narrower; the rest is clipped.
  const Dims box = constrain({w, h, 0}, ctx.C);
  if (ctx.drawing() && box.W > 0 && box.H > 0) {
    if (u.logo.Texture) {
      ImDrawList* dl = ctx.drawList();
      const ImVec2 a = ctx.Origin;
      // Centres the full-size picture on the box. With a box 40 high and a picture of 56 the
      // offset is -8, so 8 pixels are cut at top and bottom.
      const float y = a.y + static_cast<float>(box.H - h) / 2.f;
      dl->PushClipRect(a, ImVec2(a.x + box.W, a.y + box.H), true);
      dl->AddImage(u.logo.Texture, ImVec2(a.x, y), ImVec2(a.x + w, y + h));
      dl->PopClipRect();
    }
    // Noted even without a texture, so the extent does not depend on the upload.
    ctx.note(0, 0, static_cast<float>(box.W), static_cast<float>(box.H));
  }
  return box;
}

Dims langButton(const Ctx& ctx, Clickable& clk, const char* code, const char* text) {
  const bool active = diag::CurrentLang() == code;
  return clickableArea(
      ctx, clk,
      [&](const Ctx& c) {
        return inset(c, {5, 5, 11, 11},
                     label(active ? Weight::SemiBold : Weight::Normal, active ? colBg : colFaint, text, 12));
      },
      [active](const Ctx& c, Dims d, const Clickable& k) {
        if (active) roundedRect(c, d.W, d.H, colNavy, kLanguageRadiusDp);
        pressFeedback(c, d, k, kLanguageRadiusDp);
      },
      // Screen readers hear the language's name, not its two letters.
      active, Gt(std::string("lang.") + code));
}

}  // namespace

Dims header(UIImpl& u, const Ctx& ctx) {
  // The empty flexed spacer takes the spare width and so pushes the language switch to the right
  // edge.
  return flex(ctx, Axis::Horizontal, Cross::Middle,
              {rigid([&](const Ctx& c) { return logoBox(u, c); }), flexed(1, spacer(0, 0)),
               rigid([&](const Ctx& c) { return langSwitch(u, c); })});
}

Dims langSwitch(UIImpl& u, const Ctx& ctx) {
  return flex(ctx, Axis::Horizontal, Cross::Middle,
              {rigid([&](const Ctx& c) { return langButton(c, u.enBtn, "en", "EN"); }), rigid(hgap(4)),
               rigid([&](const Ctx& c) { return langButton(c, u.ptBtn, "pt", "PT"); }), rigid(hgap(4)),
               rigid([&](const Ctx& c) { return langButton(c, u.esBtn, "es", "ES"); })});
}

Dims body(UIImpl& u, const Ctx& ctx, const Snapshot& s, int shown) {
  // Each screen is one container for screen readers, named by its heading:
  // a change of screen replaces it whole.
  if (shown == ScreenClose) {
    const AccessGroup group(ctx, ImGui::GetID("##screen.close"), Gt("close.title"));
    return closeQuestion(u, ctx);
  }
  if (shown == ScreenWatch) {
    const AccessGroup group(ctx, ImGui::GetID("##screen.watch"), Gt("watch.title"));
    return watchScreen(u, ctx, u.watch.shown);
  }
  switch (s.Stage) {
    case StageRunning: {
      const AccessGroup screen(ctx, ImGui::GetID("##screen.running"), Gt("btn.running"));
      return running(u, ctx, s);
    }
    case StageDone: {
      if (u.pathsShown) {
        const AccessGroup screen(ctx, ImGui::GetID("##screen.paths"), Gt("paths.title"));
        return paths(u, ctx, s);
      }
      const AccessGroup screen(ctx, ImGui::GetID("##screen.results"), Gt("state.title"));
      return results(u, ctx, s);
    }
    default: {
      const AccessGroup screen(ctx, ImGui::GetID("##screen.start"), Gt("headline"));
      return idle(u, ctx);
    }
  }
}

}  // namespace ui
