// A watch's export, file by file as a diagnosis's.
#include "app/watch_export.h"

#include "app/paths_picture.h"
#include "app/watch_picture.h"
#include "report/report_files.h"
#include "report/watch_render.h"

namespace app {

WatchPictureFn WatchPictureWriter() {
  return [](const std::string& path, const diag::WatchReport& w) { return WriteWatchPicture(path, w); };
}

ExportedFiles ExportWatch(const std::string& dir, const diag::WatchReport& watch, const WatchPictureFn& picture) {
  const std::string base = diag::WatchBasename(watch.Machine, diag::StartTimeOf(watch.StartLocal));
  std::string json;
  const diag::MaybeError encodeErr = diag::EncodeWatchJSON(watch, json);
  const diag::SavedReports saved =
      diag::WriteReportFiles(dir, base, diag::RenderWatchText(watch), encodeErr ? nullptr : &json);
  ExportedFiles out;
  out.TxtPath = saved.TxtPath;
  out.JSONPath = saved.JSONPath;
  out.PngPath = PicturePathFor(saved.TxtPath);
  const diag::MaybeError pictureErr =
      out.PngPath.empty() || !picture ? std::nullopt : picture(out.PngPath, watch);
  out.err = saved.err ? saved.err : encodeErr ? encodeErr : pictureErr;
  return out;
}

}  // namespace app
