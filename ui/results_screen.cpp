// The results screen.
#include "ui/results_screen.h"

#include "report/codes.h"
#include "report/paths.h"
#include "text/i18n.h"
#include "ui/i18n.h"
#include "ui/primitives.h"
#include "ui/spoken.h"

namespace ui {

// Lays out a finished report: the overall state as a coloured chip, a scrolling list of conclusion
// cards, a row of buttons and the lines on where the files went. Everything is read from the
// snapshot on each call, and clicks are left in the Clickables of UIImpl. The colour functions map
// the report's state and level codes to theme colours, and a state other than critical or degraded
// gets the OK colour.
ImU32 stateColor(const std::string& s) {
  if (s == diag::kCritical) return colCrit;
  if (s == diag::kDegraded) return colWarn;
  return colOK;
}

// Unlike stateColor this knows an info level, shown in the accent colour; a level that matches
// none of the three codes falls through to the OK colour.
ImU32 levelColor(const std::string& level) {
  if (level == diag::kInfo) return colAccent;
  if (level == diag::kWarning) return colWarn;
  if (level == diag::kCritical) return colCrit;
  return colOK;
}

// The order of the tests matters: an error hides paths that may be set as well, and an empty
// TxtPath counts as not exported even if another path is set. The picture is listed only when it
// has a path.
std::vector<StatusLine> exportStatus(const Snapshot& s) {
  if (!s.SaveErr.empty()) return {{Gt("save.failed", s.SaveErr), 12, Weight::Normal, colCrit}};
  if (!s.TxtPath.empty()) {
    std::string files = diag::FileNameOf(s.TxtPath) + "  |  " + diag::FileNameOf(s.JSONPath);
    if (!s.PNGPath.empty()) files += "  |  " + diag::FileNameOf(s.PNGPath);
    return {{Gt("exported") + ": " + diag::FolderOf(s.TxtPath), 12, Weight::SemiBold, colMuted},
            {files, 11, Weight::Normal, colFaint},
            {Gt("saved.hint") + "  " + Gt("detail.hint"), 11, Weight::Normal, colFaint}};
  }
  return {{Gt("not.saved"), 12, Weight::SemiBold, colWarn}};
}

Dims savedInfo(UIImpl& /*u*/, const Ctx& ctx, const Snapshot& s) {
  std::vector<Child> rows;
  for (const StatusLine& line : exportStatus(s)) {
    // The gap goes before every line but the first, so three lines make five children and no space
    // trails at the end.
    if (!rows.empty()) rows.push_back(rigid(vgap(3)));
    rows.push_back(rigid(label(line.W, line.Col, line.Text, line.SizeSp)));
  }
  return flex(ctx, Axis::Vertical, Cross::Start, rows);
}

namespace {

// The nested lambdas capture c and action by reference; that holds because the layout runs them
// before this function returns.
Dims card(const Ctx& ctx, const diag::Conclusion& c) {
  const std::string action = diag::TextsIn(diag::CurrentLang())("assess.action") + ": " + c.Action;
  auto content = [&](const Ctx& k) {
    auto head = [&](const Ctx& h) {
      return flex(h, Axis::Horizontal, Cross::Middle,
                  {rigid([&](const Ctx& x) { return chip(x, levelColor(c.Level), diag::TextsIn(diag::CurrentLang())("level." + c.Level)); }),
                   rigid(hgap(10)), flexed(1, label(Weight::SemiBold, colText, c.Title, 14))});
    };
    return flex(k, Axis::Vertical, Cross::Start,
                {rigid(head), rigid(vgap(8)), rigid(label(Weight::Normal, colMuted, c.Measured, 12)),
                 rigid(vgap(6)), rigid(label(Weight::Normal, colText, action, 12))});
  };
  // The outer inset lies outside the painted box but inside the size returned, so it separates the
  // cards in a list that adds no spacing of its own.
  return inset(ctx, {0, 10, 0, 6}, [&](const Ctx& outer) {
    return onRoundedRect(outer, colSurface, 10,
                         [&](const Ctx& k) { return inset(k, uniform(14), content); });
  });
}

}  // namespace

Dims conclusionList(UIImpl& u, const Ctx& ctx, const diag::Report& r) {
  // For screen readers a list of cards, each named by its title and
  // holding its level and texts.
  // Each card is also a keyboard stop, said as one text: level, title,
  // what was measured, confidence and what to do.
  // The unit speaks the report's language, the one its texts are in.
  const AccessGroup list(ctx, ImGui::GetID("##conclusions"), Gt("conclusions"));
  const std::string lang = r.Language.empty() ? diag::CurrentLang() : r.Language;
  return scrollList(ctx, u.concList, "##conclusions", static_cast<int>(r.Conclusions.size()),
                    [&](const Ctx& item, int i) {
                      const diag::Conclusion& c = r.Conclusions[static_cast<size_t>(i)];
                      AccessGroup one(item, item.Acc && item.drawing() ? item.Acc->nextId() : 0, c.Title);
                      Ctx shown = item;
                      shown.Acc = nullptr;  // its texts are in the one text below
                      const Dims d = card(shown, c);
                      if (!item.drawing() || static_cast<std::size_t>(i) >= u.cardStops.size()) return d;
                      ImGui::PushID(i);
                      const AccessId id = ImGui::GetID("##card");
                      ImGui::PopID();
                      placeStop(u.cardStops[static_cast<std::size_t>(i)], id, item, d);
                      if (item.Acc) {
                        AccessItem unit;
                        unit.Id = id;
                        unit.Role = AccessRole::Text;
                        unit.Focusable = true;
                        unit.Text = cardSpeech(c, lang);
                        unit.Lang = lang;
                        unit.X = item.Origin.x, unit.Y = item.Origin.y;
                        unit.W = static_cast<float>(d.W), unit.H = static_cast<float>(d.H);
                        item.Acc->add(std::move(unit));
                      }
                      return one.fit(d);
                    });
}

Dims results(UIImpl& u, const Ctx& ctx, const Snapshot& s) {
  if (!s.Report) return {};
  const diag::Report& r = *s.Report;
  auto stateRow = [&](const Ctx& c) {
    return flex(c, Axis::Horizontal, Cross::Middle,
                {rigid(label(Weight::SemiBold, colText, Gt("state.title"), 20)), rigid(hgap(12)),
                 rigid([&](const Ctx& k) {
                   return chip(k, stateColor(r.OverallState), diag::TextsIn(diag::CurrentLang())("state." + r.OverallState));
                 })});
  };
  // An episode's full test, opened from the watch screen: its way back and
  // its paths; it is saved with the watch, not on its own.
  if (u.watch.episodeShown >= 0) {
    auto back = [&](const Ctx& c) {
      return flex(c, Axis::Horizontal, Cross::Middle,
                  {rigid([&](const Ctx& k) { return secondaryButton(k, u.watch.episodeBackBtn, Gt("btn.back")); }),
                   rigid(hgap(10)),
                   rigid([&](const Ctx& k) { return secondaryButton(k, u.pathsBtn, Gt("btn.paths")); })});
    };
    return flex(ctx, Axis::Vertical, Cross::Start,
                {rigid(stateRow), rigid(vgap(6)), rigid(label(Weight::Normal, colMuted, r.StartLocal, 12)),
                 rigid(vgap(12)), rigid(label(Weight::SemiBold, colMuted, Gt("conclusions"), 12)), rigid(vgap(8)),
                 flexed(1, [&](const Ctx& c) { return conclusionList(u, c, r); }), rigid(vgap(14)), rigid(back)});
  }
  auto buttons = [&](const Ctx& c) {
    return flex(c, Axis::Horizontal, Cross::Middle,
                {rigid([&](const Ctx& k) { return primaryButton(k, u.saveBtn, Gt("btn.export")); }),
                 rigid(hgap(10)),
                 rigid([&](const Ctx& k) { return secondaryButton(k, u.folderBtn, Gt("btn.folder")); }),
                 rigid(hgap(10)),
                 rigid([&](const Ctx& k) { return secondaryButton(k, u.againBtn, Gt("btn.again")); }),
                 rigid(hgap(10)),
                 rigid([&](const Ctx& k) { return secondaryButton(k, u.pathsBtn, Gt("btn.paths")); })});
  };
  return flex(ctx, Axis::Vertical, Cross::Start,
              {rigid(stateRow), rigid(vgap(16)),
               rigid(label(Weight::SemiBold, colMuted, Gt("conclusions"), 12)), rigid(vgap(8)),
               flexed(1, [&](const Ctx& c) { return conclusionList(u, c, r); }), rigid(vgap(14)),
               rigid(buttons), rigid(vgap(12)), rigid([&](const Ctx& c) { return savedInfo(u, c, s); })});
}

}  // namespace ui
