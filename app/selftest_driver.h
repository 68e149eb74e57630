// The -selftest road: the engine's offline checks, then the interface's
// text tables, the embedded logo and a layout pass over every screen.
// Everything goes to `out`; the result is the exit status (0 or 1).
#pragma once

#include <functional>
#include <ostream>

#include "backend/logo.h"
#include "text/i18n.h"
#include "ui/image.h"
#include "ui/ui.h"

namespace app {

int runSelfTest(std::ostream& out);

// The parts the driver checks, passed in so that tests can hand it a table
// with a missing key or a non-ASCII text, a logo that does not decode, or a
// failing engine. runSelfTest passes the real ones.
struct SelfTestParts {
  std::function<int(std::ostream&)> engine;
  const diag::LangTable* uiTables = nullptr;
  std::function<Logo()> logo;
  std::function<int(const ui::Image&, const ui::Reporter&)> layout;
};

SelfTestParts realSelfTestParts();

int runSelfTestWith(std::ostream& out, const SelfTestParts& parts);

}  // namespace app
