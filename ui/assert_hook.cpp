// libimgui.a is built with assert() on: its checks call __assert_fail. This
// definition takes the C library's place in the program. It must not see
// <assert.h>, whose declaration promises that the function never throws.
#include "ui/assert_hook.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ui {

namespace {
thread_local bool tCatching = false;
}

AssertCatcher::AssertCatcher() : prev_(tCatching) { tCatching = true; }
AssertCatcher::~AssertCatcher() { tCatching = prev_; }
bool catchingAsserts() { return tCatching; }

}  // namespace ui

extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                           const char* function) {
  if (ui::catchingAsserts()) {
    throw std::runtime_error(std::string("assertion failed: ") + (assertion ? assertion : "?") + " (" +
                             (file ? file : "?") + ":" + std::to_string(line) + ")");
  }
  std::fprintf(stderr, "%s:%u: %s%sAssertion `%s' failed.\n", file ? file : "?", line,
               function ? function : "", function ? ": " : "", assertion ? assertion : "?");
  std::fflush(stderr);
  std::abort();
}
