// The company logo carried inside the program: decoded once for the window
// and checked by the self-test.
#pragma once

#include <span>

#include "text/error.h"
#include "ui/image.h"

namespace app {

struct Logo {
  ui::Image Image;
  diag::MaybeError Err;  // set when the bytes do not decode; Image is then empty
};

// Decodes the embedded assets/logo.png into 8-bit RGBA.
Logo loadLogo();

// The same decoding over any bytes; the self-test's fault injection and the
// tests feed it damaged data.
Logo decodeLogo(std::span<const unsigned char> bytes);

// The picture resampled to `height` pixels (width in proportion) by area
// averaging, so a logo drawn far below its own size keeps smooth edges
// instead of the aliasing of a plain texture filter. A height of 0 or at
// least the picture's own returns it unchanged.
ui::Image scaleToHeight(const ui::Image& image, int height);

}  // namespace app
