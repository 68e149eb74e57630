// Language detection: the locale variables in their order of precedence, the
// mapping of one locale text, and the detection that happens before main.
#include "text/locale_unix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "text/i18n.h"

namespace {

constexpr std::array<const char*, 4> kVars{"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};

// Sets the four locale variables for one case and puts the old values back.
class LocaleEnv {
 public:
  LocaleEnv() {
    for (size_t i = 0; i < kVars.size(); ++i) {
      if (const char* v = std::getenv(kVars[i])) saved_[i] = v;
    }
  }
  ~LocaleEnv() {
    for (size_t i = 0; i < kVars.size(); ++i) apply(kVars[i], saved_[i]);
  }
  void set(const std::array<std::optional<std::string>, 4>& values) {
    for (size_t i = 0; i < kVars.size(); ++i) apply(kVars[i], values[i]);
  }

 private:
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::array<std::optional<std::string>, 4> saved_;
};

TEST(DetectLang, FirstNonEmptyVariableDecides) {
  using V = std::optional<std::string>;
  const V unset;
  struct Case {
    V lcAll, lcMessages, lang, language;
    const char* want;
  };
  const Case cases[] = {
      {unset, unset, unset, unset, "en"},
      {"", "", "", "", "en"},
      {"", unset, "pt_BR.UTF-8", unset, "pt"},
      {"C", unset, "pt_BR.UTF-8", unset, "en"},
      {unset, "es_MX.UTF-8", "pt_BR.UTF-8", unset, "es"},
      {"es_ES.UTF-8", "pt_BR.UTF-8", "en_US.UTF-8", "pt", "es"},
      {unset, unset, "POSIX", "es", "en"},
      {unset, unset, unset, "pt:en", "pt"},
      {"", "", "", "es_AR:en", "es"},
      {unset, "", "C.UTF-8", "pt", "en"},
  };
  LocaleEnv env;
  for (const auto& c : cases) {
    env.set({c.lcAll, c.lcMessages, c.lang, c.language});
    EXPECT_EQ(diag::DetectLang(), c.want)
        << "LC_ALL=" << c.lcAll.value_or("<unset>") << " LC_MESSAGES=" << c.lcMessages.value_or("<unset>")
        << " LANG=" << c.lang.value_or("<unset>") << " LANGUAGE=" << c.language.value_or("<unset>");
  }
}

TEST(LangFromLocale, FirstTwoLettersAnyCase) {
  struct Case { const char* locale; const char* want; };
  const Case cases[] = {
      {"pt_BR.UTF-8", "pt"}, {"PT_br", "pt"}, {"pt", "pt"}, {"pt:en", "pt"}, {"Pt_PT", "pt"},
      {"es_MX.UTF-8", "es"}, {"ES", "es"}, {"es_ES@euro", "es"},
      {"C.UTF-8", "en"}, {"POSIX", "en"}, {"C", "en"}, {"en_US.UTF-8", "en"}, {"fr_FR", "en"},
      {"", "en"}, {"p", "en"}, {"e", "en"}, {" pt_BR", "en"}, {"en:pt", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(diag::langFromLocale(c.locale), c.want) << c.locale;
}

// When spawned by the test below, writes what the process saw at start-up
// into the file it is given. Run directly, it checks the same in this process:
// nothing in this program sets the language, and the environment is restored
// after every case above.
TEST(StartupLanguageChild, ReportsWhatItDetected) {
  if (const char* out = std::getenv("HOPWISE_STARTUP_REPORT")) {
    std::ofstream(out) << diag::DefaultLang() << " " << diag::CurrentLang();
    return;
  }
  EXPECT_EQ(diag::DefaultLang(), diag::DetectLang());
  EXPECT_EQ(diag::CurrentLang(), "en");
}

// Runs this test program again with the given environment and returns what
// its child test reported ("<DefaultLang> <CurrentLang>").
std::string startupLanguageWith(const std::vector<std::string>& environment) {
  char reportPath[] = "/tmp/hopwise-locale-XXXXXX";
  int fd = mkstemp(reportPath);
  if (fd < 0) return "mkstemp failed";
  close(fd);

  std::vector<std::string> envStrings = environment;
  envStrings.push_back(std::string("HOPWISE_STARTUP_REPORT=") + reportPath);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=StartupLanguageChild.ReportsWhatItDetected";
  std::vector<char*> argv{self.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  std::string result;
  if (rc != 0) {
    result = "spawn failed";
  } else {
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(reportPath);
    std::stringstream text;
    text << in.rdbuf();
    result = text.str();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child failed)";
  }
  unlink(reportPath);
  return result;
}

TEST(StartupLanguage, DetectedBeforeMainWhileCurrentStaysEnglish) {
  struct Case { std::vector<std::string> env; const char* want; };
  const Case cases[] = {
      {{"LANG=pt_BR.UTF-8"}, "pt en"},
      {{"LC_ALL=", "LANGUAGE=es:en"}, "es en"},
      {{"LC_ALL=C", "LANG=pt_BR.UTF-8"}, "en en"},
      {{}, "en en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startupLanguageWith(c.env), c.want) << (c.env.empty() ? "<empty>" : c.env[0]);
  }
}

}  // namespace
