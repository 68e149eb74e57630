// Stored texts read back as table texts: every text of the tables comes back
// as itself, a text that carries another is read whole, texts from outside
// stay as they are, and every pattern compiles.
#include "report/table_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/i18n.h"

namespace diag {
namespace {

// A stored text read in `from` and told in `to`; "" when it is not a table text.
std::string retold(const std::string& text, const std::string& from, const std::string& to,
                   const std::string& family) {
  const TableText t = ReadTableText(text, from, family);
  return t.known() ? TellTableText(t, to) : "";
}

TEST(TableText, ReadsTableTextsAndTellsThemWithWhatTheyCarried) {
  const TextsIn pt("pt");
  struct Case {
    std::string text, from, to, family;
    std::string want;  // "" when the text is not a table text
  } cases[] = {
      {"no reply", "en", "pt", "err.", "sem resposta"},
      {"traceroute indisponivel: exec: \"traceroute\": not found", "pt", "es", "err.",
       "traceroute no disponible: exec: \"traceroute\": not found"},
      // A text that carries another is told whole.
      {pt("err.notrace", pt("err.timeout")), "pt", "en", "err.", "traceroute unavailable: timed out"},
      {"traceroute no disponible: tiempo agotado", "es", "pt", "err.",
       "traceroute indisponivel: tempo esgotado"},
      // What it carries is read among its own family only: an outside reason
      // that happens to be another table text stays as printed.
      {"traceroute indisponivel: perda", "pt", "en", "err.", "traceroute unavailable: perda"},
      {"12.5% de perda aqui, mas os hops seguintes caem para 0.0%. Isso e o roteador limitando "
       "respostas de ping, nao trafego sendo perdido. NAO use isto como evidencia.",
       "pt", "en", "find.",
       "12.5% loss here, but the following hops drop to 0.0%. This is the router limiting ping "
       "replies, not traffic being lost. Do NOT use this as evidence."},
      {"+42.4 ms compared with the previous hop. Normal for a long leg (another country or "
       "continent); a problem only if it varies over time.",
       "en", "es", "find.",
       "+42.4 ms respecto al hop anterior. Normal en un tramo largo (otro pais o continente); solo "
       "es un problema si varia con el tiempo."},
      {"DORVANTEX Miami - roteador", "pt", "en", "tgt.", "DORVANTEX Miami - router"},
      {"system ping/traceroute (linux)", "en", "pt", "method.", "ping/traceroute do sistema (linux)"},
      // The programs a run used are carried as they were named.
      {"busybox ping/tracepath do sistema (linux)", "pt", "es", "method.",
       "busybox ping/tracepath del sistema (linux)"},
      // Texts from outside the tables stay as they are.
      {"ping: socket: Operation not permitted", "en", "pt", "err.", ""},
      {"no reply at all", "en", "pt", "err.", ""},
      {"sem resposta", "en", "pt", "err.", ""},  // Portuguese, but read as English
      {"", "en", "pt", "err.", ""},
      {"no reply", "fr", "pt", "err.", ""},  // no such language
      // A figure where the table has a number must be a number.
      {"abc% loss that persists to the end of the path.", "en", "pt", "find.", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retold(c.text, c.from, c.to, c.family), c.want) << c.text;
  }
}

TEST(TableText, ATextThatCarriesAnotherIsReadAsBothKeys) {
  const TextsIn pt("pt");
  const TableText t = ReadTableText(pt("err.notrace", pt("err.timeout")), "pt", "err.");
  EXPECT_EQ(t.key, "err.notrace");
  ASSERT_EQ(t.args.size(), 1u);
  EXPECT_EQ(t.args[0].key, "err.timeout");
  EXPECT_EQ(t.args[0].text, "tempo esgotado");

  const TableText outside = ReadTableText(pt("err.notrace", "exit status 3"), "pt", "err.");
  EXPECT_EQ(outside.key, "err.notrace");
  ASSERT_EQ(outside.args.size(), 1u);
  EXPECT_FALSE(outside.args[0].known());
  EXPECT_EQ(outside.args[0].text, "exit status 3");
  EXPECT_EQ(TellTableText(outside, "es"), "traceroute no disponible: exit status 3");
}

// Whatever the program prints from its tables, padded figures and quoted
// names included, reads back as a text that tells the same in its language.
TEST(TableText, EveryTableTextReadsBackAsItself) {
  for (const std::string& lang : LangCodes()) {
    const TextsIn t(lang);
    for (const std::string& key : Keys()) {
      const std::string format = t(key);
      std::vector<FmtArg> args;
      for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') continue;
        std::size_t k = i + 1;
        while (k < format.size() && std::string_view("-+# 0.123456789").find(format[k]) != std::string_view::npos) ++k;
        if (k >= format.size() || format[k] == '%') {
          i = k;
          continue;
        }
        if (format[k] == 'd') args.emplace_back(int64_t{7});
        else if (format[k] == 'f') args.emplace_back(12.5);
        else args.emplace_back(std::string("Orlando 1"));
        i = k;
      }
      const std::string printed = args.empty() ? format : t.format(key, args);
      SCOPED_TRACE(lang + " " + key + ": " + printed);
      const TableText read = ReadTableText(printed, lang, key.substr(0, key.find('.') + 1));
      ASSERT_TRUE(read.known());
      EXPECT_EQ(TellTableText(read, lang), printed);
    }
  }
}

TEST(TableText, EveryPatternCompiles) {
  EXPECT_EQ(TablePatternProblems(Tables()), std::vector<std::string>{});

  // And the check does see one that does not: a text with so many figures
  // that its pattern outgrows the matcher's memory.
  std::string huge;
  for (int i = 0; i < 20000; ++i) huge += "%d ";
  const LangTable broken{{"pt", {{"ok.key", "%d de %d"}, {"big.key", huge}}}};
  const std::vector<std::string> problems = TablePatternProblems(broken);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind("pt big.key: ", 0), 0u) << problems[0];
}

}  // namespace
}  // namespace diag
