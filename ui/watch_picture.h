// The picture saved with a watch report: its headline, the timeline of the
// whole watch, and under it the paths of the worst episode's diagnosis, on
// white as the paths picture is and as wide. Laid out here off screen;
// turning it into pixels is the caller's.
#pragma once

#include <functional>

#include <imgui.h>

#include "report/watch_report.h"
#include "text/error.h"
#include "text/format.h"

namespace ui {

// The timeline's height in the picture, in pixels.
inline constexpr float kWatchPictureTimelineDp = 300;

// The diagnosis whose paths the picture shows: the worst episode's that has
// one (diag::WorseEpisode), or null.
const diag::Report* worstDiagnosis(const diag::WatchReport& w);

// Lays the picture out in the watch's language on the shared off-screen
// atlas (`fonts`) and hands its draw data and size to `draw`. Too tall (a
// hand-made diagnosis of thousands of hops) is an error, as for the paths.
diag::MaybeError layoutWatchPicture(const diag::WatchReport& w, ImTextureID fonts,
                                    const std::function<void(const ImDrawData&, diag::Size)>& draw);

}  // namespace ui
