// The start screen: headline, client-name field and the two start buttons.
#pragma once

#include "ui/ui_impl.h"

namespace ui {

Dims idle(UIImpl& u, const Ctx& ctx);
// The client-name field: at most 420 dp wide, a rounded box beneath.
Dims editor(UIImpl& u, const Ctx& ctx);

}  // namespace ui
