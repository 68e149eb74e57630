// The layout self-test and the judging of one layout.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "diag/i18n.h"
#include "ui/primitives.h"
#include "ui/selftest.h"
#include "ui/state.h"
#include "ui_harness.h"

namespace {

// Runs the whole layout self-test with a callback that stores each reported result, then checks
// the failure count, the number of results and the names at chosen positions.
struct Check {
  std::string name;
  bool passed;
  std::string detail;
};

TEST(SelfTestLayout, EveryScreenLanguageAndSizePasses) {
  diag::SetLang("es");
  std::vector<Check> checks;
  const int failures = ui::SelfTestLayout(uitest::testLogo(), [&](const std::string& n, bool p, const std::string& d) {
    checks.push_back({n, p, d});
  });
  EXPECT_EQ(failures, 0);
  // 54 layouts plus the language check. Index 3 already starts the next screen, so sizes vary
  // fastest, three per screen.
  ASSERT_EQ(checks.size(), 55u);
  for (const Check& c : checks) EXPECT_TRUE(c.passed) << c.name << ": " << c.detail;
  EXPECT_EQ(checks[0].name, "en / idle / 900x680");
  EXPECT_EQ(checks[1].name, "en / idle / 720x540");
  EXPECT_EQ(checks[3].name, "en / running / 900x680");
  EXPECT_EQ(checks[53].name, "es / done-save-failed / 1600x900");
  EXPECT_EQ(checks[54].name, "language switch changes the interface strings");
  EXPECT_EQ(diag::CurrentLang(), "es");  // restored
}

}  // namespace
