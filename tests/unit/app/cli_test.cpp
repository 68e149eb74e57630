// Command line: the parser as a table, and the built program's streams and
// exit statuses for the cases a user meets.
#include "app/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/paths_picture.h"
#include "report/json.h"
#include "unit/support/paths_report.h"

namespace app {
namespace {

const std::string kUsagePt =
    "Usage of prog:\n"
    "  -json\n"
    "    \twith -run or -watch: print the .json record on standard output instead of the text\n"
    "  -lang string\n"
    "    \tinterface language: en, pt or es (default \"pt\")\n"
    "  -name string\n"
    "    \twith -run or -watch: the customer's name or company, as typed in the window\n"
    "  -out string\n"
    "    \twith -run or -watch: the folder for the .txt, .json and .png files (default the working directory; - "
    "for none)\n"
    "  -picture string\n"
    "    \twith -report: write a picture of the report's paths to this .png file instead\n"
    "  -quick\n"
    "    \twith -run: the quick test\n"
    "  -report string\n"
    "    \tprint the text document of a saved .json report, in the -lang language\n"
    "  -run\n"
    "    \trun the diagnosis in the terminal, without the window, and save the report files\n"
    "  -selftest\n"
    "    \tvalidate the engine, the translations and the layout, without the network\n"
    "  -version\n"
    "    \tprint the program's version\n"
    "  -watch duration\n"
    "    \twatch the connection from the terminal for this long (30s, 10m, 1.5h; 0 until stopped), then "
    "save the watch's files\n"
    "Exit status of -run: 0 OK, 3 DEGRADED, 4 CRITICAL, 5 the test could not run,\n"
    "130 cancelled; 1 an error, 2 bad usage.\n"
    "Exit status of -watch: 0 no episode, 3 episodes of loss or latency, 4 an outage of the line\n"
    "or a CRITICAL diagnosis, 5 nothing could be measured; 1 an error, 2 bad usage.\n";

TEST(CommandLineTest, UsageListing) { EXPECT_EQ(usageText("prog", "pt"), kUsagePt); }

// Parses each row in-process with "pt" as the default language. A row that lets the program go on
// has its options checked; a row that ends the process has its message checked instead.
TEST(CommandLineTest, ParseTable) {
  struct Case {
    std::vector<std::string> args;
    // lang and selftest are compared just in rows with status -1; in the rows that end the process
    // their values have no effect on the result.
    std::string lang;
    bool selftest;
    // -1 means the parser hands over options and the program goes on, 0 is a request for help, 2 a
    // malformed command line.
    int status;
    std::string firstLine;  // of the message, when the parser ends the process
  } cases[] = {
      {{}, "pt", false, -1, ""},
      {{"-lang", "es"}, "es", false, -1, ""},
      {{"--lang=en"}, "en", false, -1, ""},
      {{"-lang="}, "", false, -1, ""},
      {{"-lang", "PT"}, "PT", false, -1, ""},  // matched later, exactly, by SetLang
      {{"-lang", "-selftest"}, "-selftest", false, -1, ""},  // the next argument is the value
      {{"-selftest"}, "pt", true, -1, ""},
      {{"--selftest=true"}, "pt", true, -1, ""},
      {{"-selftest=false"}, "pt", false, -1, ""},
      {{"-selftest=0", "-lang", "es"}, "es", false, -1, ""},
      {{"-selftest", "false"}, "pt", true, -1, ""},  // parsing stops at "false"
      {{"extra", "-selftest"}, "pt", false, -1, ""},
      {{"--", "-selftest"}, "pt", false, -1, ""},
      {{"-", "-selftest"}, "pt", false, -1, ""},
      {{"-h"}, "pt", false, 0, "Usage of prog:"},
      {{"-help"}, "pt", false, 0, "Usage of prog:"},
      {{"--help", "-nope"}, "pt", false, 0, "Usage of prog:"},
      {{"-nope"}, "pt", false, 2, "flag provided but not defined: -nope"},
      {{"-lang=es", "--x=1"}, "es", false, 2, "flag provided but not defined: -x"},
      {{"-selftest=maybe"}, "pt", false, 2,
       "invalid boolean value \"maybe\" for -selftest: parse error"},
      {{"-selftest="}, "pt", false, 2, "invalid boolean value \"\" for -selftest: parse error"},
      {{"-lang"}, "pt", false, 2, "flag needs an argument: -lang"},
      {{"---lang"}, "pt", false, 2, "bad flag syntax: ---lang"},
      {{"-report"}, "pt", false, 2, "flag needs an argument: -report"},
      {{"-report", "r.json", "-selftest"}, "pt", false, 2,
       "-report and -selftest cannot be used together"},
      {{"-selftest", "--report=r.json"}, "pt", false, 2,
       "-report and -selftest cannot be used together"},
      {{"-report=r.json", "-selftest=false"}, "pt", false, -1, ""},
      {{"-report", "r.json", "-lang", "es"}, "es", false, -1, ""},
      {{"-report", "r.json", "-picture", "p.png"}, "pt", false, -1, ""},
      {{"--picture=p.png", "-report=r.json"}, "pt", false, -1, ""},
      {{"-picture"}, "pt", false, 2, "flag needs an argument: -picture"},
      {{"-picture", "p.png"}, "pt", false, 2, "-picture needs -report"},
      {{"-picture", "p.png", "-selftest"}, "pt", false, 2, "-picture needs -report"},
      {{"-=x"}, "pt", false, 2, "bad flag syntax: -=x"},
  };
  for (const Case& c : cases) {
    // Brackets keep the argument borders visible in a failure message: {"-lang", "es"} shows as
    // [-lang][es], and {"-lang=es"} as [-lang=es].
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    ParsedCommandLine got = parseCommandLine("prog", c.args, "pt");
    EXPECT_EQ(got.exitStatus, c.status) << shown;
    if (c.status < 0) {
      // Whether a report is expected is derived from the arguments, not from a column of the
      // table. A new row with status -1 that names a report must therefore spell it "r.json" as an
      // argument of its own or "-report=r.json"; with another spelling the check would expect no
      // report.
      const bool report = std::find(c.args.begin(), c.args.end(), "r.json") != c.args.end() ||
                          std::find(c.args.begin(), c.args.end(), "-report=r.json") != c.args.end();
      EXPECT_EQ(got.options.readReport, report) << shown;
      if (report) EXPECT_EQ(got.options.report, "r.json") << shown;
      // The same derivation for the picture, but the joined form looked for here has two dashes:
      // "--picture=p.png".
      const bool picture = std::find(c.args.begin(), c.args.end(), "p.png") != c.args.end() ||
                           std::find(c.args.begin(), c.args.end(), "--picture=p.png") != c.args.end();
      EXPECT_EQ(got.options.drawPicture, picture) << shown;
      if (picture) EXPECT_EQ(got.options.picture, "p.png") << shown;
      EXPECT_EQ(got.options.lang, c.lang) << shown;
      EXPECT_EQ(got.options.selftest, c.selftest) << shown;
      EXPECT_EQ(got.message, "") << shown;
    } else {
      EXPECT_EQ(got.message.substr(0, got.message.find('\n')), c.firstLine) << shown;
      // An error puts its own line before the listing, while help is the listing alone. The
      // listing keeps the default passed to the parser, not the language read so far: {"-lang=es",
      // "--x=1"} fails after -lang was read and still expects (default "pt").
      if (c.status == 2) {
        EXPECT_EQ(got.message, c.firstLine + "\n" + kUsagePt) << shown;
      } else {
        EXPECT_EQ(got.message, kUsagePt) << shown;
      }
    }
  }
}

// The terminal run's flags: each reaches its field, and those that only
// shape a run, or that would take two roads at once, are refused.
TEST(CommandLineTest, RunFlags) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstLine;
    bool run = false, quick = false, json = false, hasOut = false;
    std::string name, out;
  } cases[] = {
      {{"-run"}, -1, "", true},
      {{"-run", "-quick", "-json"}, -1, "", true, true, true},
      {{"--run", "-name", "  ACME Corp ", "-out=-"}, -1, "", true, false, false, true, "  ACME Corp ", "-"},
      {{"-run", "-out", "/tmp/r", "-quick=false"}, -1, "", true, false, false, true, "", "/tmp/r"},
      {{"-run", "-name="}, -1, "", true},  // an empty name is the window's empty field
      {{"-quick"}, 2, "-quick needs -run"},
      {{"-json"}, 2, "-json needs -run or -watch"},
      {{"-name", "x"}, 2, "-name needs -run or -watch"},
      {{"-out", "x", "-run=false"}, 2, "-out needs -run or -watch"},
      {{"-run", "-out="}, 2, "-out needs a folder, or - for none"},
      {{"-run", "-out"}, 2, "flag needs an argument: -out"},
      {{"-run", "-selftest"}, 2, "-run and -selftest cannot be used together"},
      {{"-report", "r.json", "-run"}, 2, "-run and -report cannot be used together"},
      {{"-run=maybe"}, 2, "invalid boolean value \"maybe\" for -run: parse error"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    ParsedCommandLine got = parseCommandLine("prog", c.args, "pt");
    EXPECT_EQ(got.exitStatus, c.status) << shown;
    if (c.status == 2) {
      EXPECT_EQ(got.message, c.firstLine + "\n" + kUsagePt) << shown;
      continue;
    }
    EXPECT_EQ(got.options.run, c.run) << shown;
    EXPECT_EQ(got.options.quick, c.quick) << shown;
    EXPECT_EQ(got.options.json, c.json) << shown;
    EXPECT_EQ(got.options.hasOut, c.hasOut) << shown;
    EXPECT_EQ(got.options.name, c.name) << shown;
    EXPECT_EQ(got.options.out, c.out) << shown;
  }
}

// -watch's duration: the forms a user types, read to the millisecond, and
// each way of getting it wrong named in the first line; the options it goes
// with and those it excludes.
TEST(CommandLineTest, WatchFlags) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstLine;
    int64_t ms = 0;
    bool json = false;
    std::string name, out;
  } cases[] = {
      {{"-watch", "30s"}, -1, "", 30'000},
      {{"--watch=10m"}, -1, "", 600'000},
      {{"-watch=1.5h"}, -1, "", 5'400'000},
      {{"--watch", "0"}, -1, "", 0},
      {{"-watch", "0s"}, -1, "", 0},
      {{"-watch", "24h"}, -1, "", 24 * 3'600'000LL},
      {{"-watch", "1439.99m"}, -1, "", 86'399'400},
      {{"-watch", "0.0015s"}, -1, "", 2},  // rounded up, never down to "until stopped"
      {{"-watch", ".5m"}, -1, "", 30'000},
      {{"-watch", "2m", "-json", "-name", "ACME", "-out", "-"}, -1, "", 120'000, true, "ACME", "-"},
      {{"-watch", "24.0000001h"}, 2, "invalid value \"24.0000001h\" for -watch: a watch lasts at most 24h"},
      {{"-watch", "1441m"}, 2, "invalid value \"1441m\" for -watch: a watch lasts at most 24h"},
      {{"-watch", "99999999999999999999999s"}, 2,
       "invalid value \"99999999999999999999999s\" for -watch: a watch lasts at most 24h"},
      {{"-watch", "10"}, 2, "invalid value \"10\" for -watch: the duration needs a unit: s, m or h (10s, 10m, 10h)"},
      {{"-watch", "-5m"}, 2, "invalid value \"-5m\" for -watch: a duration cannot be negative"},
      {{"-watch=-0"}, 2, "invalid value \"-0\" for -watch: a duration cannot be negative"},
      {{"-watch", "10min"}, 2,
       "invalid value \"10min\" for -watch: a duration is a number with s, m or h (30s, 10m, 1.5h), or 0"},
      {{"-watch", "1.5.5h"}, 2,
       "invalid value \"1.5.5h\" for -watch: a duration is a number with s, m or h (30s, 10m, 1.5h), or 0"},
      {{"-watch", "m"}, 2,
       "invalid value \"m\" for -watch: a duration is a number with s, m or h (30s, 10m, 1.5h), or 0"},
      {{"-watch="}, 2,
       "invalid value \"\" for -watch: a duration is a number with s, m or h (30s, 10m, 1.5h), or 0"},
      {{"-watch", "1e3s"}, 2,
       "invalid value \"1e3s\" for -watch: a duration is a number with s, m or h (30s, 10m, 1.5h), or 0"},
      {{"-watch"}, 2, "flag needs an argument: -watch"},
      {{"-watch", "1m", "-run"}, 2, "-watch and -run cannot be used together"},
      {{"-report", "r.json", "-watch", "1m"}, 2, "-watch and -report cannot be used together"},
      {{"-watch", "1m", "-selftest"}, 2, "-watch and -selftest cannot be used together"},
      {{"-watch", "1m", "-quick"}, 2, "-quick needs -run"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    ParsedCommandLine got = parseCommandLine("prog", c.args, "pt");
    EXPECT_EQ(got.exitStatus, c.status) << shown;
    if (c.status == 2) {
      EXPECT_EQ(got.message, c.firstLine + "\n" + kUsagePt) << shown;
      continue;
    }
    EXPECT_TRUE(got.options.watch) << shown;
    EXPECT_FALSE(got.options.run) << shown;
    EXPECT_EQ(got.options.watchMs, c.ms) << shown;
    EXPECT_EQ(got.options.json, c.json) << shown;
    EXPECT_EQ(got.options.name, c.name) << shown;
    EXPECT_EQ(got.options.out, c.out) << shown;
  }
  EXPECT_FALSE(parseCommandLine("prog", {}, "pt").options.watch);
}

TEST(CommandLineTest, VersionGoesToStandardOutput) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-version"},
                                               std::vector<std::string>{"--version", "-lang", "es"}}) {
    ParsedCommandLine got = parseCommandLine("prog", args, "pt");
    EXPECT_EQ(got.exitStatus, 0);
    EXPECT_EQ(got.message, "hopwise-client 1.1\n");
    EXPECT_TRUE(got.messageToStdout);
  }
  EXPECT_FALSE(parseCommandLine("prog", {"-h"}, "pt").messageToStdout);
}

// Runs the built program with no display and, when possible, without any
// network, and returns its exit status and both streams.
struct Outcome {
  // Stays -1 when the command was ended by a signal. A program that overruns the time limit shows
  // up as 124, the status timeout itself returns.
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers that
// need the file to exist have to check its content, as the picture tests do with the PNG
// signature.
std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// env and args are pasted unquoted into a shell command. That is how "-lang PT" becomes two
// arguments, and why paths handed in must hold no blanks or shell characters. env takes NAME=VALUE
// pairs, or nothing.
Outcome runProgram(const std::string& env, const std::string& args) {
  // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/hopwise-cli-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string d = dir;
  // A window must never come up here, and nothing may reach the network.
  std::string isolate = geteuid() == 0 ? "unshare -n " : "";
  // The display and locale variables are removed first and the test's own assignments come after,
  // so the language depends on nothing set in the caller's shell. unshare -n gives the program an
  // empty network namespace, which takes root's rights; other users run it without that step. The
  // program works inside the temporary folder, with both streams redirected there.
  std::string cmd = "cd " + d +
                    " && env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES -u LANG "
                    "-u LANGUAGE -u SDL_VIDEODRIVER " +
                    env + " timeout 20 " + isolate + HOPWISE_BINARY + " " + args + " >" + d +
                    "/out 2>" + d + "/err";
  int raw = std::system(cmd.c_str());
  Outcome o;
  // std::system returns a wait status, not an exit code: exit 2 arrives as 512 on Linux and has to
  // be unpacked.
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = slurp(d + "/out");
  o.err = slurp(d + "/err");
  // Both streams must have been read by now, as they live in the folder removed here.
  std::system(("rm -rf " + d).c_str());
  return o;
}

// kUsagePt names the program "prog", but the built one prints its path. Cutting the listing at its
// first colon drops "Usage of prog" and keeps the rest, which is then joined to the real path.
TEST(ProgramTest, HelpGoesToStandardErrorWithTheDetectedLanguage) {
  Outcome o = runProgram("LANG=pt_BR.UTF-8", "-h");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  // The listing above, under the program's path as invoked.
  EXPECT_EQ(o.err, "Usage of " + std::string(HOPWISE_BINARY) + kUsagePt.substr(kUsagePt.find(':')));
  // LC_ALL outranks LANG, so the C locale decides here and the listing names English although LANG
  // asks for Spanish.
  EXPECT_NE(runProgram("LC_ALL=C LANG=es_ES.UTF-8", "-help").err.find("(default \"en\")"),
            std::string::npos);
}

TEST(ProgramTest, MalformedCommandLinesExitTwo) {
  Outcome o = runProgram("", "-verbose");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  // rfind with position 0 can match at the very start alone, which makes it a prefix test. The
  // comparison stops before the program's path.
  EXPECT_EQ(o.err.rfind("flag provided but not defined: -verbose\nUsage of ", 0), 0u) << o.err;

  o = runProgram("", "-selftest=yes");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.rfind("invalid boolean value \"yes\" for -selftest: parse error\nUsage of ", 0),
            0u)
      << o.err;
}

// Without a display the window cannot open: one log line and status 1. That
// also shows which road the command line took.
TEST(ProgramTest, WindowRoadWithoutDisplayLogsOnceAndExitsOne) {
  // Each of these must leave the self-test off: "=false" clears the flag, "extra" and "--" end the
  // parsing before a later flag counts, and "PT" passes the parser unchanged. A self-test run
  // would end with status 0 and text on standard output.
  for (const std::string args : {"", "-selftest=false", "extra -selftest", "-lang PT", "--"}) {
    Outcome o = runProgram("", args);
    EXPECT_EQ(o.status, 1) << args;
    EXPECT_EQ(o.out, "") << args;
    // "2026/08/10 14:30:00 message\n": date, time, message, one line.
    ASSERT_GE(o.err.size(), 21u) << args;
    // The stamp with its blank takes 20 characters, positions 0 to 19, so the size check of 21
    // leaves room for at least the line end and keeps the indexing below in range.
    EXPECT_EQ(o.err[4], '/') << o.err;
    EXPECT_EQ(o.err[7], '/') << o.err;
    EXPECT_EQ(o.err[10], ' ') << o.err;
    EXPECT_EQ(o.err[13], ':') << o.err;
    EXPECT_EQ(o.err[19], ' ') << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.err.back(), '\n');
  }
}

// Anything that is not a report this program wrote: one line on standard
// error, status 1, nothing on standard output, and never a wait.
TEST(ProgramTest, ReportRoadRefusesBadInput) {
  char tmpl[] = "/tmp/hopwise-badreports-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string good = slurp(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  struct Case {
    std::string name, content, message;  // message: what the line must contain
  } cases[] = {
      {"empty.json", "", "empty file"},
      {"text.json", "hello, support", "not JSON"},
      {"cut.json", good.substr(0, good.size() / 2), "not JSON"},
      {"array.json", "[1, 2, 3]", "not a report: the document is not an object"},
      {"other.json", "{\"name\": \"x\"}", "not a report: \"name\" is not a report key"},
      {"missing.json", replaced("\"overall_state\": \"CRITICAL\"", "\"x_state\": \"CRITICAL\""),
       "not a report"},
      {"type.json", replaced("\"sent\": 10", "\"sent\": \"10\""),
       "control_targets[0].ping.sent is not a whole number"},
      {"fraction.json", replaced("\"hop\": 3,\n          \"ip\": \"10.0.0.2\",\n          \"responds",
                                 "\"hop\": 3.5,\n          \"ip\": \"10.0.0.2\",\n          \"responds"),
       "paths[1].hops[2].hop is not a whole number"},
      {"version.json", replaced("\"version\": \"1.2\"", "\"version\": \"2.0\""),
       "version \"2.0\" is not \"1.1\" or \"1.2\""},
      {"lang.json", replaced("\"language\": \"en\"", "\"language\": \"fr\""),
       "language \"fr\" is not en, pt or es"},
      {"nan.json", replaced("\"duration_s\": 12.5", "\"duration_s\": NaN"), "not JSON"},
      {"infinity.json", replaced("\"loss_pct\": 5", "\"loss_pct\": -Infinity"), "not JSON"},
      {"inf.json", replaced("\"duration_s\": 12.5", "\"duration_s\": 1e999"),
       "not a report: a number out of range"},
      {"utf8.json", replaced("ACME Corp", "ACME \xC3\x28 Corp"), "invalid UTF-8"},
      {"deep.json", std::string(100000, '[') + std::string(100000, ']'), "nested too deeply"},
      {"deepstr.json", "{\"customer\": " + std::string(100000, '[') + "}", "nested too deeply"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir + "/" + c.name, std::ios::binary) << c.content;
  }
  // Sparse: hundreds of megabytes that cost no disk.
  ASSERT_EQ(truncate((dir + "/huge.json").c_str(), 0), -1);
  { std::ofstream(dir + "/huge.json") << "{"; }
  ASSERT_EQ(truncate((dir + "/huge.json").c_str(), 300L << 20), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo.json").c_str(), 0600), 0);

  std::vector<std::pair<std::string, std::string>> all;
  for (const Case& c : cases) all.emplace_back(dir + "/" + c.name, c.message);
  all.emplace_back(dir + "/huge.json", "too large for a report");
  all.emplace_back(dir + "/fifo.json", "not a regular file");
  all.emplace_back(dir + "/absent.json", "no such file or directory");
  all.emplace_back(dir, "is a directory");
  for (const auto& [path, message] : all) {
    Outcome o = runProgram("", "-lang en -report " + path);
    EXPECT_EQ(o.status, 1) << path << ": " << o.err;
    EXPECT_EQ(o.out, "") << path;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << path << ": " << o.err;
    EXPECT_EQ(o.err.rfind("hopwise-client: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(message), std::string::npos) << path << ": " << o.err;
  }
  if (geteuid() != 0) {
    const std::string locked = dir + "/locked.json";
    std::ofstream(locked) << good;
    chmod(locked.c_str(), 0);
    Outcome o = runProgram("", "-report " + locked);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("permission denied"), std::string::npos) << o.err;
  }
  std::system(("rm -rf " + dir).c_str());
}

// -picture draws what Export saves for the same report, in the -lang
// language, and prints nothing.
TEST(ProgramTest, PictureRoadDrawsWhatExportSaves) {
  char tmpl[] = "/tmp/hopwise-picture-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const auto report = hopwise_test::sixPathsReport("en");
  std::string json;
  // The encoders return an error or nothing, so a false result means success.
  ASSERT_FALSE(diag::EncodeReportJSON(*report, json));
  std::ofstream(dir + "/r.json") << json;
  std::string exported;
  // The expected picture is drawn in this process from the report itself, while the program draws
  // from the JSON. Equal bytes thus also show that the JSON carries what the picture needs.
  ASSERT_FALSE(EncodePathsPicture(*report, report->Language, exported));

  Outcome o = runProgram("", "-lang en -report " + dir + "/r.json -picture " + dir + "/r.png");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  // Compared as a plain condition, so a mismatch does not print the binary content of two
  // pictures.
  EXPECT_TRUE(slurp(dir + "/r.png") == exported) << "the picture differs from the one Export saves";

  // In another language the words change, so the picture does too.
  o = runProgram("", "-lang pt -report " + dir + "/r.json -picture " + dir + "/r.pt.png");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string portuguese = slurp(dir + "/r.pt.png");
  // The eight-byte PNG signature. Without this check a missing file, read as empty, would also
  // count as different from the exported picture.
  EXPECT_EQ(portuguese.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(portuguese == exported);
  std::system(("rm -rf " + dir).c_str());
}

// Bad input to -picture follows the -report road's rules: one line on
// standard error, status 1, nothing on standard output, and no file left
// behind (an earlier picture of that name stays as it was).
TEST(ProgramTest, PictureRoadRefusesBadInputAndLeavesNoFile) {
  char tmpl[] = "/tmp/hopwise-badpicture-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // One short path: these cases are about the files, and a small picture
  // keeps them quick.
  auto report = hopwise_test::sixPathsReport("en");
  report->Paths.vec().resize(1);
  report->Paths[0].Hops.vec().resize(3);
  std::string json;
  ASSERT_FALSE(diag::EncodeReportJSON(*report, json));
  std::ofstream(dir + "/good.json") << json;
  std::ofstream(dir + "/cut.json") << json.substr(0, json.size() / 2);
  std::ofstream(dir + "/victim") << "precious";
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/link.png").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/folder.png").c_str(), 0755), 0);
  std::ofstream(dir + "/earlier.png") << "an earlier picture";
  std::ofstream(dir + "/notes.txt") << "a report";
  std::ofstream(dir + "/other.JSON") << "another report";
  ASSERT_EQ(link((dir + "/good.json").c_str(), (dir + "/alias.png").c_str()), 0);

  struct Case {
    std::string report, picture, message;
  } cases[] = {
      {"cut.json", "cut.png", "not JSON"},
      {"absent.json", "absent.png", "no such file or directory"},
      {"cut.json", "earlier.png", "not JSON"},
      {"good.json", "link.png", "is a symbolic link"},
      {"good.json", "folder.png", "is a directory"},
      {"good.json", "no/such/folder/p.png", "no such file or directory"},
      // A typo must never turn a report into a picture.
      {"good.json", "good.json", "is the report being read"},
      {"good.json", "folder.png/../good.json", "is the report being read"},
      {"good.json", "alias.png", "is the report being read"},
      {"good.json", "notes.txt", "a .txt file is already there"},
      {"good.json", "other.JSON", "a .json file is already there"},
  };
  for (const Case& c : cases) {
    Outcome o = runProgram("", "-lang en -report " + dir + "/" + c.report + " -picture " + dir + "/" + c.picture);
    EXPECT_EQ(o.status, 1) << c.picture << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.picture;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.picture << ": " << o.err;
    EXPECT_EQ(o.err.rfind("hopwise-client: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.picture << ": " << o.err;
  }
  // A folder nobody may create files in, root included.
  Outcome o = runProgram("", "-lang en -report " + dir + "/good.json -picture /sys/hopwise-picture.png");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("open /sys/hopwise-picture.png: "), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;

  EXPECT_EQ(slurp(dir + "/victim"), "precious");
  EXPECT_EQ(slurp(dir + "/earlier.png"), "an earlier picture");
  EXPECT_EQ(slurp(dir + "/good.json"), json);
  EXPECT_EQ(slurp(dir + "/notes.txt"), "a report");
  EXPECT_EQ(slurp(dir + "/other.JSON"), "another report");
  struct stat st {};
  EXPECT_EQ(lstat((dir + "/link.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Nothing else in the folder: no picture, no temporary file.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"alias.png", "cut.json", "earlier.png", "folder.png", "good.json",
                                             "link.png", "notes.txt", "other.JSON", "victim"}));
  std::system(("rm -rf " + dir).c_str());
}

// SIGINT, SIGTERM or SIGHUP while -picture writes its file: the process
// ends by that signal and no temporary file is left beside OUT. strace
// delivers the signal exactly at the flush of the written temporary file
// (the first fsync), which no timed kill can hit reliably.
TEST(ProgramTest, PictureRoadKilledWhileWritingLeavesNoTemporaryFile) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  char tmpl[] = "/tmp/hopwise-killpicture-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  auto report = hopwise_test::sixPathsReport("en");
  report->Paths.vec().resize(1);
  std::string json;
  ASSERT_FALSE(diag::EncodeReportJSON(*report, json));
  std::ofstream(dir + "/r.json") << json;
  for (const char* sig : {"SIGINT", "SIGTERM", "SIGHUP"}) {
    const std::string command = std::string("strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:signal=") +
                                sig + ":when=1 " + HOPWISE_BINARY + " -lang en -report " + dir +
                                "/r.json -picture " + dir + "/p.png >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // strace ends as its program did; a shell that does not exec it gives
    // 128 + the signal.
    const int want = std::string(sig) == "SIGINT" ? SIGINT : std::string(sig) == "SIGTERM" ? SIGTERM : SIGHUP;
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 128 + want) ||
                (WIFSIGNALED(status) && WTERMSIG(status) == want))
        << sig << ": status " << status;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"r.json"}) << sig;
  }
  std::system(("rm -rf " + dir).c_str());
}

// A report sent to support may hold terminal sequences in any stored text
// (a title, the clipboard, a screen clear, an OSC left open): -report shows
// them as escapes, and the terminal only ever receives text and line ends.
TEST(ProgramTest, ReportRoadPrintsStoredTextsEscaped) {
  const std::string fixture = std::string(HOPWISE_TEST_DIR) + "/fixtures/hostile/terminal.json";
  Outcome o = runProgram("", "-lang en -report " + fixture);
  EXPECT_EQ(o.status, 0) << o.err;
  for (const std::string* stream : {&o.out, &o.err}) {
    for (std::size_t i = 0; i < stream->size(); ++i) {
      const unsigned char c = static_cast<unsigned char>((*stream)[i]);
      ASSERT_FALSE((c < 0x20 && c != '\n') || c == 0x7f) << "control byte at " << i;
      if (c == 0xC2 && i + 1 < stream->size()) {
        const unsigned char next = static_cast<unsigned char>((*stream)[i + 1]);
        ASSERT_FALSE(next >= 0x80 && next <= 0x9f) << "C1 control at " << i;
      }
    }
  }
  EXPECT_NE(o.out.find("Acme\\x1b]0;pwned\\x07\\x1b]52;c;"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("host\\x0a\\x1b]0;pwned"), std::string::npos);
  EXPECT_NE(o.out.find("\\u009b31m"), std::string::npos);
}

// Texts that should have come from the tables and did not: one warning line
// each on standard error, and the document all the same, status 0.
TEST(ProgramTest, ReportRoadWarnsOfUnreadTextsAndStillPrints) {
  Outcome o = runProgram("", "-lang pt -report " + std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "hopwise-client: warning: control_targets[1].ping.error is not a text of the en tables, "
            "shown as stored: \"ping unavailable\"\n"
            "hopwise-client: warning: paths[1].findings[1].note is not a text of the en tables, "
            "shown as stored: \"loss to the end\"\n");
  // The fixture is an English report printed in Portuguese. A text not found in the English tables
  // stays as stored, while the next check shows a known one translated with its detail, "exit
  // status 1", kept.
  EXPECT_NE(o.out.find("ping unavailable"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("traceroute indisponivel: exit status 1"), std::string::npos) << o.out;

  // -picture reads the report the same way: the same warnings, and the picture.
  char tmpl[] = "/tmp/hopwise-warnpicture-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string png = std::string(tmpl) + "/p.png";
  const Outcome p =
      runProgram("", "-lang pt -report " + std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json -picture " + png);
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, o.err);
  EXPECT_EQ(slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::system(("rm -rf " + std::string(tmpl)).c_str());
}

// The last form still runs the self-test: a boolean flag takes a value just after "=", so "false"
// is a separate argument that ends the parsing. The closing line is the same English text with
// -lang es, and the whole self-test has to fit into runProgram's 20 seconds.
TEST(ProgramTest, SelftestRoadEndsWithTheDriversStatus) {
  for (const std::string args : {"-selftest", "-lang es -selftest", "--selftest=true",
                                 "-selftest false"}) {
    Outcome o = runProgram("", args);
    EXPECT_EQ(o.status, 0) << args << "\n" << o.out;
    EXPECT_EQ(o.err, "") << args;
    EXPECT_NE(o.out.find("All self-tests passed."), std::string::npos) << args;
  }
}

}  // namespace
}  // namespace app
