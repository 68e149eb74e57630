// The drawing of the traced paths, shared by the Paths screen and the
// picture saved with a report: one card per path with its hops in a row
// (a numbered marker each, whose shape and colour say the hop's state),
// the suspect segment's link drawn heavy in the alarm colour with its
// "A -> B" beside it, and the legend of the marks. It draws from the report
// alone, in a language the caller names, so the saved picture can speak the
// report's language while the window speaks the one chosen in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/report.h"
#include "ui/layout.h"

namespace ui {

// What a hop's marker says, read from the report's findings (never worked
// out again): loss that persists wins over a reply limit; a hop without
// figures did not answer; any other hop had no loss that counts.
enum class HopState { Clean, Limited, Lossy, Silent };
HopState hopState(const diag::Path& path, const diag::Hop& hop);

// One marker of a path's row: this computer, where every trace starts; a
// hop; or the hops at the end of the path that gave neither an address nor
// an answer, drawn as one ("hops 6-18: no answer") when there are two or
// more of them.
struct PathNode {
  enum class Kind { Origin, Hop, Run };
  Kind K = Kind::Origin;
  const diag::Hop* Hop = nullptr;  // Kind::Hop
  int64_t First = 0, Last = 0;     // Kind::Run: its first and last hop numbers
  HopState State = HopState::Clean;
  // The link into this marker belongs to the suspect segment: from the hop
  // the culprit names as the previous one (this computer when it names
  // none) to the culprit. Only a path with a culprit has such links.
  bool SuspectIn = false;
};
std::vector<PathNode> pathNodes(const diag::Path& path);

// Where a path's row puts its markers at the width and scale of the
// context: cells of one width, a new line when the next cell does not fit,
// and above the line that holds it, room for the suspect segment's text.
// Positions are pixels from the row's top-left corner.
struct RowLayout {
  struct Cell {
    int Line = 0;
    int X = 0, Y = 0;  // the cell's top-left corner: the top of its marker
    int MarkerW = 0;   // the marker's width; the cell is CellW wide
    int H = 0;         // the marker, the gap under it and the texts
  };
  std::vector<PathNode> Nodes;
  std::vector<Cell> Cells;  // one per node
  int CellW = 0, MarkerH = 0;
  std::vector<int> LineTop;  // per line
  // The segment's text: the line above whose markers it stands (-1: none),
  // its left edge and the width it wraps in.
  int SegmentLine = -1, SegmentX = 0, SegmentW = 0;
  int W = 0, H = 0;
};
RowLayout layoutRow(const Ctx& ctx, const diag::Path& path, const std::string& lang);

// The width of a row that holds `markers` markers on one line.
int rowWidthFor(const Ctx& ctx, int markers);

// One path's card: its label and address over its row of hops, or over the
// error that kept it from being traced. As wide as the space it is given.
Dims pathCard(const Ctx& ctx, const diag::Path& path, const std::string& lang);

// The marks and what they mean, wrapping onto more lines where narrow.
Dims pathsLegend(const Ctx& ctx, const std::string& lang);

// The note shown in place of the cards when no path was traced.
Widget noPathsNote(const std::string& lang);

}  // namespace ui
