// The picture of a report's paths that is saved next to its .txt and .json:
// the Paths screen's drawing on white, without the window around it, one
// pixel per dp, as wide as a path of 24 hops on one line. Laid out here in
// an off-screen toolkit context; turning it into pixels is the caller's.
#pragma once

#include <functional>
#include <string>

#include <imgui.h>

#include "report/report.h"
#include "text/error.h"
#include "text/format.h"

namespace ui {

// The tallest picture drawn: a real report's six paths take about a tenth
// of it; a hand-made one with thousands of hops is refused, not drawn.
inline constexpr int kPictureMaxHeight = 16384;

// The picture's width in pixels: a row of 24 hops after this computer.
int pictureWidth();

// Lays the picture of the report's paths out in `lang` in a context of its
// own on the shared off-screen font atlas, whose texture is `fonts`, and
// hands its draw data and size to `draw` while they exist. A picture that
// would be taller than kPictureMaxHeight is an error and nothing is drawn.
diag::MaybeError layoutPathsPicture(const diag::Report& report, const std::string& lang, ImTextureID fonts,
                                    const std::function<void(const ImDrawData&, diag::Size)>& draw);

struct Ctx;
struct Dims;

// How every saved picture is laid out: `content` measured at `width` for its
// height, then drawn into one frame of that size on white, in a context of
// its own, its draw data handed to `draw`. Taller than kPictureMaxHeight:
// an error, and nothing is drawn.
diag::MaybeError layoutPicture(int width, ImTextureID fonts, const std::function<Dims(const Ctx&)>& content,
                               const std::function<void(const ImDrawData&, diag::Size)>& draw);

}  // namespace ui
