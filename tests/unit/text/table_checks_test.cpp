// The table checks on small tables with the faults they exist for: a key a
// language lacks or leaves empty, a translation whose format verbs differ from
// the English text's, a verb the formatter does not know, and a character
// outside plain ASCII.
#include "text/table_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

const diag::TextTable kEnglish = {
    {"a.name", "Hello %s"},
    {"b.rate", "%-16s %.1f%% lost"},
    {"c.count", "%d of %d"},
    {"d.plain", "Done"},
};

TEST(TableChecks, MissingKeysAreTheEmptyAndAbsentOnes) {
  const diag::TextTable pt = {{"a.name", "Ola %s"}, {"b.rate", ""}, {"d.plain", "Feito"}, {"z.extra", "x"}};
  EXPECT_EQ(diag::MissingKeys(kEnglish, pt), (Strings{"b.rate", "c.count"}));
}

TEST(TableChecks, FormatVerbsAreTheDirectivesInOrder) {
  const struct {
    const char* text;
    Strings verbs;
  } cases[] = {
      {"Hello %s", {"%s"}},
      {"%-16s %.1f%% lost", {"%-16s", "%.1f"}},  // %% is no verb
      {"100%", {"%"}},                           // a lone % at the end stays a mistake to compare
      {"%08.3f|%q|%v", {"%08.3f", "%q", "%v"}},
      {"plain", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(diag::FormatVerbs(c.text), c.verbs) << c.text;
}

TEST(TableChecks, MismatchedVerbsFindsTranslationsThatWouldPrintBadVerbs) {
  const diag::TextTable es = {
      {"a.name", "Hola %d"},               // wrong verb
      {"b.rate", "%-16s %.0f%% perdido"},  // other precision: other figure
      {"c.count", "%d de %d"},             // same verbs, other words: fine
      {"d.plain", "Listo %s"},             // a verb English has not
  };
  EXPECT_EQ(diag::MismatchedVerbs(kEnglish, es), (Strings{"a.name", "b.rate", "d.plain"}));
  EXPECT_TRUE(diag::MismatchedVerbs(kEnglish, kEnglish).empty());
}

TEST(TableChecks, UnknownVerbsAreLettersTheFormatterDoesNotKnow) {
  const diag::TextTable table = {
      {"a.hex", "code %x"},  // a verb of another formatter
      {"b.int", "%i hops"},  // a typo for %d
      {"c.fine", "%-8s %5.1f %q %v %d"},
      {"d.percent", "below the floor (1%) and 100%"},  // shown without arguments: no verbs
      {"e.escaped", "%.1f%% lost"},
  };
  EXPECT_EQ(diag::UnknownVerbs(table), (Strings{"a.hex", "b.int"}));
}

TEST(TableChecks, NonAsciiCharsNamesTheKeyAndCharacter) {
  const diag::TextTable pt = {{"a.name", "Ol\xc3\xa1"}, {"b.rate", "ok\x7f"}, {"c.count", "bad\xff"}};
  const std::vector<diag::NonAsciiChar> found = diag::NonAsciiChars(pt);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].key, "a.name");
  EXPECT_EQ(found[0].rune, U'\u00e1');
  EXPECT_EQ(found[1].rune, U'\x7f');
  EXPECT_EQ(found[2].rune, U'\ufffd');
}

}  // namespace
