// The watch's picture: layout (ui), pixels (backend), PNG, the file.
#include "app/watch_picture.h"

#include <stb_image_write.h>

#include "backend/offscreen.h"
#include "report/report_files.h"
#include "ui/watch_picture.h"

namespace app {

namespace {

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

diag::MaybeError encode(const diag::WatchReport& watch, std::string& png) {
  RgbPicture pic;
  if (diag::MaybeError err = ui::layoutWatchPicture(
          watch, offscreenFonts(),
          [&](const ImDrawData& data, diag::Size size) { pic = drawOffscreen(data, size); }))
    return err;
  png.clear();
  // As for the paths picture: flat colours need no filter search.
  stbi_write_force_png_filter = 0;
  stbi_write_png_compression_level = 4;
  if (stbi_write_png_to_func(append, &png, pic.W, pic.H, 3, pic.Pixels.data(), pic.W * 3) == 0)
    return diag::Error("could not encode the picture of the watch");
  return std::nullopt;
}

}  // namespace

diag::MaybeError WriteWatchPicture(const std::string& path, const diag::WatchReport& watch) {
  std::string png;
  if (diag::MaybeError err = encode(watch, png)) return err;
  return diag::WriteNewFile(path, png);
}

diag::MaybeError ReplaceWatchPicture(const std::string& path, const diag::WatchReport& watch) {
  std::string png;
  if (diag::MaybeError err = encode(watch, png)) return err;
  return diag::WriteWholeFile(path, png);
}

}  // namespace app
