// The one form of the self-tests' output (the engine's and the window's in
// -selftest): a line per check, "  PASS  what" or "  FAIL  what  detail",
// headings and notes between them as they are, and a count of the failures.
// The output is compared byte for byte (tests/fixtures/selftest).
#pragma once

#include <ostream>
#include <string>

namespace diag {

class CheckPrinter {
 public:
  explicit CheckPrinter(std::ostream& out) : out_(out) {}

  // A heading, a note or an empty line: the text and a line break.
  void line(const std::string& text);
  // "  PASS  what", or "  FAIL  what  detail" (also with no detail).
  void check(const std::string& what, bool passed, const std::string& detail);
  // A check whose line says everything: "  PASS  what" / "  FAIL  what".
  void pass(const std::string& what);
  void fail(const std::string& what);

  int failed() const { return failed_; }

 private:
  std::ostream& out_;
  int failed_ = 0;
};

}  // namespace diag
