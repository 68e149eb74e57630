// The paths drawing: hop states, markers, rows, cards and the legend.
#include "ui/paths_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "report/codes.h"
#include "report/trace_end.h"
#include "text/format.h"
#include "text/utf8.h"
#include "ui/i18n.h"
#include "ui/primitives.h"

namespace ui {

HopState hopState(const diag::Path& path, const diag::Hop& hop) {
  if (!hop.HasData) return HopState::Silent;
  HopState state = HopState::Clean;
  for (const diag::Finding& f : path.Findings) {
    if (f.Hop != hop.Index) continue;
    if (f.Type == diag::kRealLoss) return HopState::Lossy;
    if (f.Type == diag::kIcmpRateLimit) state = HopState::Limited;
  }
  return state;
}

std::vector<PathNode> pathNodes(const diag::Path& path) {
  using Kind = PathNode::Kind;
  std::vector<PathNode> nodes(1);  // this computer
  const std::size_t n = path.Hops.size();
  // Traces run on to their last hop number when the destination stays
  // silent: those hops say one thing, so they are drawn as one.
  std::size_t run = n;
  while (run > 0 && !path.Hops[run - 1].HasData && path.Hops[run - 1].IP.empty()) --run;
  if (n - run < 2) run = n;
  for (std::size_t i = 0; i < run; ++i) {
    PathNode node;
    node.K = Kind::Hop;
    node.Hop = &path.Hops[i];
    node.State = hopState(path, path.Hops[i]);
    nodes.push_back(node);
  }
  if (run < n) {
    PathNode node;
    node.K = Kind::Run;
    node.First = path.Hops[run].Index;
    node.Last = path.Hops[n - 1].Index;
    node.State = HopState::Silent;
    nodes.push_back(node);
  }

  if (!path.Culprit) return nodes;
  std::size_t culprit = 0;
  for (std::size_t i = 1; i < nodes.size() && culprit == 0; ++i)
    if (nodes[i].K == Kind::Hop && nodes[i].Hop->Index == path.Culprit->Hop) culprit = i;
  if (culprit == 0) return nodes;
  // The segment starts at the nearest earlier hop of the address the
  // culprit names; silent hops in between belong to it.
  std::size_t from = culprit - 1;
  if (path.Culprit->Previous.empty()) {
    from = 0;
  } else {
    for (std::size_t j = culprit - 1; j > 0; --j) {
      if (nodes[j].K == Kind::Hop && nodes[j].Hop->IP == path.Culprit->Previous) {
        from = j;
        break;
      }
    }
  }
  for (std::size_t j = from + 1; j <= culprit; ++j) nodes[j].SuspectIn = true;
  return nodes;
}

namespace {

// Sizes in dp and sp. A cell holds an address of four three-digit numbers
// at the caption size on one line.
constexpr float kCellDp = 88, kGapDp = 8, kLeadDp = 12;
constexpr float kMarkerDp = 28, kUnderMarkerDp = 6, kCaptionGapDp = 1, kLineGapDp = 16;
constexpr float kLinkDp = 2, kSuspectLinkDp = 4, kLinkPadDp = 3, kRingDp = 2;
constexpr int kCaptionSp = 11, kNumberSp = 12, kSegmentSp = 12;
constexpr int kBig = 1 << 24;

ImU32 stateColour(HopState s) {
  switch (s) {
    case HopState::Limited:
      return colAccent;
    case HopState::Lossy:
      return colCrit;
    case HopState::Silent:
      return colFaint;
    case HopState::Clean:
      break;
  }
  return colOK;
}

// A measured figure as the .txt prints it: "12.5%", "23.4ms".
std::string figure(double value, const char* unit) { return diag::Sprintf("%.1f%s", value, unit); }

// The texts under a marker, top to bottom.
struct Caption {
  std::string Text;
  ImU32 Col;
};

std::vector<Caption> captionsOf(const PathNode& node, const std::string& lang) {
  switch (node.K) {
    case PathNode::Kind::Origin:
      return {{GtIn(lang, "paths.origin"), colText}};
    case PathNode::Kind::Run:
      return {{GtfIn(lang, "paths.run", {diag::toFmtArg(node.First), diag::toFmtArg(node.Last)}), colMuted}};
    case PathNode::Kind::Hop:
      break;
  }
  const diag::Hop& hop = *node.Hop;
  // The host name where there is one, shortened as the .txt does.
  std::string name = !hop.RDNS.empty() ? diag::CutUtf8(hop.RDNS, 30) : !hop.IP.empty() ? hop.IP : "*";
  std::vector<Caption> out{{std::move(name), colText}};
  if (hop.HasData) {
    out.push_back({figure(hop.LossPct, "%"), stateColour(node.State)});
    out.push_back({figure(hop.AvgMs, "ms"), colMuted});
  }
  if (node.State == HopState::Limited) out.push_back({GtIn(lang, "paths.notfault"), colMuted});
  return out;
}

// What a marker says to a screen reader: "Hop 3: Loss that persists".
std::string accessName(const PathNode& node, const std::string& lang) {
  switch (node.K) {
    case PathNode::Kind::Origin:
      return GtIn(lang, "paths.origin");
    case PathNode::Kind::Run:
      return GtfIn(lang, "paths.run", {diag::toFmtArg(node.First), diag::toFmtArg(node.Last)});
    case PathNode::Kind::Hop:
      break;
  }
  static constexpr const char* kStateKeys[] = {"paths.clean", "paths.limited", "paths.lossy", "paths.silent"};
  return GtfIn(lang, "paths.hop",
               {diag::toFmtArg(node.Hop->Index), diag::toFmtArg(GtIn(lang, kStateKeys[static_cast<int>(node.State)]))});
}

// What a marker shows inside: the hop number, the run's "6-18", or nothing.
std::string markerText(const PathNode& node) {
  switch (node.K) {
    case PathNode::Kind::Hop:
      return diag::Sprintf("%d", node.Hop->Index);
    case PathNode::Kind::Run:
      return diag::Sprintf("%d-%d", node.First, node.Last);
    case PathNode::Kind::Origin:
      break;
  }
  return "";
}

ImVec2 textSize(int sizeSp, Weight w, const Ctx& ctx, const std::string& text, float wrap) {
  return fontFor(sizeSp, w)->CalcTextSizeA(static_cast<float>(ctx.sp(static_cast<float>(sizeSp))), FLT_MAX,
                                           wrap, text.c_str());
}

int ceilPx(float v) { return static_cast<int>(std::ceil(v)); }

// The marker's width: each state has its own shape, and the run's pill
// is as wide as its text.
int markerWidth(const Ctx& ctx, const PathNode& node) {
  if (node.K == PathNode::Kind::Run) {
    const int text = ceilPx(textSize(kNumberSp, Weight::SemiBold, ctx, markerText(node), 0).x);
    return std::max(ctx.dp(44), text + ctx.dp(18));
  }
  if (node.K == PathNode::Kind::Hop && node.State == HopState::Limited) return ctx.dp(32);
  if (node.K == PathNode::Kind::Hop && node.State == HopState::Lossy) return ctx.dp(34);
  return ctx.dp(kMarkerDp);
}

// The shape of a state in the box [a, b): a disc (no loss), a diamond
// (replies limited), a triangle pointing up (loss that persists) or a ring
// (no answer). Colour is never the only sign.
void drawShape(const Ctx& ctx, ImVec2 a, ImVec2 b, HopState s) {
  ImDrawList* dl = ctx.drawList();
  const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
  const float r = std::min(b.x - a.x, b.y - a.y) / 2;
  const ImU32 col = stateColour(s);
  switch (s) {
    case HopState::Clean:
      dl->AddCircleFilled(c, r, col);
      break;
    case HopState::Limited:
      dl->AddQuadFilled(ImVec2(c.x, a.y), ImVec2(b.x, c.y), ImVec2(c.x, b.y), ImVec2(a.x, c.y), col);
      break;
    case HopState::Lossy:
      dl->AddTriangleFilled(ImVec2(c.x, a.y), ImVec2(b.x, b.y), ImVec2(a.x, b.y), col);
      break;
    case HopState::Silent: {
      const float t = static_cast<float>(ctx.dp(kRingDp));
      dl->AddCircle(c, r - t / 2, col, 0, t);
      break;
    }
  }
  ctx.note(a.x - ctx.Origin.x, a.y - ctx.Origin.y, b.x - ctx.Origin.x, b.y - ctx.Origin.y);
}

// One marker with its top-left at (x, y) of the row: the shape, the text
// inside it centred (a triangle's a little low, where it is widest).
void drawMarker(const Ctx& ctx, const PathNode& node, int x, int y, int w, int h, int cellW) {
  ImDrawList* dl = ctx.drawList();
  const ImVec2 a(ctx.Origin.x + static_cast<float>(x), ctx.Origin.y + static_cast<float>(y));
  const ImVec2 b(a.x + static_cast<float>(w), a.y + static_cast<float>(h));
  ImU32 textCol = colBg;
  float centreY = (a.y + b.y) / 2;
  switch (node.K) {
    case PathNode::Kind::Origin: {
      const float r = static_cast<float>(ctx.dp(8));
      dl->AddCircleFilled(ImVec2((a.x + b.x) / 2, centreY), r, colNavy);
      ctx.note(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h));
      return;
    }
    case PathNode::Kind::Run: {
      const float t = static_cast<float>(ctx.dp(kRingDp));
      dl->AddRect(ImVec2(a.x + t / 2, a.y + t / 2), ImVec2(b.x - t / 2, b.y - t / 2), colFaint,
                  (b.y - a.y) / 2, 0, t);
      ctx.note(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h));
      textCol = colFaint;
      break;
    }
    case PathNode::Kind::Hop:
      drawShape(ctx, a, b, node.State);
      if (node.State == HopState::Silent) textCol = colFaint;
      if (node.State == HopState::Lossy) centreY = a.y + (b.y - a.y) * 0.64f;
      break;
  }
  const std::string text = markerText(node);
  const ImVec2 size = textSize(kNumberSp, Weight::SemiBold, ctx, text, 0);
  // A number wider than its marker (hop 1000 of a hand-made report) stays
  // within the cell, cut with an ellipsis.
  const int left = std::max(x, static_cast<int>(std::lround((a.x + b.x) / 2 - size.x / 2 - ctx.Origin.x)));
  const int top = static_cast<int>(std::lround(centreY - size.y / 2 - ctx.Origin.y));
  lineLabel(Weight::SemiBold, textCol, text, kNumberSp)(
      ctx.child({left, top}, {{0, 0}, {std::max(0, x + cellW - left), ceilPx(size.y)}}));
}

int captionsHeight(const Ctx& ctx, const std::vector<Caption>& captions, int wrap) {
  int h = 0;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    if (i > 0) h += ctx.dp(kCaptionGapDp);
    h += ceilPx(textSize(kCaptionSp, Weight::Normal, ctx, captions[i].Text, static_cast<float>(std::max(1, wrap))).y);
  }
  return h;
}

// A horizontal link of the row, centred on yMid, from x0 to x1.
void drawLink(const Ctx& ctx, int x0, int x1, int yMid, bool suspect) {
  if (x1 <= x0) return;
  const int t = ctx.dp(suspect ? kSuspectLinkDp : kLinkDp);
  const int y0 = yMid - t / 2;
  ctx.drawList()->AddRectFilled(
      ImVec2(ctx.Origin.x + static_cast<float>(x0), ctx.Origin.y + static_cast<float>(y0)),
      ImVec2(ctx.Origin.x + static_cast<float>(x1), ctx.Origin.y + static_cast<float>(y0 + t)),
      suspect ? colCrit : colFaint);
  ctx.note(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y0 + t));
}

Dims pathRow(const Ctx& ctx, const diag::Path& path, const std::string& lang) {
  const RowLayout r = layoutRow(ctx, path, lang);
  const Dims size = constrain({r.W, r.H, 0}, ctx.C);
  if (!ctx.drawing()) return size;

  // Links first: the markers are drawn over their ends. A link that
  // crosses to the next line leaves its line at the right edge and comes
  // in on the next at the left.
  const int pad = ctx.dp(kLinkPadDp);
  for (std::size_t i = 1; i < r.Cells.size(); ++i) {
    const RowLayout::Cell& a = r.Cells[i - 1];
    const RowLayout::Cell& b = r.Cells[i];
    const bool suspect = r.Nodes[i].SuspectIn;
    if (a.Line == b.Line) {
      drawLink(ctx, a.X + a.MarkerW + pad, b.X - pad, a.Y + r.MarkerH / 2, suspect);
    } else {
      drawLink(ctx, a.X + a.MarkerW + pad, r.W, a.Y + r.MarkerH / 2, suspect);
      drawLink(ctx, 0, b.X - pad, b.Y + r.MarkerH / 2, suspect);
    }
  }
  if (r.SegmentLine >= 0 && path.Culprit) {
    label(Weight::SemiBold, colCrit, path.Culprit->Segment, kSegmentSp)(
        ctx.child({r.SegmentX, r.LineTop[static_cast<std::size_t>(r.SegmentLine)]}, {{0, 0}, {r.SegmentW, kBig}}));
  }
  for (std::size_t i = 0; i < r.Cells.size(); ++i) {
    const RowLayout::Cell& cell = r.Cells[i];
    // For screen readers each marker is a group that says in words what
    // its shape and colour say, holding its texts.
    const std::vector<Caption> captions = captionsOf(r.Nodes[i], lang);
    const int cellH = r.MarkerH + ctx.dp(kUnderMarkerDp) + captionsHeight(ctx, captions, r.CellW);
    const AccessGroup group(ctx.child({cell.X, cell.Y}, {{0, 0}, {r.CellW, cellH}}),
                            ctx.Acc ? ctx.Acc->nextId() : 0, accessName(r.Nodes[i], lang));
    drawMarker(ctx, r.Nodes[i], cell.X, cell.Y, cell.MarkerW, r.MarkerH, r.CellW);
    int y = cell.Y + r.MarkerH + ctx.dp(kUnderMarkerDp);
    for (std::size_t k = 0; k < captions.size(); ++k) {
      if (k > 0) y += ctx.dp(kCaptionGapDp);
      y += label(Weight::Normal, captions[k].Col, captions[k].Text, kCaptionSp)(
               ctx.child({cell.X, y}, {{0, 0}, {r.CellW, kBig}}))
               .H;
    }
  }
  return size;
}

// A shape of the legend, drawn at the height of its text.
Widget sample(HopState s) {
  return [s](const Ctx& ctx) -> Dims {
    const int h = ctx.dp(16);
    const int w = s == HopState::Lossy ? ctx.dp(19) : s == HopState::Limited ? ctx.dp(18) : h;
    if (ctx.drawing())
      drawShape(ctx, ctx.Origin, ImVec2(ctx.Origin.x + static_cast<float>(w), ctx.Origin.y + static_cast<float>(h)), s);
    return constrain({w, h, 0}, ctx.C);
  };
}

Widget suspectSample() {
  return [](const Ctx& ctx) -> Dims {
    const int w = ctx.dp(24), h = ctx.dp(16);
    if (ctx.drawing()) drawLink(ctx, 0, w, h / 2, true);
    return constrain({w, h, 0}, ctx.C);
  };
}

Widget legendItem(Widget mark, std::string text) {
  return [mark = std::move(mark), text = std::move(text)](const Ctx& ctx) {
    return flex(ctx, Axis::Horizontal, Cross::Middle,
                {rigid(mark), rigid(hgap(6)), rigid(label(Weight::Normal, colMuted, text, 12))});
  };
}

}  // namespace

int rowWidthFor(const Ctx& ctx, int markers) {
  if (markers <= 0) return 0;
  return ctx.dp(kLeadDp) + markers * ctx.dp(kCellDp) + (markers - 1) * ctx.dp(kGapDp);
}

RowLayout layoutRow(const Ctx& ctx, const diag::Path& path, const std::string& lang) {
  RowLayout r;
  r.Nodes = pathNodes(path);
  r.CellW = ctx.dp(kCellDp);
  r.MarkerH = ctx.dp(kMarkerDp);
  r.W = std::max(0, ctx.C.Max.X);
  const int gap = ctx.dp(kGapDp), lead = ctx.dp(kLeadDp);
  const int perLine = std::max(1, (r.W - lead + gap) / (r.CellW + gap));
  const std::size_t n = r.Nodes.size();
  r.Cells.resize(n);
  const int lines = static_cast<int>((n + static_cast<std::size_t>(perLine) - 1) / static_cast<std::size_t>(perLine));
  std::vector<int> lineH(static_cast<std::size_t>(lines), 0);
  std::size_t culprit = 0;
  for (std::size_t i = 0; i < n; ++i) {
    RowLayout::Cell& cell = r.Cells[i];
    cell.Line = static_cast<int>(i) / perLine;
    cell.X = lead + (static_cast<int>(i) % perLine) * (r.CellW + gap);
    cell.MarkerW = markerWidth(ctx, r.Nodes[i]);
    cell.H = r.MarkerH + ctx.dp(kUnderMarkerDp) + captionsHeight(ctx, captionsOf(r.Nodes[i], lang), r.CellW);
    lineH[static_cast<std::size_t>(cell.Line)] = std::max(lineH[static_cast<std::size_t>(cell.Line)], cell.H);
    if (r.Nodes[i].SuspectIn) culprit = i;
  }

  // The segment's text stands above the link into the culprit, where that
  // link leaves the marker before it, kept within the row.
  int band = 0;
  if (culprit > 0 && path.Culprit) {
    const RowLayout::Cell& before = r.Cells[culprit - 1];
    const int anchor = before.X + before.MarkerW + ctx.dp(kLinkPadDp);
    const int textW = ceilPx(textSize(kSegmentSp, Weight::SemiBold, ctx, path.Culprit->Segment, 0).x);
    r.SegmentLine = before.Line;
    r.SegmentX = std::clamp(anchor, 0, std::max(0, r.W - textW));
    r.SegmentW = std::max(1, r.W - r.SegmentX);
    band = ceilPx(textSize(kSegmentSp, Weight::SemiBold, ctx, path.Culprit->Segment,
                           static_cast<float>(r.SegmentW))
                      .y) +
           ctx.dp(4);
  }

  int y = 0;
  r.LineTop.resize(static_cast<std::size_t>(lines));
  for (int l = 0; l < lines; ++l) {
    if (l > 0) y += ctx.dp(kLineGapDp);
    r.LineTop[static_cast<std::size_t>(l)] = y;
    if (l == r.SegmentLine) y += band;
    for (RowLayout::Cell& cell : r.Cells)
      if (cell.Line == l) cell.Y = y;
    y += lineH[static_cast<std::size_t>(l)];
  }
  r.H = y;
  return r;
}

Dims pathCard(const Ctx& ctx, const diag::Path& path, const std::string& lang) {
  const std::string title = path.Label.empty() ? path.Target : path.Label + " (" + path.Target + ")";
  // The note of a path without a row still spans the card.
  auto note = [](std::string text) {
    return [text = std::move(text)](const Ctx& c) {
      Dims d = label(Weight::Normal, colMuted, text, 12)(c);
      d.W = std::max(d.W, c.C.Max.X);
      return d;
    };
  };
  Widget body;
  if (!path.Error.empty()) {
    body = note(GtfIn(lang, "paths.failed", {diag::toFmtArg(path.Error)}));
  } else if (path.Hops.empty()) {
    body = note(GtIn(lang, "paths.empty"));
  } else if (std::string end = diag::TraceEndSentence(path, lang); !end.empty()) {
    // A trace that stopped short, or went round a loop, says so under its row.
    body = [&path, &lang, note, end = std::move(end)](const Ctx& c) {
      return flex(c, Axis::Vertical, Cross::Start,
                  {rigid([&](const Ctx& k) { return pathRow(k, path, lang); }), rigid(vgap(8)),
                   rigid(note(end))});
    };
  } else {
    body = [&](const Ctx& c) { return pathRow(c, path, lang); };
  }
  return onRoundedRect(ctx, colSurface, 10, [&](const Ctx& k) {
    return inset(k, uniform(14), [&](const Ctx& c) {
      return flex(c, Axis::Vertical, Cross::Start,
                  {rigid(label(Weight::SemiBold, colText, title, 13)), rigid(vgap(10)), rigid(body)});
    });
  });
}

Dims pathsLegend(const Ctx& ctx, const std::string& lang) {
  return flow(ctx, 18, 8,
              {legendItem(sample(HopState::Clean), GtIn(lang, "paths.clean")),
               legendItem(sample(HopState::Limited), GtIn(lang, "paths.limited")),
               legendItem(sample(HopState::Lossy), GtIn(lang, "paths.lossy")),
               legendItem(sample(HopState::Silent), GtIn(lang, "paths.silent")),
               legendItem(suspectSample(), GtIn(lang, "paths.suspect"))});
}

Widget noPathsNote(const std::string& lang) { return label(Weight::Normal, colMuted, GtIn(lang, "paths.none"), 13); }

}  // namespace ui
