// The self-test driver: its sections and verdict lines over altered parts
// (a table with missing keys or non-ASCII texts, a logo that does not
// decode, a failing engine or layout), and the complete output of the built
// program against the golden files.
#include "app/selftest_driver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;

// Runs the self-test driver over replaceable parts and checks the text it prints and the status it
// returns. A fixture holds working tables, a logo and fake engine and layout steps; a test alters
// one of them, calls run(), and searches the captured output by whole lines. Altering must come
// before run(), because the parts read the fixture when the driver calls them. The last test
// instead starts the built program in a shell, once per language, and compares its streams and
// exit status.
const diag::LangTable kGoodTables = {
    {"en", {{"btn.start", "Start test"}, {"win.title", "Title"}}},
    {"pt", {{"btn.start", "Iniciar teste"}, {"win.title", "Titulo"}}},
    {"es", {{"btn.start", "Iniciar prueba"}, {"win.title", "Titulo"}}},
};

// Starts from parts that pass, so a test changes only what it is about. The tables are a copy,
// which leaves kGoodTables intact for the next test.
struct Fixture {
  diag::LangTable tables = kGoodTables;
  int engineStatus = 0;
  Logo logo;
  std::vector<std::pair<std::string, bool>> layoutChecks{{"en / idle / 900x680", true}};
  int layoutCalls = 0;

  Fixture() {
    // Only the size is set, with no pixels: the driver prints it as 720x254 and the fake layout
    // compares the width.
    logo.Image.W = 720;
    logo.Image.H = 254;
  }

  // The lambdas hold this and uiTables points into the fixture, so the result must not outlive it.
  SelfTestParts parts() {
    SelfTestParts p;
    p.engine = [this](std::ostream& out) {
      out << "\nSELF-TEST 1: engine\n  PASS  engine check\n\nAll self-tests passed.\n";
      return engineStatus;
    };
    p.uiTables = &tables;
    p.logo = [this] { return logo; };
    p.layout = [this](const ui::Image& img, const ui::Reporter& report) {
      ++layoutCalls;
      // Shows that the image handed to the layout pass is the one the logo part returned.
      EXPECT_EQ(img.W, logo.Image.W);
      int failed = 0;
      for (const auto& [name, ok] : layoutChecks) {
        report(name, ok, ok ? "" : "overflows the window: (905,680) > (900,680)");
        failed += ok ? 0 : 1;
      }
      // The result is the number of failed checks; with one good and one bad entry it is 1.
      return failed;
    };
    return p;
  }

  int run(std::string& out) {
    std::ostringstream ss;
    const int status = runSelfTestWith(ss, parts());
    out = ss.str();
    return status;
  }
};

// getline drops the final newline, so back() is the last line printed and not an empty string.
// Empty text gives no lines, and back() must not be called then.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Compares whole lines, so a wrong count, indentation or trailing detail does not match.
bool hasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : linesOf(text)) {
    if (l == line) return true;
  }
  return false;
}

TEST(SelfTestDriver, PassingRunPrintsEverySectionAndEndsWithTheVerdict) {
  Fixture f;
  std::string out;
  EXPECT_EQ(f.run(out), 0);
  // Compared as one string to pin blank lines and section order too. The first "All self-tests
  // passed." is the fake engine's own text; the last is the driver's verdict.
  EXPECT_EQ(out,
            "\nSELF-TEST 1: engine\n  PASS  engine check\n\nAll self-tests passed.\n"
            "\nGUI SELF-TEST 1: interface translation tables\n"
            "  PASS  every interface language is complete\n"
            "  PASS  every interface string is ASCII-only\n"
            "\nGUI SELF-TEST 2: embedded logo\n"
            "  PASS  logo decodes (720x254)\n"
            "\nGUI SELF-TEST 3: layout pass over every screen\n"
            "  PASS  en / idle / 900x680\n"
            "\nAll self-tests passed.\n");
}

TEST(SelfTestDriver, MissingAndEmptyKeysAreListedPerLanguage) {
  Fixture f;
  // An erased key and an empty text both count as missing, hence 2 keys on a single line for pt.
  f.tables["pt"].erase("btn.start");
  f.tables["pt"]["win.title"] = "";
  f.tables["es"]["only.spanish"] = "extra";  // extra keys are not reported
  std::string out;
  EXPECT_EQ(f.run(out), 1);
  EXPECT_TRUE(hasLine(out, "  FAIL  interface language pt missing 2 key(s): [btn.start win.title]"))
      << out;
  EXPECT_FALSE(hasLine(out, "  PASS  every interface language is complete"));
  EXPECT_EQ(out.find("interface language es"), std::string::npos);
  EXPECT_EQ(linesOf(out).back(), "Self-test FAILED.");
}

TEST(SelfTestDriver, AnEnglishOnlyKeyFailsEveryOtherLanguage) {
  Fixture f;
  // English is the reference: a key added there is missing from pt and es, and each gets its own
  // line.
  f.tables["en"]["new.key"] = "New";
  std::string out;
  EXPECT_EQ(f.run(out), 1);
  EXPECT_TRUE(hasLine(out, "  FAIL  interface language pt missing 1 key(s): [new.key]")) << out;
  EXPECT_TRUE(hasLine(out, "  FAIL  interface language es missing 1 key(s): [new.key]")) << out;
}

TEST(SelfTestDriver, EveryNonAsciiCharacterGetsItsOwnLine) {
  Fixture f;
  f.tables["pt"]["btn.start"] = "Iniciar diagn\xC3\xB3stico r\xC3\xA1pido";  // two accents
  f.tables["en"]["win.title"] = "Tab\tand\x7F";                               // tab passes, DEL fails
  f.tables["es"]["win.title"] = std::string("bad\xFF", 4);                    // undecodable byte
  std::string out;
  EXPECT_EQ(f.run(out), 1);
  EXPECT_TRUE(hasLine(out, "  FAIL  non-ASCII in pt/btn.start: '\xC3\xB3'")) << out;
  // Each accented letter is two bytes but one character, so this text gives two lines, not four.
  EXPECT_TRUE(hasLine(out, "  FAIL  non-ASCII in pt/btn.start: '\xC3\xA1'")) << out;
  // DEL is printed as the four visible characters \x7f, not as the raw byte.
  EXPECT_TRUE(hasLine(out, "  FAIL  non-ASCII in en/win.title: '\\x7f'")) << out;
  // The byte FF cannot be decoded as UTF-8 and is shown as the replacement character U+FFFD, bytes
  // EF BF BD.
  EXPECT_TRUE(hasLine(out, "  FAIL  non-ASCII in es/win.title: '\xEF\xBF\xBD'")) << out;
  std::size_t count = 0;
  for (const std::string& l : linesOf(out)) count += l.rfind("  FAIL  non-ASCII", 0) == 0;
  // Two accents in pt, DEL in en and the bad byte in es make 4; a fifth line would mean the tab
  // was reported as well.
  EXPECT_EQ(count, 4u);
  EXPECT_FALSE(hasLine(out, "  PASS  every interface string is ASCII-only"));
  // The later sections still run.
  EXPECT_TRUE(hasLine(out, "  PASS  en / idle / 900x680"));
  EXPECT_EQ(linesOf(out).back(), "Self-test FAILED.");
}

TEST(SelfTestDriver, UndecodableLogoStopsBeforeTheLayoutPass) {
  Fixture f;
  const std::string bytes = "definitely not a png";
  // Goes through the real decoder, so the expected line below takes its message from the error
  // instead of spelling it out.
  f.logo = decodeLogo({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(f.logo.Err);
  std::string out;
  EXPECT_EQ(f.run(out), 1);
  EXPECT_EQ(linesOf(out).back(), "  FAIL  logo does not decode: " + f.logo.Err->message);
  EXPECT_EQ(out.find("GUI SELF-TEST 3"), std::string::npos);
  // This failure ends the run at once: status 1, with the logo line last and no closing verdict.
  EXPECT_EQ(out.find("Self-test FAILED."), std::string::npos);
  EXPECT_EQ(f.layoutCalls, 0);
}

TEST(SelfTestDriver, AnEngineOrLayoutFailureAloneFailsTheRun) {
  {
    Fixture f;
    // The fake engine still prints that all passed, so only its returned status can make the run
    // fail.
    f.engineStatus = 1;
    std::string out;
    EXPECT_EQ(f.run(out), 1);
    EXPECT_EQ(linesOf(out).back(), "Self-test FAILED.");
  }
  {
    Fixture f;
    f.layoutChecks = {{"en / idle / 900x680", true}, {"pt / idle / 900x680", false}};
    std::string out;
    EXPECT_EQ(f.run(out), 1);
    EXPECT_TRUE(hasLine(out, "  FAIL  pt / idle / 900x680  overflows the window: (905,680) > (900,680)"))
        << out;
    EXPECT_EQ(linesOf(out).back(), "Self-test FAILED.");
  }
}

// --- the built program -----------------------------------------------------

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Tries the command on a harmless program; a refusal and a missing unshare tool both give a
// nonzero status, and the test is skipped.
bool canUnshareNetwork() {
  return std::system("unshare -n true >/dev/null 2>&1") == 0;
}

TEST(SelfTestProgram, OutputMatchesTheGoldenFileInEveryLanguage) {
  if (!canUnshareNetwork()) {
    GTEST_SKIP() << "unshare -n is not permitted here (needs root or user namespaces); "
                    "the program's self-test is not run without network isolation";
  }
  // The process id keeps test processes running at the same time out of each other's output files.
  const fs::path dir = fs::temp_directory_path() / ("hopwise-selftest-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const std::string lang : {"en", "pt", "es"}) {
    SCOPED_TRACE(lang);
    const fs::path out = dir / (lang + ".out"), err = dir / (lang + ".err");
    // No display and no network: the self-test must need neither.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY unshare -n '" +
                            std::string(HOPWISE_BINARY) + "' -lang " + lang + " -selftest >'" +
                            out.string() + "' 2>'" + err.string() + "'";
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The time is only printed; no limit is checked, so a slow machine does not fail the test.
    std::printf("[ figure ] -lang %s -selftest took %.3f s\n", lang.c_str(), secs);
    // WEXITSTATUS has a meaning only after a normal exit, so this has to stop the test first.
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_EQ(readFile(err), "");
    const std::string golden =
        readFile(fs::path(HOPWISE_TEST_DIR) / "fixtures" / "selftest" / (lang + ".txt"));
    // Without this, a missing golden file would equal the output of a program that printed
    // nothing.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readFile(out), golden);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace app
