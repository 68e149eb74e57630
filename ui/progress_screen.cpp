// The progress screen.
#include "ui/progress_screen.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/i18n.h"
#include "ui/primitives.h"

namespace ui {

// Shows a run in progress: headings, a bar for the share done, the log and a Cancel button,
// stacked in one column where the log takes the height the rest leaves. The log is a scrolling
// list over a painted box, with each line styled by its first character: a line that starts with
// anything but a space stands out, an indented or empty one is muted. Screen readers get the bar
// and the whole log as single items, added beside the drawing.
LineStyle logLineStyle(const std::string& line) {
  if (!line.empty() && line[0] != ' ') return {Weight::SemiBold, colText};
  return {Weight::Normal, colMuted};
}

Dims progressBar(const Ctx& ctx, float fraction) {
  const int w = ctx.C.Max.X, h = ctx.dp(4);
  // Written as a negated test because every comparison with NaN is false, so "fraction <= 0" would
  // let it through.
  if (!(fraction > 0)) fraction = 0;  // also NaN
  if (fraction > 1) fraction = 1;
  if (ctx.drawing()) {
    roundedRect(ctx, w, h, colLine, 2);
    // At 400 px and 0.25 the fill is 100 px wide; at 0 the width is 0 and roundedRect draws
    // nothing, leaving just the track.
    roundedRect(ctx, static_cast<int>(static_cast<float>(w) * fraction), h, colAccent, 2);
  }
  return constrain({w, h, 0}, ctx.C);
}

Dims logLines(UIImpl& u, const Ctx& ctx, const std::vector<std::string>& lines) {
  // The fixed row height handed to scrollList, which lets it work out the content height without
  // measuring lines: the text size plus a 3 dp gap.
  const int lineH = ctx.sp(12) + ctx.dp(3);
  const int availW = ctx.C.Max.X, availH = ctx.C.Max.Y;
  // One growing text for screen readers, all of it, not just the lines in view.
  if (ctx.drawing() && ctx.Acc) {
    AccessItem log;
    log.Id = ImGui::GetID("##log");
    log.Role = AccessRole::Text;
    for (const std::string& line : lines) {
      if (!log.Text.empty()) log.Text += '\n';
      log.Text += line;
    }
    log.X = ctx.Origin.x, log.Y = ctx.Origin.y;
    log.W = static_cast<float>(availW), log.H = static_cast<float>(availH);
    ctx.Acc->add(std::move(log));
  }
  const Dims d = withBackground(
      ctx,
      [&](const Ctx& c) {
        return inset(c, uniform(14), [&](const Ctx& k) {
          return scrollList(
              k, u.logList, "##log", static_cast<int>(lines.size()),
              [&](const Ctx& item, int i) {
                const std::string& line = lines[static_cast<size_t>(i)];
                const LineStyle st = logLineStyle(line);
                Ctx shown = item;
                shown.Acc = nullptr;  // part of the log's one text
                const Dims t = lineLabel(st.W, st.Col, line, 12)(shown);
                return Dims{t.W, t.H + item.dp(3), t.Baseline};
              },
              lineH);
        });
      },
      [availH](const Ctx& c, Dims content) {
        // Uses the full width, not the content's, so the box keeps its width however short the
        // lines are.
        roundedRect(c, c.C.Max.X, std::min(content.H, availH), colSurface, 10);
      });
  // The height follows the content up to the space given, so a short log makes a short box.
  return {availW, std::min(d.H, availH), 0};
}

Dims running(UIImpl& u, const Ctx& ctx, const Snapshot& s) {
  // Taken once, so the bar drawn and the value told to screen readers agree.
  const float frac = Fraction(s);
  return flex(ctx, Axis::Vertical, Cross::Start,
              {rigid(label(Weight::SemiBold, colText, Gt("btn.running"), 20)), rigid(vgap(4)),
               rigid(label(Weight::Normal, colMuted, Gt("note.running"), 13)), rigid(vgap(18)),
               rigid([&](const Ctx& c) {
                 // For screen readers: the share done and, as its text, the current step.
                 if (c.drawing() && c.Acc) {
                   AccessItem bar;
                   bar.Id = ImGui::GetID("##progress");
                   bar.Role = AccessRole::Progress;
                   bar.Name = Gt("btn.running");
                   bar.Text = s.Label;
                   bar.Value = frac;
                   bar.X = c.Origin.x, bar.Y = c.Origin.y;
                   bar.W = static_cast<float>(c.C.Max.X), bar.H = static_cast<float>(c.dp(4));
                   c.Acc->add(std::move(bar));
                 }
                 return progressBar(c, frac);
               }),
               rigid(vgap(16)),
               flexed(1, [&](const Ctx& c) { return logLines(u, c, s.Lines); }), rigid(vgap(14)),
               rigid([&](const Ctx& c) {
                 return flex(c, Axis::Horizontal, Cross::Middle,
                             {flexed(1, spacer(0, 0)), rigid([&](const Ctx& k) {
                                return secondaryButton(k, u.cancelBtn, Gt("btn.cancel"));
                              })});
               })});
}

}  // namespace ui
