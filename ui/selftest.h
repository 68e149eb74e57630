// The off-screen layout self-test: every screen, in every language, at
// three window sizes, from fabricated run states.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "report/report.h"
#include "text/format.h"
#include "ui/ui.h"

namespace ui {

struct LayoutResult {
  Dims D;             // the extent of what the layout drew, in pixels
  std::string Fault;  // "panic: ..." when laying out faulted; empty otherwise
};

// Lays the interface out twice in a fresh headless context of the window
// size at one pixel per dp and sp, with no input; the second result counts.
// The layout runs in a forked child, so nothing it changes reaches the
// caller, and a fault in either pass (an exception, a failed internal check
// of the toolkit, a crash or no result within 10 s) comes back as the fault
// text with zero dimensions.
LayoutResult layoutOnce(UI& ui, diag::Size size);
LayoutResult layoutOnceWith(const std::function<Dims(Frame&)>& layout, diag::Size size);

struct Verdict {
  bool Passed = false;
  std::string Detail;
};
// A fault, an empty layout or one larger than the window fails.
Verdict judgeLayout(const LayoutResult& r, diag::Size window);

// A report with fabricated conclusions for the overall state.
std::shared_ptr<const diag::Report> fakeReport(const std::string& state);
// A running watch of half an hour in the language on screen: two episodes
// (loss towards Orlando with its full test, slow replies from Miami) and a
// pause. For the self-test's watch screens and the interface tests.
WatchShown fakeWatch();

}  // namespace ui
