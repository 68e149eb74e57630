// The self-test driver. Each check prints one line ("  PASS  name" or
// "  FAIL  name  detail"); only an undecodable logo stops the sequence, since
// the layout pass needs the picture.
#include "selftest_driver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "diag/format.h"
#include "diag/selftest.h"
#include "ui/i18n.h"

namespace app {

namespace {

// The languages in a fixed order: the engine's own first, any others after.
std::vector<std::string> languagesOf(const diag::LangTable& tables) {
  std::vector<std::string> out;
  // Taking the engine's codes first keeps its order. A code the tables lack is skipped, so callers
  // can use tables.at() on each returned code without it throwing.
  for (const std::string& code : diag::LangCodes()) {
    if (tables.count(code) > 0) out.push_back(code);
  }
  std::vector<std::string> rest;
  for (const auto& [code, table] : tables) {
    if (std::find(out.begin(), out.end(), code) == out.end()) rest.push_back(code);
  }
  // Sorted so that the extra languages come out in the same order whatever order the table
  // iterates in.
  std::sort(rest.begin(), rest.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::vector<std::string> sortedKeys(const diag::TextTable& table) {
  std::vector<std::string> keys;
  keys.reserve(table.size());
  for (const auto& [key, text] : table) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Next character of UTF-8 text; a byte that starts no valid sequence reads
// as U+FFFD and counts as one character.
char32_t nextChar(const std::string& s, std::size_t& i) {
  // The cast matters: where char is signed, a byte such as 0xC3 would be negative and the range
  // tests below would go wrong. The caller must pass i < s.size().
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  // min is the smallest code point that needs len bytes. C3 A9 gives 3, then (3 << 6) | 0x29 =
  // 0xE9, which is above 0x80 and accepted; C0 80 gives 0 and is refused as overlong.
  char32_t c = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // Tested before the loop so that no byte past the end is read. Each failure path steps over one
  // byte only, so the bytes after it are decoded afresh: a text ending in E2 82 yields U+FFFD
  // twice.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

// Couples the output stream with the exit code. check() and fail() can only turn the result to 1,
// so a later pass never hides an earlier failure; setResult() overwrites it.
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

// English is the yardstick: a key counts as missing when another language lacks it or holds an
// empty text. Keys found only in another language are not reported. Each incomplete language gets
// one FAIL line, and the PASS line appears only if there was none.
void checkCompleteness(Driver& d, const diag::LangTable& tables) {
  static const diag::TextTable kNone;
  const auto en = tables.find("en");
  const diag::TextTable& english = en == tables.end() ? kNone : en->second;
  const std::vector<std::string> keys = sortedKeys(english);

  bool complete = true;
  for (const std::string& code : languagesOf(tables)) {
    if (code == "en") continue;
    const diag::TextTable& table = tables.at(code);
    std::vector<std::string> missing;
    for (const std::string& key : keys) {
      const auto it = table.find(key);
      if (it == table.end() || it->second.empty()) missing.push_back(key);
    }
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
    const diag::TextTable& table = tables.at(code);
    for (const std::string& key : sortedKeys(table)) {
      const std::string& text = table.at(key);
      // No increment here: nextChar moves i forward by at least one byte, which is what ends the
      // loop. Each offending character gets its own line, and an invalid byte is reported too, as
      // U+FFFD.
      for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextChar(text, i);
        if (c < 127) continue;
        ascii = false;
        d.line(diag::Sprintf("  FAIL  non-ASCII in %s/%s: %q", code, key, diag::Rune{c}));
      }
    }
  }
  if (ascii) {
    d.line("  PASS  every interface string is ASCII-only");
  } else {
    d.fail();
  }
}

}  // namespace

// Only the table pointer is taken now; the engine, logo and layout run when runSelfTestWith calls
// them.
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
  // Must come before the checks, because it overwrites the result. Any nonzero engine code, say 3,
  // becomes 1, the value the closing line compares with.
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
    // Returns at once, so neither the layout pass nor the closing summary line is printed.
    return 1;
  }
  d.line(diag::Sprintf("  PASS  logo decodes (%dx%d)", logo.Image.W, logo.Image.H));

  d.line("\nGUI SELF-TEST 3: layout pass over every screen");
  // The callback holds d by reference, so it is valid only until this function returns.
  const int failures = parts.layout(
      logo.Image, [&d](const std::string& name, bool passed, const std::string& detail) {
        d.check(name, passed, detail);
      });
  // A nonzero count fails the run even if no failed check was reported through the callback.
  if (failures != 0) d.fail();

  d.line("");
  d.line(d.result() == 1 ? "Self-test FAILED." : "All self-tests passed.");
  out.flush();
  return d.result();
}

int runSelfTest(std::ostream& out) { return runSelfTestWith(out, realSelfTestParts()); }

}  // namespace app
