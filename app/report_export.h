// Export: the files saved for support from one finished report, the .txt and
// the .json, then the picture of the paths beside the .txt. The window's
// Export button and the terminal run both save through ExportReport, so the
// two always write the same files in the same way.
#pragma once

#include <functional>
#include <string>

#include "report/report.h"
#include "report/report_files.h"
#include "text/error.h"

namespace app {

using WriteFn = std::function<diag::SavedReports(const std::string& dir, const diag::Report&)>;
using PictureFn = std::function<diag::MaybeError(const std::string& path, const diag::Report&)>;

struct ExportedFiles {
  std::string TxtPath;
  std::string JSONPath;
  std::string PngPath;  // "" when the .txt path gave no place for it
  diag::MaybeError err;  // the first failure; none when all three were written
};

// The program's own writers: diag::WriteReports, and the picture in the
// report's language (as its stored texts are).
WriteFn ReportWriter();
PictureFn PictureWriter();

// Writes the .txt and .json into `dir` ("" lets WriteReports choose), then
// the picture beside the .txt wherever it landed, also when one of the two
// failed: what can be saved is saved.
ExportedFiles ExportReport(const std::string& dir, const diag::Report& report,
                           const WriteFn& write = ReportWriter(),
                           const PictureFn& picture = PictureWriter());

}  // namespace app
