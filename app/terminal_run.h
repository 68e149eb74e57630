// -run: one diagnosis from the terminal, without the window and without
// touching any window library. Progress goes to standard error, the text
// document (or with -json the .json record) to standard output, and the
// files Export writes to the working directory or -out; the exit status
// says the result (report/exit_status.h). Ctrl+C or SIGTERM cancels it:
// every probe ends at once and nothing is written.
#pragma once

#include <cstdio>
#include <string>

#include "app/actions.h"
#include "app/report_export.h"

namespace app {

struct TerminalRun {
  bool quick = false;
  bool json = false;          // the .json record on standard output instead of the text
  std::string customer;       // as typed in the window's field: kept exactly
  std::string outDir;         // "" the working directory, "-" no files
  // Seams for tests; the program uses the engine's and Export's own.
  RunFn run = [](const diag::Options& o, const diag::ProgressFn& p) { return diag::Run(o, p); };
  WriteFn write = ReportWriter();
  PictureFn picture = PictureWriter();
};

// The whole document on `out`, flushed: false when any of it could not be written.
bool WriteWhole(std::FILE* out, const std::string& data);

// The folder a terminal road saves its files in: `outDir`, else the working
// directory (where the command was typed).
std::string TerminalFolder(const std::string& outDir);

// Runs the diagnosis in the current language and returns the exit status.
// SIGINT and SIGTERM are taken by the run while it lasts (blocked in the
// calling thread, which must be the only one, and waited for by a thread
// of its own); they are as before afterwards.
int RunInTerminal(const TerminalRun& how, std::FILE* out, std::FILE* err);

}  // namespace app
