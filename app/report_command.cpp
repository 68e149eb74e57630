// The -report road. The document is built whole before anything is written,
// so a bad file never leaves half a document on standard output; the picture
// is written whole or not at all.
#include "app/report_command.h"

#include <vector>

#include "app/paths_picture.h"
#include "engine/rejudge.h"
#include "report/render.h"
#include "report/report_read.h"
#include "text/i18n.h"

namespace app {

namespace {

// "hopwise-client: <message>" as one line: the paths in it come from the
// user, and their line ends would split it.
int failure(std::FILE* err, const std::string& message) {
  std::string line = "hopwise-client: " + message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(err, "%s\n", line.c_str());
  return 1;
}

// Reads and retells the report at `path`; false (with its line on `err`)
// when it cannot be read. Texts that could not be read back are shown as
// stored; support is told which, and the document or picture is still made.
bool readReport(const std::string& path, diag::Report& report, std::FILE* err) {
  std::vector<std::string> warnings;
  if (diag::MaybeError e = diag::ReadReportFile(path, report, &warnings)) {
    failure(err, e->message);
    return false;
  }
  for (const std::string& w : warnings) std::fprintf(err, "hopwise-client: warning: %s\n", w.c_str());
  diag::Rejudge(report, diag::CurrentLang());
  return true;
}

}  // namespace

int printReport(const std::string& path, std::FILE* out, std::FILE* err) {
  diag::Report report;
  if (!readReport(path, report, err)) return 1;
  const std::string text = diag::RenderText(report);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::fprintf(err, "hopwise-client: could not write the document to standard output\n");
    return 1;
  }
  return 0;
}

int writePicture(const std::string& path, const std::string& picturePath, std::FILE* err) {
  diag::Report report;
  if (!readReport(path, report, err)) return 1;
  if (diag::MaybeError e = WritePathsPicture(picturePath, report, diag::CurrentLang()))
    return failure(err, e->message);
  return 0;
}

}  // namespace app
