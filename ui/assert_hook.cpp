// libimgui.a is built with assert() on: its checks call __assert_fail. This
// definition takes the C library's place in the program. Like the C
// library's, it never returns and never throws: the toolkit was compiled on
// that promise, and unwinding through its frames would end in
// std::terminate wherever one of them has cleanup to run.
#include "ui/assert_hook.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui {

namespace {
thread_local FailedCheckHandler tHandler = nullptr;
}

OnFailedCheck::OnFailedCheck(FailedCheckHandler handler) : prev_(tHandler) { tHandler = handler; }
OnFailedCheck::~OnFailedCheck() { tHandler = prev_; }

}  // namespace ui

extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                           const char* function) noexcept {
  if (ui::FailedCheckHandler handler = ui::tHandler) {
    ui::tHandler = nullptr;  // a check failing inside the handler aborts below
    handler(std::string("assertion failed: ") + (assertion ? assertion : "?") + " (" + (file ? file : "?") +
            ":" + std::to_string(line) + ")");
  }
  std::fprintf(stderr, "%s:%u: %s%sAssertion `%s' failed.\n", file ? file : "?", line,
               function ? function : "", function ? ": " : "", assertion ? assertion : "?");
  std::fflush(stderr);
  std::abort();
}
