// The progress screen: heading, note, progress bar, the scrolling log and,
// under it on the right, the Cancel button.
#pragma once

#include <string>
#include <vector>

#include "ui/ui_impl.h"

namespace ui {

Dims running(UIImpl& u, const Ctx& ctx, const Snapshot& s);
Dims logLines(UIImpl& u, const Ctx& ctx, const std::vector<std::string>& lines);
// A bar across the width, filled to the fraction (clamped to 0..1).
Dims progressBar(const Ctx& ctx, float fraction);

// How a log line is drawn: step labels stand out, detail lines recede.
struct LineStyle {
  Weight W;
  ImU32 Col;
};
LineStyle logLineStyle(const std::string& line);

}  // namespace ui
