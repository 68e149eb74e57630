// The watch picture's layout, off screen.
#include "ui/watch_picture.h"

#include "report/watch_render.h"
#include "ui/headless.h"
#include "ui/i18n.h"
#include "ui/layout.h"
#include "ui/paths_picture.h"
#include "ui/paths_view.h"
#include "ui/primitives.h"
#include "ui/timeline_view.h"

namespace ui {

namespace {

constexpr float kMarginDp = 24;

Dims content(const Ctx& ctx, const diag::WatchReport& w, const Timeline& t) {
  const std::string& lang = w.Language;
  const diag::Report* diagnosis = worstDiagnosis(w);
  return inset(ctx, uniform(kMarginDp), [&](const Ctx& c) {
    std::vector<Child> rows = {
        rigid(label(Weight::SemiBold, colText, GtIn(lang, "watch.title"), 20)), rigid(vgap(8)),
        rigid(label(Weight::Normal, colMuted, diag::WatchHeadline(w), 13)), rigid(vgap(16)),
        rigid([&](const Ctx& k) { return timeline(k, t, lang, kWatchPictureTimelineDp); })};
    if (diagnosis != nullptr) {
      const diag::Report& r = *diagnosis;
      rows.insert(rows.end(),
                  {rigid(vgap(24)), rigid(label(Weight::SemiBold, colText, GtIn(lang, "watch.worst"), 14)),
                   rigid(vgap(4)), rigid(label(Weight::Normal, colMuted, r.StartLocal, 12)), rigid(vgap(12)),
                   rigid([&](const Ctx& k) { return pathsLegend(k, lang); }), rigid(vgap(14))});
      if (r.Paths.empty()) rows.push_back(rigid(noPathsNote(lang)));
      for (std::size_t i = 0; i < r.Paths.size(); ++i) {
        if (i > 0) rows.push_back(rigid(vgap(10)));
        rows.push_back(rigid([&, i](const Ctx& k) { return pathCard(k, r.Paths[i], lang); }));
      }
    }
    return flex(c, Axis::Vertical, Cross::Start, rows);
  });
}

}  // namespace

const diag::Report* worstDiagnosis(const diag::WatchReport& w) {
  const diag::WatchEpisode* worst = nullptr;
  for (const diag::WatchEpisode& e : w.Episodes)
    if (e.Diagnosis && (worst == nullptr || diag::WorseEpisode(e.Episode, worst->Episode))) worst = &e;
  return worst ? &*worst->Diagnosis : nullptr;
}

diag::MaybeError layoutWatchPicture(const diag::WatchReport& w, ImTextureID fonts,
                                    const std::function<void(const ImDrawData&, diag::Size)>& draw) {
  const Timeline t = timelineOf(w);
  return layoutPicture(pictureWidth(), fonts, [&](const Ctx& c) { return content(c, w, t); }, draw);
}

}  // namespace ui
