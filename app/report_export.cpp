// Export's files, in the order the results screen and the terminal report them.
#include "app/report_export.h"

#include "app/paths_picture.h"

namespace app {

WriteFn ReportWriter() {
  return [](const std::string& dir, const diag::Report& r) { return diag::WriteReports(dir, r); };
}

PictureFn PictureWriter() {
  return [](const std::string& path, const diag::Report& r) {
    return WritePathsPicture(path, r, r.Language);
  };
}

ExportedFiles ExportReport(const std::string& dir, const diag::Report& report, const WriteFn& write,
                           const PictureFn& picture) {
  ExportedFiles out;
  diag::SavedReports saved = write(dir, report);
  out.TxtPath = saved.TxtPath;
  out.JSONPath = saved.JSONPath;
  out.PngPath = PicturePathFor(saved.TxtPath);
  diag::MaybeError pictureErr =
      out.PngPath.empty() || !picture ? std::nullopt : picture(out.PngPath, report);
  out.err = saved.err ? saved.err : pictureErr;
  return out;
}

}  // namespace app
