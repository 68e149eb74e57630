// The PASS and FAIL lines, written once.
#include "text/check_printer.h"

namespace diag {

// Every line reaches the stream through line(); check() only chooses between pass() and fail(), so
// failures are counted in one place, whichever call reports them.
void CheckPrinter::line(const std::string& text) { out_ << text << '\n'; }

void CheckPrinter::check(const std::string& what, bool passed, const std::string& detail) {
  if (passed) {
    pass(what);
  } else {
    fail(what + "  " + detail);
  }
}

void CheckPrinter::pass(const std::string& what) { line("  PASS  " + what); }

void CheckPrinter::fail(const std::string& what) {
  line("  FAIL  " + what);
  ++failed_;
}

}  // namespace diag
