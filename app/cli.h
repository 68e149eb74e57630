// The command line: -lang, -report (with -picture), -selftest, -run (with -quick, -json, -name,
// -out), -watch (with -json, -name, -out) and -version, parsed with the conventions of the standard single-dash option parser
// (usage listing, exit statuses 0 and 2).
//
// An option is written with one dash or two (-lang, --lang); its value
// follows "=" or comes as the next argument (-lang=pt, -lang pt). The
// switches (-selftest, -run, -quick, -json, -version) take no value, or one
// of 1, t, T, true, TRUE, True (on) and 0, f, F, false, FALSE, False (off)
// after "=". Parsing stops at the first argument
// that is not an option and after "--". -watch takes a duration: a number
// with s, m or h (30s, 10m, 1.5h), or 0 for until stopped, at most the
// longest watch. -h or -help print the usage listing
// and end with status 0; an unknown option, a missing value, a bad switch
// value or options that exclude each other print one line saying which,
// then the usage listing, and end with status 2.
#pragma once

#include <cstdint>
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
  bool run = false;          // -run: a diagnosis from the terminal, without the window
  bool quick = false;        // -quick (only with -run): the quick test
  bool watch = false;        // -watch: follow the connection for a while, from the terminal
  int64_t watchMs = 0;       // its duration; 0 until stopped (Ctrl+C, SIGTERM)
  bool json = false;         // -json (with -run or -watch): the .json record on standard output
  std::string name;          // -name (with -run or -watch): the customer's name, as typed in the window
  bool hasOut = false;       // -out was given (with -run or -watch)
  std::string out;           // its value: the folder for the files, "-" for none
  bool version = false;      // -version: print the program's version
};

struct ParsedCommandLine {
  CommandLine options;
  // -1 to go on; otherwise the process ends at once with this status after
  // `message` has been written to standard error.
  int exitStatus = -1;
  std::string message;
  bool messageToStdout = false;  // -version's line, which scripts read; all else is standard error
};

// `program` is the path as invoked (argv[0]); `args` are the arguments after it.
ParsedCommandLine parseCommandLine(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& defaultLang);

// The usage listing, options in alphabetical order, then the exit statuses.
std::string usageText(const std::string& program, const std::string& defaultLang);

// "hopwise-client <version>" and a line end.
std::string versionText();

}  // namespace app
