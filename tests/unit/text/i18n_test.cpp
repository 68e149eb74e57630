// The engine's language tables: completeness and shape of the three tables,
// the lookup in one language with its fallbacks and formatting, and the
// current language.
#include "text/i18n.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <iostream>
#include <locale>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "unit/support/text_shape.h"

namespace {

using diag::CurrentLang;
using diag::SetLang;
using diag::TextsIn;

using hopwise_test::isPlainAscii;
using hopwise_test::leadingSpaces;
using hopwise_test::placeholders;

// Every test leaves the process in the language it found.
class LangTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CurrentLang(); }
  // Google Test runs this even after a failed ASSERT, so a test that stops early does not pass its
  // language on to the next.
  void TearDown() override { SetLang(saved_); }
  std::string saved_;
};

TEST(LangTables, EveryLanguageHasEveryKeyInTheShapeOfEnglish) {
  ASSERT_EQ(diag::LangCodes(), (std::vector<std::string>{"en", "pt", "es"}));
  const auto& keys = diag::Keys();
  ASSERT_EQ(keys.size(), 245u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 245u) << "duplicate key";

  const auto& tables = diag::Tables();
  ASSERT_EQ(tables.size(), 3u);
  const auto& en = tables.at("en");
  for (const auto& code : diag::LangCodes()) {
    ASSERT_TRUE(tables.count(code)) << code;
    const auto& table = tables.at(code);
    EXPECT_EQ(table.size(), 245u) << code;
    for (const auto& key : keys) {
      auto it = table.find(key);
      ASSERT_NE(it, table.end()) << code << "/" << key;
      const std::string& text = it->second;
      const std::string& english = en.at(key);
      EXPECT_FALSE(text.empty()) << code << "/" << key;
      EXPECT_EQ(placeholders(text), placeholders(english)) << code << "/" << key << ": " << text;
      EXPECT_EQ(leadingSpaces(text), leadingSpaces(english)) << code << "/" << key;
      EXPECT_TRUE(isPlainAscii(text)) << code << "/" << key;
    }
  }
}

TEST(LangTables, EnglishKeepsItsSpacing) {
  struct Case { const char* key; const char* text; };
  const Case cases[] = {
      {"mark.realloss", "  <== REAL LOSS"},
      {"mark.latstep", "  (+%.0f ms)"},
      {"c.site.one.extra", " No loss towards: %s."},
      {"path.suspect", ">> Suspect segment: %s (%.1f%% loss starting at hop %d)"},
      {"send.plain", "Send this .txt file (and the .json in the same folder) to %s support."},
  };
  for (const auto& c : cases) EXPECT_EQ(diag::Tables().at("en").at(c.key), c.text) << c.key;
}

// The rows whose translation is fixed, looked up through the texts of each language (TextsIn).
TEST_F(LangTest, TellingRowsInPortugueseAndSpanish) {
  struct Case { const char* key; const char* pt; const char* es; };
  const Case cases[] = {
      {"inline.loss", "perda", "perdida"},
      {"inline.lat", "latencia", "latencia"},
      {"mark.realloss", "  <== PERDA REAL", "  <== PERDIDA REAL"},
      {"mark.ratelim", "  (limite de resposta de ping)", "  (limite de respuesta de ping)"},
      {"mark.latstep", "  (+%.0f ms)", "  (+%.0f ms)"},
      {"assess.state", "ESTADO GERAL: %s", "ESTADO GENERAL: %s"},
      {"assess.conf", "Confianca: %s - %s", "Confianza: %s - %s"},
      {"level.OK", "OK", "OK"},
      {"level.INFO", "INFO", "INFO"},
      {"level.WARNING", "ALERTA", "ALERTA"},
      {"level.CRITICAL", "CRITICO", "CRITICO"},
      {"state.OK", "OK", "OK"},
      {"state.DEGRADED", "DEGRADADO", "DEGRADADO"},
      {"state.CRITICAL", "CRITICO", "CRITICO"},
      {"conf.HIGH", "ALTA", "ALTA"},
      {"conf.MEDIUM", "MEDIA", "MEDIA"},
      {"conf.LOW", "BAIXA", "BAJA"},
      {"c.site.one.extra", " Sem perda para: %s.", " Sin perdida hacia: %s."},
      {"err.noreply", "sem resposta", "sin respuesta"},
      {"err.notrace", "traceroute indisponivel: %v", "traceroute no disponible: %v"},
      {"err.notrace2", "traceroute nao retornou nada", "traceroute no devolvio nada"},
      {"err.nohops", "nenhum hop respondeu", "ningun hop respondio"},
      {"err.timeout", "tempo esgotado", "tiempo agotado"},
  };
  // A lookup with the key alone does not format, so the wanted texts keep their %s and %v.
  for (const auto& c : cases) {
    EXPECT_EQ(TextsIn("pt")(c.key), c.pt) << c.key;
    EXPECT_EQ(TextsIn("es")(c.key), c.es) << c.key;
  }
}

// An unknown code switches to English instead of keeping the language before it. The rejected rows
// start from es or pt so that the two outcomes differ.
TEST_F(LangTest, SetLangAcceptsOnlyExactCodes) {
  struct Case { const char* from; const char* code; const char* want; };
  const Case cases[] = {
      {"en", "es", "es"}, {"en", "pt", "pt"}, {"pt", "en", "en"},
      {"es", "PT", "en"}, {"es", "fr", "en"}, {"pt", "", "en"},
      {"es", "pt ", "en"}, {"pt", "es_ES", "en"},
  };
  for (const auto& c : cases) {
    SetLang(c.from);
    SetLang(c.code);
    EXPECT_EQ(CurrentLang(), c.want) << "'" << c.code << "' after " << c.from;
  }
}

TEST(LangLookup, FallsBackToEnglishAndNeverReturnsTheKey) {
  // A copy, so that the edits below do not touch the tables the other tests read.
  diag::LangTable tables = diag::Tables();
  // Held by value because the entry it comes from is erased further down.
  const std::string english = tables.at("en").at("find.realloss");
  tables.at("pt").at("find.realloss") = "";  // an empty text counts as missing
  tables.at("es").erase("find.realloss");

  // Three ways to have no text: empty in pt, erased in es, and no table at all for fr.
  EXPECT_EQ(diag::lookupIn(tables, "pt", "find.realloss"), english);
  EXPECT_EQ(diag::lookupIn(tables, "es", "find.realloss"), english);
  EXPECT_EQ(diag::lookupIn(tables, "fr", "find.realloss"), english);
  // The fallback is for one key, not for the language: other Portuguese texts are still found.
  EXPECT_EQ(diag::lookupIn(tables, "pt", "err.noreply"), "sem resposta");
  EXPECT_EQ(diag::lookupIn(tables, "pt", "no.such.key"), "");

  // With the English text gone too there is nothing left to fall back to, and the result is empty,
  // not the key.
  tables.at("en").erase("find.realloss");
  EXPECT_EQ(diag::lookupIn(tables, "pt", "find.realloss"), "");
}

TEST_F(LangTest, UnknownKeyGivesEmptyTextAndUnknownLanguageEnglish) {
  for (const char* code : {"en", "pt", "es"}) {
    EXPECT_EQ(TextsIn(code)("no.such.key"), "") << code;
    EXPECT_EQ(TextsIn(code).Lang(), code);
  }
  for (const char* code : {"", "fr", "PT", "pt "}) {
    // Lang() gives the language in use, not the one asked for. Matching is exact, so capitals or a
    // trailing space mean English.
    EXPECT_EQ(TextsIn(code).Lang(), "en") << "'" << code << "'";
    EXPECT_EQ(TextsIn(code)("err.noreply"), "no reply") << "'" << code << "'";
  }
}

// Lookups in a language never read the window's.
TEST_F(LangTest, TheLanguageAskedForIsTheOneUsed) {
  // Spanish is asked for by neither lookup, so a leak from the current language would show in
  // both.
  SetLang("es");
  EXPECT_EQ(TextsIn("pt")("err.noreply"), "sem resposta");
  EXPECT_EQ(TextsIn("en")("err.noreply"), "no reply");
}

TEST_F(LangTest, FormatsOnlyWhenArgumentsAreGiven) {
  const TextsIn T("en");
  EXPECT_EQ(T("c.site.ok.measured"), "Every target measured stayed below %.1f%% loss.");
  // An empty argument list also returns the raw text. Formatting it would turn %% into % and
  // report the missing number.
  EXPECT_EQ(T.format("c.site.ok.measured", {}), "Every target measured stayed below %.1f%% loss.");
  EXPECT_EQ(T("c.site.ok.measured", 1.0), "Every target measured stayed below 1.0% loss.");
  // A vector is one argument and fills one placeholder, in brackets.
  EXPECT_EQ(T("c.ttl.measured", std::vector<int>{52, 53}),
            "The reply TTL varied across [52 53] within the same series of pings.");
  EXPECT_EQ(T("path.suspect", "a -> b", 61.8, 14),
            ">> Suspect segment: a -> b (61.8% loss starting at hop 14)");
  EXPECT_EQ(T("err.notrace", diag::Error("exec: not found")),
            "traceroute unavailable: exec: not found");
}

// A decimal comma in the process locale must not reach the reports.
class CommaLocaleTest : public LangTest {
 protected:
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };

  // The C++ and C locales are set separately, because a formatter may draw its decimal point from
  // either.
  void SetUp() override {
    LangTest::SetUp();
    savedCpp_ = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    savedC_ = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "de_DE.utf8",
                             "es_ES.UTF-8", "es_ES.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr) {
        // A locale that loads need not have a decimal comma, so the point is read back and the
        // search goes on until one has it.
        cComma_ = std::string(std::localeconv()->decimal_point) == ",";
        if (cComma_) break;
      }
    }
  }
  // Undoes SetUp in reverse order, the base class last.
  void TearDown() override {
    std::setlocale(LC_NUMERIC, savedC_.c_str());
    std::locale::global(savedCpp_);
    LangTest::TearDown();
  }

  std::locale savedCpp_;
  std::string savedC_;
  // Stays false when no installed C locale gave a comma; the test then says so and goes on.
  bool cComma_ = false;
};

TEST_F(CommaLocaleTest, PortugueseNumbersUseAPoint) {
  // A stream takes the global locale when it is constructed, so it must be made after SetUp has
  // installed the comma.
  std::ostringstream probe;
  probe << 12.5;
  // Without this check the expectations below could pass with no comma locale in force and prove
  // nothing.
  ASSERT_EQ(probe.str(), "12,5") << "the comma locale is not in effect";
  if (!cComma_) std::cout << "note: no comma C locale installed, only the C++ locale is tested\n";

  EXPECT_EQ(TextsIn("pt")("find.realloss", 12.5), "12.5% de perda que persiste ate o fim do caminho.");
  EXPECT_EQ(TextsIn("pt")("path.suspect", "c -> d", 20.0, 4),
            ">> Trecho suspeito: c -> d (20.0% de perda a partir do hop 4)");
  EXPECT_EQ(TextsIn("es")("c.site.ok.measured", 1.0),
            "Todos los destinos medidos se mantuvieron por debajo de 1.0% de perdida.");
}

// The window thread switches language while the worker looks texts up: every
// reader must see one whole language, never a torn value.
TEST_F(LangTest, LanguageSwitchDuringLookupsIsSafe) {
  const std::set<std::string> words{"loss", "perda", "perdida"};
  const std::set<std::string> codes{"en", "pt", "es"};
  std::atomic<bool> stop{false};
  // The threads only count failures; the one expectation runs in the main thread after they have
  // ended.
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // The language may change between two reads, so any of the three words is right.
        if (!words.count(TextsIn(CurrentLang())("inline.loss"))) ++bad;
        // A torn code would fall back to English and pass the check above, so the code itself is
        // checked too.
        if (!codes.count(CurrentLang())) ++bad;
      }
    });
  }
  // Cycles pt, es, en so that each call changes the language. The last one, i = 19999, leaves es,
  // which TearDown undoes.
  for (int i = 0; i < 20000; ++i) SetLang(i % 3 == 0 ? "pt" : i % 3 == 1 ? "es" : "en");
  stop = true;
  // The readers use this function's locals by reference, so they must end before bad is read and
  // the locals go away.
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
