// The watch's timeline: two charts over one time axis.
#include "ui/timeline_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>

#include "report/codes.h"
#include "report/watch.h"
#include "report/watch_summary.h"
#include "text/format.h"
#include "text/strings.h"
#include "ui/i18n.h"
#include "ui/primitives.h"
#include "ui/theme.h"

namespace ui {

namespace {

constexpr int kSmallSp = 11, kLegendSp = 12;
constexpr float kAxisDp = 52, kPanelGapDp = 10, kLegendGapDp = 6, kMarkRowGapDp = 2, kTimeGapDp = 4;

std::string clockOf(int64_t wallMs) {
  const std::time_t secs = static_cast<std::time_t>(wallMs / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M", &tm);
  return buf;
}

std::string groupLabel(const std::string& group, const std::string& lang) {
  if (group == diag::kGroupControl) return GtIn(lang, "watch.grp.control");
  if (group == diag::kGroupGateway) return GtIn(lang, "watch.grp.gateway");
  return diag::AsciiUpper(group);
}

ImVec2 textSize(int sizeSp, Weight w, const Ctx& ctx, const std::string& text) {
  return fontFor(sizeSp, w)->CalcTextSizeA(static_cast<float>(ctx.sp(static_cast<float>(sizeSp))), FLT_MAX, 0,
                                           text.c_str());
}

// Text at a point relative to the context's corner; not told to screen
// readers, which hear the watch in words (ui/spoken).
void textAt(const Ctx& ctx, float x, float y, int sizeSp, Weight w, ImU32 col, const std::string& text) {
  if (!ctx.drawing()) return;
  const ImVec2 sz = textSize(sizeSp, w, ctx, text);
  ctx.drawList()->AddText(fontFor(sizeSp, w), static_cast<float>(ctx.sp(static_cast<float>(sizeSp))),
                          ImVec2(ctx.Origin.x + x, ctx.Origin.y + y), col, text.c_str());
  ctx.note(x, y, x + sz.x, y + sz.y);
}

struct ChartBox {
  int X = 0, Y = 0, W = 0, H = 0;
};

// Where everything goes, in pixels from the timeline's corner.
struct Geometry {
  int W = 0, H = 0;
  int LegendH = 0, MarkY = 0, MarkH = 0;
  ChartBox Loss, Latency;
  int TimeY = 0;
};

Geometry geometry(const Ctx& ctx, float heightDp) {
  Geometry g;
  g.W = std::max(0, ctx.C.Max.X);
  g.H = ctx.dp(heightDp);
  g.LegendH = ctx.sp(kLegendSp) + ctx.dp(4);
  g.MarkY = g.LegendH + ctx.dp(kLegendGapDp);
  g.MarkH = ctx.sp(kSmallSp);
  const int top = g.MarkY + g.MarkH + ctx.dp(kMarkRowGapDp);
  const int timeH = ctx.sp(kSmallSp) + ctx.dp(kTimeGapDp);
  const int charts = std::max(2, g.H - top - timeH - ctx.dp(kPanelGapDp));
  const int axis = ctx.dp(kAxisDp);
  g.Loss = {axis, top, std::max(1, g.W - axis), charts / 2};
  g.Latency = {axis, top + charts / 2 + ctx.dp(kPanelGapDp), g.Loss.W, charts - charts / 2};
  g.TimeY = g.Latency.Y + g.Latency.H + ctx.dp(kTimeGapDp);
  return g;
}

// A round top for a chart's scale: 10, 20, 50, 100, 200, ...
double niceTop(double v, double least) {
  double top = least;
  while (top < v) {
    const double mag = std::pow(10.0, std::floor(std::log10(top)));
    const double lead = top / mag;
    top = (lead < 2 ? 2 : lead < 5 ? 5 : 10) * mag;
  }
  return top;
}

float xOf(const Timeline& t, const ChartBox& b, int64_t ms) {
  const double span = static_cast<double>(std::max<int64_t>(1, t.ToMs - t.FromMs));
  const double f = std::clamp(static_cast<double>(ms - t.FromMs) / span, 0.0, 1.0);
  return static_cast<float>(b.X + f * b.W);
}

bool inSpan(const Timeline& t, int64_t from, int64_t to) { return to >= t.FromMs && from <= t.ToMs; }

// A gap between two buckets breaks a group's line: nothing was measured there.
bool gapBetween(const Timeline& t, int64_t a, int64_t b) {
  for (const diag::WatchGap& g : t.Gaps)
    if (g.StartMonoMs >= a && g.EndMonoMs <= b + diag::kBucketMs) return true;
  return false;
}

template <class Value>
void seriesLines(const Ctx& ctx, const Timeline& t, const ChartBox& b, double top, const std::string& group,
                 Value value) {
  const ImU32 col = groupColor(group);
  const float thick = static_cast<float>(std::max(1, ctx.dp(2)));
  std::vector<ImVec2> run;
  int64_t prevStart = -1;
  auto flush = [&] {
    if (run.size() == 1) ctx.drawList()->AddCircleFilled(run[0], thick * 1.2f, col, 8);
    if (run.size() > 1) ctx.drawList()->AddPolyline(run.data(), static_cast<int>(run.size()), col, 0, thick);
    run.clear();
  };
  for (const diag::SummaryBucket& bucket : t.Buckets) {
    if (!inSpan(t, bucket.StartMonoMs, bucket.StartMonoMs + diag::kBucketMs)) continue;
    const diag::GroupBucket* gb = nullptr;
    for (const diag::GroupBucket& x : bucket.Groups)
      if (x.Group == group) gb = &x;
    double v = -1;
    if (gb != nullptr) v = value(*gb);
    if (v < 0 || (prevStart >= 0 && (bucket.StartMonoMs != prevStart + diag::kBucketMs ||
                                     gapBetween(t, prevStart, bucket.StartMonoMs)))) {
      flush();
    }
    prevStart = bucket.StartMonoMs;
    if (v < 0) continue;
    const float x = xOf(t, b, bucket.StartMonoMs + diag::kBucketMs / 2);
    const float y = static_cast<float>(b.Y + b.H - std::min(1.0, v / top) * b.H);
    run.push_back(ImVec2(ctx.Origin.x + x, ctx.Origin.y + y));
  }
  flush();
}

void panel(const Ctx& ctx, const Timeline& t, const ChartBox& b, const std::string& title,
           const std::string& topText, double top, bool loss) {
  ImDrawList* dl = ctx.drawList();
  const ImVec2 o = ctx.Origin;
  auto rect = [&](float x0, float x1, ImU32 col) {
    dl->AddRectFilled(ImVec2(o.x + x0, o.y + b.Y), ImVec2(o.x + x1, o.y + b.Y + b.H), col);
  };
  rect(static_cast<float>(b.X), static_cast<float>(b.X + b.W), colSurface);
  for (const diag::WatchGap& g : t.Gaps)
    if (inSpan(t, g.StartMonoMs, g.EndMonoMs))
      rect(xOf(t, b, g.StartMonoMs), std::max(xOf(t, b, g.EndMonoMs), xOf(t, b, g.StartMonoMs) + 1),
           kGapShade);
  for (const diag::Episode& e : t.Episodes)
    if (inSpan(t, e.StartMonoMs, e.EndMonoMs))
      rect(xOf(t, b, e.StartMonoMs), std::max(xOf(t, b, e.EndMonoMs), xOf(t, b, e.StartMonoMs) + ctx.dp(3)),
           episodeBandColor(e.Kind));
  // The base line, and the scale's top as a faint rule.
  dl->AddRectFilled(ImVec2(o.x + b.X, o.y + b.Y + b.H - 1), ImVec2(o.x + b.X + b.W, o.y + b.Y + b.H),
                    colLine);
  for (const std::string& g : t.Groups) {
    if (loss)
      seriesLines(ctx, t, b, top, g, [](const diag::GroupBucket& x) { return x.Sent ? x.LossPct() : -1.0; });
    else
      seriesLines(ctx, t, b, top, g, [](const diag::GroupBucket& x) { return x.Replies ? x.AvgMs() : -1.0; });
  }
  ctx.note(static_cast<float>(b.X), static_cast<float>(b.Y), static_cast<float>(b.X + b.W),
           static_cast<float>(b.Y + b.H));
  const int pad = ctx.dp(6);
  textAt(ctx, static_cast<float>(b.X + pad), static_cast<float>(b.Y + pad / 2), kSmallSp, Weight::SemiBold,
         colMuted, title);
  const ImVec2 topSz = textSize(kSmallSp, Weight::Normal, ctx, topText);
  textAt(ctx, std::max(0.f, b.X - pad - topSz.x), static_cast<float>(b.Y), kSmallSp, Weight::Normal, colFaint,
         topText);
  const ImVec2 zeroSz = textSize(kSmallSp, Weight::Normal, ctx, "0");
  textAt(ctx, std::max(0.f, b.X - pad - zeroSz.x), b.Y + b.H - zeroSz.y, kSmallSp, Weight::Normal, colFaint,
         "0");
}

void legend(const Ctx& ctx, const Timeline& t, const std::string& lang, const Geometry& g) {
  float x = static_cast<float>(g.Loss.X);
  const int sw = ctx.dp(10), gap = ctx.dp(16);
  auto item = [&](ImU32 col, const std::string& text) {
    const ImVec2 sz = textSize(kLegendSp, Weight::Normal, ctx, text);
    if (x + sw + ctx.dp(6) + sz.x > g.W) return;  // a narrow timeline keeps the first ones
    const float y = (ctx.sp(kLegendSp) - sw) / 2.f;
    ctx.drawList()->AddRectFilled(ImVec2(ctx.Origin.x + x, ctx.Origin.y + y),
                                  ImVec2(ctx.Origin.x + x + sw, ctx.Origin.y + y + sw), col);
    textAt(ctx, x + sw + ctx.dp(6), 0, kLegendSp, Weight::Normal, colMuted, text);
    x += sw + ctx.dp(6) + sz.x + gap;
  };
  for (const std::string& group : t.Groups) item(groupColor(group), groupLabel(group, lang));
  item(episodeBandColor(diag::kEpisodeLoss), GtIn(lang, "watch.key.episode"));
  item(kGapShade, GtIn(lang, "watch.key.gap"));
}

}  // namespace

Timeline timelineOf(const diag::WatchReport& w, int64_t lastMs) {
  Timeline t;
  t.StartWallMs = w.StartWallMs;
  t.ToMs = std::max<int64_t>(w.DurationMs, 1);
  t.FromMs = lastMs > 0 ? std::max<int64_t>(0, t.ToMs - lastMs) : 0;
  // A short watch fills the span it has: its start on the left.
  if (lastMs > 0 && t.ToMs - t.FromMs < lastMs) t.ToMs = t.FromMs + lastMs;
  t.Groups = w.Groups;
  t.Buckets = w.Buckets;
  t.Gaps = w.Gaps;
  for (const diag::WatchEpisode& e : w.Episodes) t.Episodes.push_back(e.Episode);
  return t;
}

ImU32 groupColor(const std::string& group) {
  if (group == diag::kGroupControl) return colMuted;
  if (group == diag::kGroupGateway) return colOK;
  if (group == diag::kSiteOrlando) return colAccent;
  if (group == diag::kSiteMiami) return colNavy;
  return colFaint;
}

ImU32 episodeBandColor(const std::string& kind) {
  return withAlpha(kind == diag::kEpisodeLatency ? colWarn : colCrit, 0x38);
}

Dims timeline(const Ctx& ctx, const Timeline& t, const std::string& lang, float heightDp) {
  const Geometry g = geometry(ctx, heightDp);
  const Dims d = constrain({g.W, g.H, 0}, ctx.C);
  if (!ctx.drawing() || g.W <= 0) return d;

  double maxLoss = 0, maxMs = 0;
  for (const diag::SummaryBucket& b : t.Buckets) {
    if (!inSpan(t, b.StartMonoMs, b.StartMonoMs + diag::kBucketMs)) continue;
    for (const diag::GroupBucket& x : b.Groups) {
      maxLoss = std::max(maxLoss, x.LossPct());
      maxMs = std::max(maxMs, x.AvgMs());
    }
  }
  const double lossTop = std::min(100.0, niceTop(maxLoss, 10));
  const double msTop = niceTop(maxMs, 50);
  legend(ctx, t, lang, g);
  panel(ctx, t, g.Loss, GtIn(lang, "watch.key.loss"), diag::Sprintf("%d%%", static_cast<int>(lossTop)),
        lossTop, true);
  panel(ctx, t, g.Latency, GtIn(lang, "watch.key.latency"), diag::Sprintf("%d ms", static_cast<int>(msTop)),
        msTop, false);

  // Each episode's start time over its band; one that would overlap the
  // one before is left to the list below.
  float lastRight = -1;
  for (const diag::Episode& e : t.Episodes) {
    if (!inSpan(t, e.StartMonoMs, e.EndMonoMs)) continue;
    const std::string at = clockOf(e.StartWallMs);
    const float x = xOf(t, g.Loss, e.StartMonoMs);
    const ImVec2 sz = textSize(kSmallSp, Weight::SemiBold, ctx, at);
    const float left = std::min(x, static_cast<float>(g.W) - sz.x);
    if (left < lastRight) continue;
    textAt(ctx, left, static_cast<float>(g.MarkY), kSmallSp, Weight::SemiBold,
           e.Kind == diag::kEpisodeLatency ? colWarn : colCrit, at);
    lastRight = left + sz.x + ctx.dp(6);
  }
  const std::string from = clockOf(t.StartWallMs + t.FromMs), to = clockOf(t.StartWallMs + t.ToMs);
  textAt(ctx, static_cast<float>(g.Loss.X), static_cast<float>(g.TimeY), kSmallSp, Weight::Normal, colFaint,
         from);
  const ImVec2 toSz = textSize(kSmallSp, Weight::Normal, ctx, to);
  textAt(ctx, g.W - toSz.x, static_cast<float>(g.TimeY), kSmallSp, Weight::Normal, colFaint, to);
  return d;
}

}  // namespace ui
