// The table mechanism both text tables use (the engine's and the window's):
// rows into one table per language with the keys in row order, and the
// lookup's English fallback and formatting, on a small table of its own.
#include "text/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr diag::TextRow kRows[] = {
    {"b.first", "First %s", "Primeiro %s", "Primero %s"},
    {"a.second", "Second", "", "Segundo"},  // no Portuguese: English stands in
    {"c.share", "100%", "100%", "100%"},
};

TEST(TextTable, BuildsOneTablePerLanguageWithTheKeysInRowOrder) {
  const diag::BuiltTexts built = diag::BuildTexts(kRows);
  EXPECT_EQ(built.Keys, (std::vector<std::string>{"b.first", "a.second", "c.share"}));
  ASSERT_EQ(built.Tables.size(), diag::LangCodes().size());
  EXPECT_EQ(built.Tables.at("en").at("b.first"), "First %s");
  EXPECT_EQ(built.Tables.at("pt").at("b.first"), "Primeiro %s");
  EXPECT_EQ(built.Tables.at("es").at("b.first"), "Primero %s");
}

TEST(TextTable, LooksUpAndFormatsWithTheEnglishFallback) {
  const diag::LangTable tables = diag::BuildTexts(kRows).Tables;
  struct Case {
    const char* lang;
    const char* key;
    std::vector<diag::FmtArg> args;
    const char* want;
  };
  const Case cases[] = {
      {"pt", "b.first", {}, "Primeiro %s"},  // no arguments: not a format
      {"pt", "b.first", {std::string("x")}, "Primeiro x"},
      {"pt", "a.second", {}, "Second"},      // empty in Portuguese
      {"fr", "a.second", {}, "Second"},      // an unknown language
      {"es", "a.second", {}, "Segundo"},
      {"es", "c.share", {}, "100%"},
      {"es", "no.such.key", {}, ""},         // never the key itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diag::FormatIn(tables, c.lang, c.key, c.args), c.want) << c.lang << "/" << c.key;
    if (c.args.empty()) EXPECT_EQ(diag::lookupIn(tables, c.lang, c.key), c.want);
  }
}

}  // namespace
