// The -report road. The document is built whole before anything is written,
// so a bad file never leaves half a document on standard output.
#include "app/report_command.h"

#include <vector>

#include "engine/rejudge.h"
#include "report/render.h"
#include "report/report_read.h"
#include "text/i18n.h"

namespace app {

int printReport(const std::string& path, std::FILE* out, std::FILE* err) {
  diag::Report report;
  std::vector<std::string> warnings;
  if (diag::MaybeError e = diag::ReadReportFile(path, report, &warnings)) {
    std::string line = "hopwise-client: " + e->message;
    // The path comes from the user; its line ends would split the message.
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(err, "%s\n", line.c_str());
    return 1;
  }
  // Texts that could not be read back are shown as stored; support is told
  // which, and the document is still printed.
  for (const std::string& w : warnings) std::fprintf(err, "hopwise-client: warning: %s\n", w.c_str());
  diag::Rejudge(report, diag::CurrentLang());
  const std::string text = diag::RenderText(report);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::fprintf(err, "hopwise-client: could not write the document to standard output\n");
    return 1;
  }
  return 0;
}

}  // namespace app
