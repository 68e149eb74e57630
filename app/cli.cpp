// Command-line parsing. Options take one or two dashes, a value after "=" or
// as the next argument, and parsing stops at the first non-option or after "--".
#include "app/cli.h"

#include <string_view>

#include "text/format.h"

namespace app {

namespace {

// Turns the argument list into either a filled set of options or a finished answer, an exit status
// with the text to print. The loop walks the arguments once, splits each into a name and an
// optional value and stores it. Rules about which options go together are checked after the loop,
// so their order on the line does not matter. Errors and the help request both carry the usage
// listing, which is built from the help texts here.
constexpr const char* kLangHelp = "interface language: en, pt or es";
constexpr const char* kPictureHelp =
    "with -report: write a picture of the report's paths to this .png file instead";
constexpr const char* kReportHelp =
    "print the text document of a saved .json report, in the -lang language";
constexpr const char* kSelftestHelp =
    "validate the engine, the translations and the layout, without the network";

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

}  // namespace

std::string usageText(const std::string& program, const std::string& defaultLang) {
  std::string u = "Usage of " + program + ":\n";
  u += "  -lang string\n    \t";
  u += kLangHelp;
  if (!defaultLang.empty()) u += diag::Sprintf(" (default %q)", defaultLang);
  u += "\n";
  u += "  -picture string\n    \t";
  u += kPictureHelp;
  u += "\n";
  u += "  -report string\n    \t";
  u += kReportHelp;
  u += "\n";
  u += "  -selftest\n    \t";
  u += kSelftestHelp;
  u += "\n";
  return u;
}

ParsedCommandLine parseCommandLine(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& defaultLang) {
  ParsedCommandLine out;
  out.options.lang = defaultLang;
  // Hands back a copy of the result with whatever options were stored so far still in it, so a
  // caller must look at the exit status before using them.
  auto fail = [&](const std::string& problem) {
    out.exitStatus = 2;
    out.message = problem + "\n" + usageText(program, defaultLang);
    return out;
  };

  for (std::size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" count as non-options too. What follows the stopping point
    // is ignored without an error.
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-option ends parsing
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends parsing
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    // From here the index points past the option, where a separate value would be.
    ++i;

    bool hasValue = false;
    std::string value;
    // Only the first "=" splits: "-lang=a=b" gives the value "a=b". "-lang=" gives an empty value
    // that still counts as given, so the next argument is not consumed.
    if (std::size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }

    if (name == "selftest") {
      // A separate word is not taken as the value: in "-selftest false" the option turns on and
      // "false" ends parsing.
      if (!hasValue) {
        out.options.selftest = true;
      } else if (!parseBool(value, out.options.selftest)) {
        return fail(diag::Sprintf("invalid boolean value %q for -%s: parse error", value, name));
      }
    } else if (name == "lang") {
      if (!hasValue) {
        if (i >= args.size()) return fail("flag needs an argument: -" + name);
        // Taken as it stands, even with a leading dash: "-lang -selftest" asks for the language
        // "-selftest".
        value = args[i++];
      }
      out.options.lang = value;
    } else if (name == "report" || name == "picture") {
      if (!hasValue) {
        if (i >= args.size()) return fail("flag needs an argument: -" + name);
        value = args[i++];
      }
      if (name == "report") {
        out.options.report = value;
        // The flag keeps an empty path distinct from an option that was not given.
        out.options.readReport = true;
      } else {
        out.options.picture = value;
        out.options.drawPicture = true;
      }
    } else if (name == "h" || name == "help") {
      out.exitStatus = 0;
      out.message = usageText(program, defaultLang);
      return out;
    } else {
      return fail("flag provided but not defined: -" + name);
    }
  }
  // Reading a report and the self-tests are two different roads.
  if (out.options.readReport && out.options.selftest) {
    return fail("-report and -selftest cannot be used together");
  }
  // The picture is drawn from a saved report, never from the window.
  if (out.options.drawPicture && !out.options.readReport) {
    return fail("-picture needs -report");
  }
  return out;
}

}  // namespace app
