// The results screen: state badge, conclusion cards, the buttons (export,
// open folder, run again, and the way to the Paths screen) and the export
// status.
#pragma once

#include <string>
#include <vector>

#include "report/report.h"
#include "ui/ui_impl.h"

namespace ui {

Dims results(UIImpl& u, const Ctx& ctx, const Snapshot& s);
Dims conclusionList(UIImpl& u, const Ctx& ctx, const diag::Report& r);
Dims savedInfo(UIImpl& u, const Ctx& ctx, const Snapshot& s);

ImU32 stateColor(const std::string& overallState);
ImU32 levelColor(const std::string& level);

// One line of the export status.
struct StatusLine {
  std::string Text;
  int SizeSp = 12;
  Weight W = Weight::Normal;
  ImU32 Col = colText;
};
// The export status for the snapshot: the failure, the saved files, or the
// "not exported yet" note; a 3 dp gap separates the lines.
std::vector<StatusLine> exportStatus(const Snapshot& s);

}  // namespace ui
