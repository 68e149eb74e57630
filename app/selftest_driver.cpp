// The self-test driver. Each check prints one line ("  PASS  name" or
// "  FAIL  name  detail"); only an undecodable logo stops the sequence, since
// the layout pass needs the picture.
#include "app/selftest_driver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/selftest.h"
#include "text/format.h"
#include "text/table_checks.h"
#include "ui/i18n.h"

namespace app {

namespace {

// The languages in a fixed order: the engine's own first, any others after.
std::vector<std::string> languagesOf(const diag::LangTable& tables) {
  std::vector<std::string> out;
  for (const std::string& code : diag::LangCodes()) {
    if (tables.count(code) > 0) out.push_back(code);
  }
  std::vector<std::string> rest;
  for (const auto& [code, table] : tables) {
    if (std::find(out.begin(), out.end(), code) == out.end()) rest.push_back(code);
  }
  std::sort(rest.begin(), rest.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

class Driver {
 public:
  explicit Driver(std::ostream& out) : out_(out) {}

  void line(const std::string& text) { out_ << text << '\n'; }
  void check(const std::string& name, bool passed, const std::string& detail) {
    if (passed) {
      line("  PASS  " + name);
    } else {
      line("  FAIL  " + name + "  " + detail);
      result_ = 1;
    }
  }
  void fail() { result_ = 1; }
  void setResult(int r) { result_ = r; }
  int result() const { return result_; }

 private:
  std::ostream& out_;
  int result_ = 0;
};

void checkCompleteness(Driver& d, const diag::LangTable& tables) {
  static const diag::TextTable kNone;
  const auto en = tables.find("en");
  const diag::TextTable& english = en == tables.end() ? kNone : en->second;

  bool complete = true;
  for (const std::string& code : languagesOf(tables)) {
    if (code == "en") continue;
    const std::vector<std::string> missing = diag::MissingKeys(english, tables.at(code));
    if (missing.empty()) continue;
    complete = false;
    d.line(diag::Sprintf("  FAIL  interface language %s missing %d key(s): %v", code,
                         static_cast<int64_t>(missing.size()), missing));
    d.fail();
  }
  if (complete) d.line("  PASS  every interface language is complete");
}

void checkAscii(Driver& d, const diag::LangTable& tables) {
  bool ascii = true;
  for (const std::string& code : languagesOf(tables)) {
    for (const diag::NonAsciiChar& c : diag::NonAsciiChars(tables.at(code))) {
      ascii = false;
      d.line(diag::Sprintf("  FAIL  non-ASCII in %s/%s: %q", code, c.key, diag::Rune{c.rune}));
    }
  }
  if (ascii) {
    d.line("  PASS  every interface string is ASCII-only");
  } else {
    d.fail();
  }
}

}  // namespace

SelfTestParts realSelfTestParts() {
  SelfTestParts parts;
  parts.engine = [](std::ostream& out) { return diag::RunSelfTest(out); };
  parts.uiTables = &ui::uiTexts();
  parts.logo = [] { return loadLogo(); };
  parts.layout = [](const ui::Image& logo, const ui::Reporter& report) {
    return ui::SelfTestLayout(logo, report);
  };
  return parts;
}

int runSelfTestWith(std::ostream& out, const SelfTestParts& parts) {
  Driver d(out);
  d.setResult(parts.engine(out) == 0 ? 0 : 1);

  static const diag::LangTable kEmpty;
  const diag::LangTable& tables = parts.uiTables != nullptr ? *parts.uiTables : kEmpty;
  d.line("\nGUI SELF-TEST 1: interface translation tables");
  checkCompleteness(d, tables);
  checkAscii(d, tables);

  d.line("\nGUI SELF-TEST 2: embedded logo");
  const Logo logo = parts.logo();
  if (logo.Err) {
    d.line(diag::Sprintf("  FAIL  logo does not decode: %v", *logo.Err));
    out.flush();
    return 1;
  }
  d.line(diag::Sprintf("  PASS  logo decodes (%dx%d)", logo.Image.W, logo.Image.H));

  d.line("\nGUI SELF-TEST 3: layout pass over every screen");
  const int failures = parts.layout(
      logo.Image, [&d](const std::string& name, bool passed, const std::string& detail) {
        d.check(name, passed, detail);
      });
  if (failures != 0) d.fail();

  d.line("");
  d.line(d.result() == 1 ? "Self-test FAILED." : "All self-tests passed.");
  out.flush();
  return d.result();
}

int runSelfTest(std::ostream& out) { return runSelfTestWith(out, realSelfTestParts()); }

}  // namespace app
