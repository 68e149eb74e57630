// The self-test driver. Each check prints one line (diag::CheckPrinter); only
// an undecodable logo stops the sequence, since the layout pass needs the
// picture.
#include "app/selftest_driver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/selftest.h"
#include "text/check_printer.h"
#include "text/format.h"
#include "text/table_checks.h"
#include "ui/i18n.h"

namespace app {

namespace {

// The languages in a fixed order: the engine's own first, any others after.
std::vector<std::string> languagesOf(const diag::LangTable& tables) {
  std::vector<std::string> out;
  for (const std::string& code : diag::LangCodes()) {
    // Codes without a table are left out, so callers can use tables.at() on the result without it
    // throwing.
    if (tables.count(code) > 0) out.push_back(code);
  }
  std::vector<std::string> rest;
  for (const auto& [code, table] : tables) {
    if (std::find(out.begin(), out.end(), code) == out.end()) rest.push_back(code);
  }
  // Sorting keeps the printed order independent of how the table container iterates.
  std::sort(rest.begin(), rest.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

void checkCompleteness(diag::CheckPrinter& p, const diag::LangTable& tables) {
  static const diag::TextTable kNone;
  const auto en = tables.find("en");
  const diag::TextTable& english = en == tables.end() ? kNone : en->second;

  bool complete = true;
  for (const std::string& code : languagesOf(tables)) {
    const std::vector<std::string> unknown = diag::UnknownVerbs(tables.at(code));
    if (!unknown.empty()) {
      complete = false;
      p.fail(diag::Sprintf("interface language %s has unknown format verbs in %d key(s): %v", code,
                           static_cast<int64_t>(unknown.size()), unknown));
    }
    if (code == "en") continue;
    const std::vector<std::string> missing = diag::MissingKeys(english, tables.at(code));
    if (!missing.empty()) {
      complete = false;
      p.fail(diag::Sprintf("interface language %s missing %d key(s): %v", code,
                           static_cast<int64_t>(missing.size()), missing));
    }
    const std::vector<std::string> mismatched = diag::MismatchedVerbs(english, tables.at(code));
    if (!mismatched.empty()) {
      complete = false;
      p.fail(diag::Sprintf("interface language %s has other format verbs than English in %d key(s): %v",
                           code, static_cast<int64_t>(mismatched.size()), mismatched));
    }
  }
  if (complete) p.pass("every interface language is complete");
}

// English is checked here as well. Each character found gets its own failure line, naming the
// language and the key.
void checkAscii(diag::CheckPrinter& p, const diag::LangTable& tables) {
  bool ascii = true;
  for (const std::string& code : languagesOf(tables)) {
    for (const diag::NonAsciiChar& c : diag::NonAsciiChars(tables.at(code))) {
      ascii = false;
      p.fail(diag::Sprintf("non-ASCII in %s/%s: %q", code, c.key, diag::Rune{c.rune}));
    }
  }
  if (ascii) p.pass("every interface string is ASCII-only");
}

}  // namespace

SelfTestParts realSelfTestParts() {
  SelfTestParts parts;
  parts.engine = [](std::ostream& out) { return diag::RunSelfTest(out); };
  // A borrowed pointer, not a copy: the tables must outlive the parts.
  parts.uiTables = &ui::uiTexts();
  parts.logo = [] { return loadLogo(); };
  parts.layout = [](const ui::Image& logo, const ui::Reporter& report) {
    return ui::SelfTestLayout(logo, report);
  };
  return parts;
}

int runSelfTestWith(std::ostream& out, const SelfTestParts& parts) {
  // An engine failure is remembered rather than returned, so the interface checks still run and
  // print their lines.
  const bool engineOk = parts.engine(out) == 0;
  diag::CheckPrinter p(out);

  static const diag::LangTable kEmpty;
  // With no tables given, both checks below loop over nothing and print their pass lines.
  const diag::LangTable& tables = parts.uiTables != nullptr ? *parts.uiTables : kEmpty;
  p.line("\nGUI SELF-TEST 1: interface translation tables");
  checkCompleteness(p, tables);
  checkAscii(p, tables);

  p.line("\nGUI SELF-TEST 2: embedded logo");
  // Kept in a local because the layout pass below takes its image by reference.
  const Logo logo = parts.logo();
  // This early return also skips the closing verdict line; the exit status alone carries the
  // overall result.
  if (logo.Err) {
    p.fail(diag::Sprintf("logo does not decode: %v", *logo.Err));
    out.flush();
    return 1;
  }
  p.pass(diag::Sprintf("logo decodes (%dx%d)", logo.Image.W, logo.Image.H));

  p.line("\nGUI SELF-TEST 3: layout pass over every screen");
  // Layout results go through the same printer as the other checks, and the returned failure count
  // is tested as well.
  const int layoutFailures = parts.layout(
      logo.Image, [&p](const std::string& name, bool passed, const std::string& detail) {
        p.check(name, passed, detail);
      });

  // The engine writes to the stream itself, not through this printer, so its result has to be
  // joined in here. If it returns 1 and all else passes, the status is still 1.
  const bool passed = engineOk && p.failed() == 0 && layoutFailures == 0;
  p.line("");
  p.line(passed ? "All self-tests passed." : "Self-test FAILED.");
  out.flush();
  return passed ? 0 : 1;
}

int runSelfTest(std::ostream& out) { return runSelfTestWith(out, realSelfTestParts()); }

}  // namespace app
