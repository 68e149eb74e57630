// The watch screen and the close question.
#include "ui/watch_screen.h"

#include "report/watch_render.h"
#include "text/i18n.h"
#include "ui/i18n.h"
#include "ui/primitives.h"
#include "ui/timeline_view.h"

namespace ui {

namespace {

struct Status {
  std::string Text;
  ImU32 Col;
};

Status statusOf(const WatchShown& w) {
  if (!w.Running) return {Gt("watch.stopped"), colMuted};
  if (w.Paused) return {Gt("watch.paused"), colWarn};
  if (w.Diagnosing) return {Gt("watch.diagnosing"), colNavy};
  return {Gt("watch.running"), colNavy};
}

Dims episodeRow(UIImpl& u, const Ctx& ctx, const WatchShown& w, int i) {
  const diag::WatchEpisode& e = w.Report.Episodes[static_cast<std::size_t>(i)];
  std::string text = diag::WatchEpisodeItem(e.Episode, diag::CurrentLang());
  if (e.Episode.Open) text += " (" + Gt("watch.ep.open") + ")";
  const bool diagnosed = e.Diagnosis.has_value();
  Clickable& stop = u.watch.episodeStops[static_cast<std::size_t>(i)];
  return inset(ctx, {0, 6, 0, 6}, [&](const Ctx& c) {
    return clickableArea(
        c, stop,
        [&](const Ctx& k) {
          return inset(k, {9, 9, 12, 12}, [&](const Ctx& in) {
            std::vector<Child> row = {flexed(1, label(Weight::Normal, colText, text, 13))};
            if (diagnosed) {
              row.push_back(rigid(hgap(10)));
              row.push_back(rigid(label(Weight::SemiBold, colAccent, Gt("watch.ep.test") + "  >", 12)));
            }
            return flex(in, Axis::Horizontal, Cross::Middle, row);
          });
        },
        [](const Ctx& k, Dims d, const Clickable& clk) {
          roundedRect(k, d.W, d.H, colSurface, 8);
          pressFeedback(k, d, clk, 8);
        },
        std::nullopt, diagnosed ? text + ". " + Gt("watch.ep.test") : text);
  });
}

Dims episodeList(UIImpl& u, const Ctx& ctx, const WatchShown& w) {
  const int n = static_cast<int>(w.Report.Episodes.size());
  if (n == 0) return label(Weight::Normal, colMuted, Gt("watch.none"), 13)(ctx);
  const AccessGroup group(ctx, ImGui::GetID("##episodes"), Gt("watch.episodes"));
  // Width-filling rows: the flexed text needs the row's whole width.
  return scrollList(ctx, u.watch.episodeList, "##episodes", n, [&](const Ctx& item, int i) {
    Ctx full = item;
    full.C.Min.X = item.C.Max.X;
    return episodeRow(u, full, w, i);
  });
}

Widget titled(const std::string& title, Widget body) {
  return [title, body = std::move(body)](const Ctx& c) {
    return flex(c, Axis::Vertical, Cross::Start,
                {rigid(label(Weight::SemiBold, colMuted, title, 12)), rigid(vgap(6)), flexed(1, body)});
  };
}

}  // namespace

const diag::Report* episodeDiagnosis(const WatchShown& w, int i) {
  if (!w.Active || i < 0 || i >= static_cast<int>(w.Report.Episodes.size())) return nullptr;
  const auto& d = w.Report.Episodes[static_cast<std::size_t>(i)].Diagnosis;
  return d ? &*d : nullptr;
}

Dims watchScreen(UIImpl& u, const Ctx& ctx, const WatchShown& w) {
  const std::string lang = diag::CurrentLang();
  const Status status = statusOf(w);
  const Timeline recent = timelineOf(w.Report, kRecentMs), whole = timelineOf(w.Report);
  auto chart = [&lang](const Timeline& t) {
    return [tp = &t, &lang](const Ctx& k) {
      Ctx shown = k;
      shown.Acc = nullptr;  // told in words: the headline and the episodes
      return timeline(shown, *tp, lang, static_cast<float>(k.C.Max.Y) / (k.PxPerDp > 0 ? k.PxPerDp : 1.f));
    };
  };
  auto titleRow = [&](const Ctx& c) {
    return flex(c, Axis::Horizontal, Cross::Middle,
                {rigid(label(Weight::SemiBold, colText, Gt("watch.title"), 20)), rigid(hgap(12)),
                 rigid([&](const Ctx& k) { return chip(k, status.Col, status.Text); })});
  };
  auto charts = [&](const Ctx& c) {
    return flex(c, Axis::Horizontal, Cross::Start,
                {flexed(1, titled(Gt("watch.recent"), chart(recent))), rigid(hgap(20)),
                 flexed(1, titled(Gt("watch.whole"), chart(whole)))});
  };
  auto buttons = [&](const Ctx& c) {
    std::vector<Child> row;
    auto add = [&row](Widget b) {
      if (!row.empty()) row.push_back(rigid(hgap(10)));
      row.push_back(rigid(std::move(b)));
    };
    if (w.Running) {
      add([&](const Ctx& k) { return button(k, u.watch.stopBtn, Gt("btn.stop"), colBg, colNavy); });
      add([&](const Ctx& k) {
        return secondaryButton(k, u.watch.pauseBtn, Gt(w.Paused ? "btn.resume" : "btn.pause"));
      });
    }
    add([&](const Ctx& k) { return secondaryButton(k, u.watch.exportBtn, Gt("btn.export")); });
    if (!w.Running)
      add([&](const Ctx& k) { return button(k, u.watch.leaveBtn, Gt("btn.done"), colBg, colNavy); });
    return flex(c, Axis::Horizontal, Cross::Middle, row);
  };
  Widget note = label(Weight::Normal, colFaint, Gt("note.watch.export"), 11);
  if (!w.ExportedTo.empty()) note = label(Weight::SemiBold, colMuted, Gt("watch.exported", w.ExportedTo), 12);
  if (!w.ExportErr.empty()) note = label(Weight::Normal, colCrit, Gt("save.failed", w.ExportErr), 12);
  std::vector<Child> rows = {rigid(titleRow), rigid(vgap(8)),
                             rigid(label(Weight::Normal, colText, diag::WatchHeadline(w.Report), 13))};
  if (!w.Error.empty())
    rows.insert(rows.end(), {rigid(vgap(6)), rigid(label(Weight::Normal, colCrit, w.Error, 12))});
  rows.insert(rows.end(),
              {rigid(vgap(14)), flexed(2, charts), rigid(vgap(12)),
               flexed(1, titled(Gt("watch.episodes"), [&](const Ctx& c) { return episodeList(u, c, w); })),
               rigid(vgap(12)), rigid(buttons), rigid(vgap(8)), rigid(note)});
  return flex(ctx, Axis::Vertical, Cross::Start, rows);
}

Dims closeQuestion(UIImpl& u, const Ctx& ctx) {
  auto buttons = [&](const Ctx& c) {
    return flex(c, Axis::Horizontal, Cross::Middle,
                {rigid([&](const Ctx& k) {
                   return button(k, u.watch.closeStopBtn, Gt("btn.close.stop"), colBg, colCrit);
                 }),
                 rigid(hgap(10)), rigid([&](const Ctx& k) {
                   return secondaryButton(k, u.watch.closeKeepBtn, Gt("btn.close.keep"));
                 })});
  };
  return flex(
      ctx, Axis::Vertical, Cross::Start,
      {rigid(label(Weight::SemiBold, colText, Gt("close.title"), 20)), rigid(vgap(10)),
       rigid(label(Weight::Normal, colMuted, Gt("close.note"), 14)), rigid(vgap(20)), rigid(buttons)});
}

}  // namespace ui
