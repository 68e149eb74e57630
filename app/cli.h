// The command line: -lang, -report (with -picture) and -selftest, parsed with the conventions of the
// standard single-dash option parser (usage listing, exit statuses 0 and 2).
#pragma once

#include <string>
#include <vector>

namespace app {

struct CommandLine {
  std::string lang;       // the -lang value (defaults to the detected language)
  bool selftest = false;  // -selftest
  bool readReport = false;  // -report was given
  std::string report;       // its value: the .json report to print as text
  bool drawPicture = false;  // -picture was given (only with -report)
  std::string picture;       // its value: the .png file to draw the report's paths into
};

struct ParsedCommandLine {
  CommandLine options;
  // -1 to go on; otherwise the process ends at once with this status after
  // `message` has been written to standard error.
  int exitStatus = -1;
  std::string message;
};

// `program` is the path as invoked (argv[0]); `args` are the arguments after it.
ParsedCommandLine parseCommandLine(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& defaultLang);

// The usage listing, options in alphabetical order.
std::string usageText(const std::string& program, const std::string& defaultLang);

}  // namespace app
