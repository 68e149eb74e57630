// Command-line parsing. Options take one or two dashes, a value after "=" or
// as the next argument, and parsing stops at the first non-option or after "--".
#include "app/cli.h"

#include <string_view>

#include "report/exit_status.h"
#include "report/report.h"
#include "report/watch_journal.h"
#include "text/format.h"

namespace app {

namespace {

constexpr const char* kJsonHelp =
    "with -run or -watch: print the .json record on standard output instead of the text";
constexpr const char* kLangHelp = "interface language: en, pt or es";
constexpr const char* kNameHelp =
    "with -run or -watch: the customer's name or company, as typed in the window";
constexpr const char* kOutHelp =
    "with -run or -watch: the folder for the .txt, .json and .png files (default the working directory; - for none)";
constexpr const char* kPictureHelp =
    "with -report: write a picture of the report's paths to this .png file instead";
constexpr const char* kQuickHelp = "with -run: the quick test";
constexpr const char* kReportHelp =
    "print the text document of a saved .json report, in the -lang language";
constexpr const char* kRunHelp =
    "run the diagnosis in the terminal, without the window, and save the report files";
constexpr const char* kSelftestHelp =
    "validate the engine, the translations and the layout, without the network";
constexpr const char* kVersionHelp = "print the program's version";
constexpr const char* kWatchHelp =
    "watch the connection from the terminal for this long (30s, 10m, 1.5h; 0 until stopped), then save the "
    "watch's files";

// A -watch value in milliseconds, or why it is not one. Exact arithmetic on
// the digits, rounded up, so that a value a hair over the longest watch is
// refused rather than rounded down into it.
std::string parseWatchDuration(const std::string& v, int64_t& ms) {
  const std::string form = diag::Sprintf(
      "invalid value %q for -watch: a duration is a number with s, m or h (30s, 10m, 1.5h), or 0", v);
  if (v == "0") {
    ms = 0;
    return "";
  }
  if (!v.empty() && v[0] == '-')
    return diag::Sprintf("invalid value %q for -watch: a duration cannot be negative", v);
  std::size_t i = 0;
  int64_t whole = 0;
  int digits = 0;
  bool huge = false;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
    if (whole > diag::kMaxWatchMs) huge = true;  // past any unit's longest: no need to count further
    else whole = whole * 10 + (v[i] - '0');
  }
  int64_t fracNum = 0, fracDen = 1;
  bool fracRest = false;  // non-zero digits beyond what is counted
  if (i < v.size() && v[i] == '.') {
    for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
      if (fracDen < 1'000'000'000'000LL) {
        fracNum = fracNum * 10 + (v[i] - '0');
        fracDen *= 10;
      } else if (v[i] != '0') {
        fracRest = true;
      }
    }
  }
  if (digits == 0) return form;
  if (i == v.size()) {
    return diag::Sprintf("invalid value %q for -watch: the duration needs a unit: s, m or h (%ss, %sm, %sh)",
                         v, v, v, v);
  }
  int64_t unit = 0;
  if (v.substr(i) == "s") unit = 1000;
  else if (v.substr(i) == "m") unit = 60'000;
  else if (v.substr(i) == "h") unit = 3'600'000;
  else return form;
  const std::string tooLong = diag::Sprintf("invalid value %q for -watch: a watch lasts at most 24h", v);
  if (huge || whole > diag::kMaxWatchMs / unit) return tooLong;
  // fracNum < fracDen <= 1e12 and unit <= 3.6e6: the product fits in 63 bits.
  const __int128 fracMs = (static_cast<__int128>(fracNum) * unit + fracDen - 1) / fracDen;
  const bool exact = static_cast<__int128>(fracNum) * unit % fracDen == 0;
  const int64_t total = whole * unit + static_cast<int64_t>(fracMs) + (fracRest && exact ? 1 : 0);
  if (total > diag::kMaxWatchMs) return tooLong;
  ms = total;  // 0s, 0.0m: zero as well, until stopped
  return "";
}

// The spellings of a boolean value that the option parser accepts.
bool parseBool(std::string_view v, bool& out) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") {
    out = true;
    return true;
  }
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") {
    out = false;
    return true;
  }
  // The target keeps its earlier value when no spelling matches.
  return false;
}

void entry(std::string& u, const char* name, const char* kind, const char* help) {
  u += "  -";
  u += name;
  if (kind) {
    u += " ";
    u += kind;
  }
  u += "\n    \t";
  u += help;
  u += "\n";
}

}  // namespace

std::string usageText(const std::string& program, const std::string& defaultLang) {
  std::string u = "Usage of " + program + ":\n";
  entry(u, "json", nullptr, kJsonHelp);
  u += "  -lang string\n    \t";
  u += kLangHelp;
  if (!defaultLang.empty()) u += diag::Sprintf(" (default %q)", defaultLang);
  u += "\n";
  entry(u, "name", "string", kNameHelp);
  entry(u, "out", "string", kOutHelp);
  entry(u, "picture", "string", kPictureHelp);
  entry(u, "quick", nullptr, kQuickHelp);
  entry(u, "report", "string", kReportHelp);
  entry(u, "run", nullptr, kRunHelp);
  entry(u, "selftest", nullptr, kSelftestHelp);
  entry(u, "version", nullptr, kVersionHelp);
  entry(u, "watch", "duration", kWatchHelp);
  u += diag::Sprintf(
      "Exit status of -run: %d OK, %d DEGRADED, %d CRITICAL, %d the test could not run,\n"
      "%d cancelled; %d an error, %d bad usage.\n",
      diag::kExitOk, diag::kExitDegraded, diag::kExitCritical, diag::kExitCouldNotRun,
      diag::kExitCancelled, diag::kExitError, diag::kExitUsage);
  u += diag::Sprintf(
      "Exit status of -watch: %d no episode, %d episodes of loss or latency, %d an outage of the line\n"
      "or a CRITICAL diagnosis, %d nothing could be measured; %d an error, %d bad usage.\n",
      diag::kExitOk, diag::kExitDegraded, diag::kExitCritical, diag::kExitCouldNotRun, diag::kExitError,
      diag::kExitUsage);
  return u;
}

std::string versionText() { return std::string("hopwise-client ") + diag::kProgramVersion + "\n"; }

ParsedCommandLine parseCommandLine(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& defaultLang) {
  ParsedCommandLine out;
  CommandLine& o = out.options;
  o.lang = defaultLang;
  auto fail = [&](const std::string& problem) {
    out.exitStatus = diag::kExitUsage;
    out.message = problem + "\n" + usageText(program, defaultLang);
    return out;
  };

  struct BoolFlag {
    const char* name;
    bool* value;
  };
  const BoolFlag bools[] = {{"selftest", &o.selftest}, {"run", &o.run},   {"quick", &o.quick},
                            {"json", &o.json},         {"version", &o.version}};
  struct TextFlag {
    const char* name;
    std::string* value;
    bool* given;
  };
  bool langGiven = false, nameGiven = false;
  std::string watchValue;
  const TextFlag texts[] = {{"lang", &o.lang, &langGiven},
                            {"report", &o.report, &o.readReport},
                            {"picture", &o.picture, &o.drawPicture},
                            {"name", &o.name, &nameGiven},
                            {"out", &o.out, &o.hasOut},
                            {"watch", &watchValue, &o.watch}};

  for (std::size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-option ends parsing
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends parsing
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    ++i;

    bool hasValue = false;
    std::string value;
    if (std::size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }

    if (name == "h" || name == "help") {
      out.exitStatus = diag::kExitOk;
      out.message = usageText(program, defaultLang);
      return out;
    }
    bool known = false;
    for (const BoolFlag& f : bools) {
      if (name != f.name) continue;
      known = true;
      if (!hasValue) {
        *f.value = true;
      } else if (!parseBool(value, *f.value)) {
        return fail(diag::Sprintf("invalid boolean value %q for -%s: parse error", value, name));
      }
    }
    for (const TextFlag& f : texts) {
      if (name != f.name) continue;
      known = true;
      if (!hasValue) {
        if (i >= args.size()) return fail("flag needs an argument: -" + name);
        value = args[i++];
      }
      *f.value = value;
      *f.given = true;
      if (f.value == &watchValue) {
        if (std::string why = parseWatchDuration(value, o.watchMs); !why.empty()) return fail(why);
      }
    }
    if (!known) return fail("flag provided but not defined: -" + name);
  }
  // Reading a report, the self-tests and a run are different roads.
  if (o.readReport && o.selftest) return fail("-report and -selftest cannot be used together");
  if (o.run && o.selftest) return fail("-run and -selftest cannot be used together");
  if (o.run && o.readReport) return fail("-run and -report cannot be used together");
  if (o.watch && o.run) return fail("-watch and -run cannot be used together");
  if (o.watch && o.readReport) return fail("-watch and -report cannot be used together");
  if (o.watch && o.selftest) return fail("-watch and -selftest cannot be used together");
  // The picture is drawn from a saved report, never from the window.
  if (o.drawPicture && !o.readReport) return fail("-picture needs -report");
  if (!o.run && o.quick) return fail("-quick needs -run");
  if (!o.run && !o.watch) {
    if (o.json) return fail("-json needs -run or -watch");
    if (nameGiven) return fail("-name needs -run or -watch");
    if (o.hasOut) return fail("-out needs -run or -watch");
  }
  if (o.hasOut && o.out.empty()) return fail("-out needs a folder, or - for none");
  if (o.version) {
    out.exitStatus = diag::kExitOk;
    out.message = versionText();
    out.messageToStdout = true;
  }
  return out;
}

}  // namespace app
