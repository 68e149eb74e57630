// Dear ImGui's draw lists drawn into 32-bit pixels in memory, on the CPU.
// The window needs flat fills, anti-aliased edges, text from the font atlas
// and one picture; drawing them here spares the program a GL stack (and,
// on machines without a GPU driver, a software GL of 60 MB) for two flat
// screens. The rules are those of a GL rasteriser: pixel centres sampled,
// a top-left fill rule on 1/256-pixel vertex positions, colours and texture
// coordinates interpolated across each triangle, textures filtered
// bilinearly with clamped edges, and "source over" blending.
#pragma once

#include <cstdint>

#include <imgui.h>

namespace app {

// A picture the draw lists refer to by ImTextureID (a `const Texture*`).
// One channel means coverage only (the font atlas: white of that alpha);
// four mean RGBA, not premultiplied.
struct Texture {
  int W = 0, H = 0;
  int Channels = 1;
  const unsigned char* Pixels = nullptr;  // rows of W * Channels bytes
};

// 32-bit pixels of any channel order: each channel is 8 bits at its shift;
// `Opaque` is OR-ed into every pixel written (an alpha channel, if any).
struct PixelTarget {
  uint32_t* Pixels = nullptr;
  int W = 0, H = 0;
  int PitchPx = 0;  // pixels from one row to the next
  int RShift = 16, GShift = 8, BShift = 0;
  uint32_t Opaque = 0;
};

// Draws the frame's lists in order over what the target holds (the
// interface paints its background first, so nothing is cleared). Positions
// are target pixels (DisplayPos is taken as the origin). A command whose
// texture is null draws as if the texture were white.
void drawLists(const ImDrawData& data, const PixelTarget& target);

}  // namespace app
