// The Paths screen.
#include "ui/paths_screen.h"

#include "text/i18n.h"
#include "ui/i18n.h"
#include "ui/paths_view.h"
#include "ui/primitives.h"
#include "ui/spoken.h"

namespace ui {

Dims paths(UIImpl& u, const Ctx& ctx, const Snapshot& s) {
  if (!s.Report) return {};
  const diag::Report& r = *s.Report;
  const std::string lang = diag::CurrentLang();
  auto titleRow = [&](const Ctx& c) {
    return flex(c, Axis::Horizontal, Cross::Middle,
                {flexed(1, label(Weight::SemiBold, colText, GtIn(lang, "paths.title"), 20)), rigid(hgap(12)),
                 rigid([&](const Ctx& k) { return secondaryButton(k, u.backBtn, Gt("btn.back")); })});
  };
  auto list = [&](const Ctx& c) -> Dims {
    if (r.Paths.empty()) return noPathsNote(lang)(c);
    // For screen readers a list of cards, each named by its path and
    // holding its markers in order.
    const AccessGroup group(c, ImGui::GetID("##paths"), Gt("btn.paths"));
    return scrollList(c, u.pathsList, "##paths", static_cast<int>(r.Paths.size()), [&](const Ctx& item, int i) {
      const diag::Path& p = r.Paths[static_cast<std::size_t>(i)];
      AccessGroup one(item, item.Acc && item.drawing() ? item.Acc->nextId() : 0,
                      p.Label.empty() ? p.Target : p.Label + " (" + p.Target + ")");
      // Cards 10 dp apart, clear of the scroll indicator.
      const Dims d = inset(item, {0, 10, 0, 6}, [&](const Ctx& k) { return pathCard(k, p, lang); });
      if (!item.drawing() || static_cast<std::size_t>(i) >= u.pathStops.size()) return d;
      // Each card is also a keyboard stop, said as one text: the path, where
      // its loss starts, and every hop's state beside its address.
      ImGui::PushID(i);
      const AccessId id = ImGui::GetID("##path");
      ImGui::PopID();
      placeStop(u.pathStops[static_cast<std::size_t>(i)], id, item, d);
      if (item.Acc) {
        AccessItem unit;
        unit.Id = id;
        unit.Role = AccessRole::Text;
        unit.Focusable = true;
        // In the report's language, as the path's name is.
        const std::string& said = r.Language.empty() ? lang : r.Language;
        unit.Text = pathSpeech(p, said);
        unit.Lang = said;
        unit.X = item.Origin.x, unit.Y = item.Origin.y;
        unit.W = static_cast<float>(d.W), unit.H = static_cast<float>(d.H);
        item.Acc->add(std::move(unit));
      }
      return one.fit(d);
    });
  };
  return flex(ctx, Axis::Vertical, Cross::Start,
              {rigid(titleRow), rigid(vgap(12)), rigid([&](const Ctx& c) { return pathsLegend(c, lang); }),
               rigid(vgap(14)), flexed(1, list)});
}

}  // namespace ui
