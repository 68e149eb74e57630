// The paths picture file: layout (ui), pixels (backend), PNG, the file.
#include "app/paths_picture.h"

#include <stb_image_write.h>

#include "backend/offscreen.h"
#include "report/report_files.h"
#include "ui/paths_picture.h"

namespace app {

namespace {

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

diag::MaybeError EncodePathsPicture(const diag::Report& report, const std::string& lang, std::string& png) {
  RgbPicture pic;
  if (diag::MaybeError err = ui::layoutPathsPicture(report, lang, offscreenFonts(),
                                                    [&](const ImDrawData& data, diag::Size size) {
                                                      pic = drawOffscreen(data, size);
                                                    })) {
    return err;
  }
  png.clear();
  // No per-row filter search and a short match search: on these flat
  // colours both leave the file as small and halve the encoding's time.
  stbi_write_force_png_filter = 0;
  stbi_write_png_compression_level = 4;
  if (stbi_write_png_to_func(append, &png, pic.W, pic.H, 3, pic.Pixels.data(), pic.W * 3) == 0)
    return diag::Error("could not encode the picture of the paths");
  return std::nullopt;
}

diag::MaybeError WritePathsPicture(const std::string& path, const diag::Report& report, const std::string& lang) {
  std::string png;
  if (diag::MaybeError err = EncodePathsPicture(report, lang, png)) return err;
  return diag::WriteNewFile(path, png);
}

std::string PicturePathFor(const std::string& txtPath) {
  static const std::string kTxt = ".txt";
  if (txtPath.size() < kTxt.size() || txtPath.compare(txtPath.size() - kTxt.size(), kTxt.size(), kTxt) != 0)
    return "";
  return txtPath.substr(0, txtPath.size() - kTxt.size()) + ".png";
}

}  // namespace app
