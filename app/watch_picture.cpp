// The watch's picture.
#include "app/watch_picture.h"

namespace app {

diag::MaybeError WriteWatchPicture(const std::string&, const diag::WatchReport&) {
  return diag::Error("the watch's picture is not drawn yet");
}

diag::MaybeError ReplaceWatchPicture(const std::string&, const diag::WatchReport&) {
  return diag::Error("the watch's picture is not drawn yet");
}

}  // namespace app
