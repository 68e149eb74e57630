// The window's text table and Gt: completeness, shape, and lookups that follow
// the engine's current language.
#include "ui/i18n.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "unit/support/text_shape.h"

namespace {

using diag::SetLang;
using ui::Gt;

using hopwise_test::placeholders;

// The current language is shared by the whole process, so each test that sets it uses this
// fixture. TearDown also runs after a failed assertion, so the next test finds the language it
// expects.
class GtTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = diag::CurrentLang(); }
  void TearDown() override { SetLang(saved_); }
  std::string saved_;
};

TEST(UiTexts, EveryLanguageHasTheSameKeysInPlainAscii) {
  const auto& tables = ui::uiTexts();
  ASSERT_EQ(tables.size(), 3u);
  const auto& en = tables.at("en");
  ASSERT_EQ(en.size(), 90u);
  for (const char* code : {"en", "pt", "es"}) {
    ASSERT_TRUE(tables.count(code)) << code;
    const auto& table = tables.at(code);
    EXPECT_EQ(table.size(), 90u) << code;
    for (const auto& [key, english] : en) {
      auto it = table.find(key);
      ASSERT_NE(it, table.end()) << code << "/" << key;
      EXPECT_FALSE(it->second.empty()) << code << "/" << key;
      EXPECT_EQ(placeholders(it->second), placeholders(english)) << code << "/" << key;
      for (unsigned char c : it->second) EXPECT_LT(c, 127) << code << "/" << key;
    }
  }
  // The formats of the table and their arguments; every other text is shown as it is.
  const std::map<std::string, std::vector<std::string>> formats = {
      {"save.failed", {"%s"}}, {"paths.failed", {"%s"}}, {"paths.run", {"%d", "%d"}}, {"paths.hop", {"%d", "%s"}},
      {"run.saved", {"%s"}},
      {"say.card", {"%s", "%s", "%s", "%s", "%s", "%s"}}, {"say.path", {"%s", "%d"}},
      {"say.path.loss", {"%s", "%d", "%d", "%s", "%s"}}, {"say.hop", {"%d", "%s", "%s"}},
      {"say.verdict", {"%s", "%s"}}, {"say.finding", {"%s", "%s"}}, {"say.paths", {"%s", "%d"}},
      {"say.saved", {"%s", "%s"}}, {"say.saved.nopng", {"%s", "%s"}},
      {"watch.ep.row", {"%s", "%s", "%s"}}, {"watch.exported", {"%s"}}, {"note.watch.failed", {"%s"}},
      {"say.watch.episode", {"%s"}}};
  for (const auto& [key, english] : en) {
    const auto it = formats.find(key);
    EXPECT_EQ(placeholders(english), it == formats.end() ? std::vector<std::string>{} : it->second) << key;
  }
}

TEST_F(GtTest, FollowsTheCurrentLanguage) {
  struct Case { const char* lang; const char* key; const char* want; };
  const Case cases[] = {
      {"pt", "btn.start", "Iniciar teste"},
      {"es", "btn.start", "Iniciar prueba"},
      {"en", "btn.start", "Start test"},
      {"fr", "btn.start", "Start test"},
      {"es", "win.title", "DORVANTEX - Diagnostico de Red"},
      {"pt", "not.saved", "Ainda nao exportado - clique em Exportar relatorio para salvar."},
      {"en", "not.saved", "Not exported yet - press Export report to save the files."},
      {"en", "save.failed", "Could not save the files: %s"},
      {"pt", "no.such.key", ""},
      {"en", "", ""},
  };
  for (const auto& c : cases) {
    // Set anew for each case, as Gt takes no language. "fr" gets the English text, an unknown key
    // gives an empty string, and without arguments the %s stays in the text.
    SetLang(c.lang);
    EXPECT_EQ(Gt(c.key), c.want) << c.lang << "/" << c.key;
  }
}

// The paths picture names its language instead of following the window's.
TEST_F(GtTest, GtInSpeaksTheLanguageItIsGiven) {
  // Portuguese is current, so none of the GtIn and GtfIn results below could come from it; the
  // last check shows that those calls left it unchanged.
  SetLang("pt");
  EXPECT_EQ(ui::GtIn("es", "btn.back"), "Volver");
  EXPECT_EQ(ui::GtIn("", "btn.back"), "Back");  // a report without a language
  EXPECT_EQ(ui::GtfIn("en", "paths.run", {diag::toFmtArg(6), diag::toFmtArg(18)}), "hops 6-18: no answer");
  EXPECT_EQ(Gt("btn.back"), "Voltar");
}

TEST_F(GtTest, FormatsTheSaveError) {
  SetLang("en");
  EXPECT_EQ(Gt("save.failed", "access is denied"), "Could not save the files: access is denied");
  // The argument can be an error as well as text, and its own % is copied as it is, not read as a
  // format.
  EXPECT_EQ(Gt("save.failed", diag::Error("disk full: 100%")), "Could not save the files: disk full: 100%");
  SetLang("es");
  EXPECT_EQ(Gt("save.failed", "x"), "No se pudieron guardar los archivos: x");
}

}  // namespace
