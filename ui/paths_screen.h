// The Paths screen, reached from the results screen: the title with the
// Back button, the legend, and the cards of the traced paths in a list
// that scrolls with the wheel and the scroll keys.
#pragma once

#include "ui/ui_impl.h"

namespace ui {

Dims paths(UIImpl& u, const Ctx& ctx, const Snapshot& s);

}  // namespace ui
